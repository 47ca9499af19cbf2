// Switches that show or hide a node once, when it is created: by the platform the program
// runs on, or by whether the service the node belongs to is part of this build.
#pragma once

#include "engine/Node.h"

#include <vector>

namespace mindi {

enum class RuntimePlatform { UNKOWN = 0, IOS = 1, ANDROID = 2, MAC = 3, UWP = 4, WEBGL = 5 };

// The platform of this build. The list has no entry for Linux or other desktops, so those
// run as UNKOWN.
RuntimePlatform runningPlatform();

class PlatformSpecificVisibility : public Component {
public:
    struct Entry {
        RuntimePlatform platform;
        bool isVisible;
    };

    PlatformSpecificVisibility() = default;
    explicit PlatformSpecificVisibility(std::vector<Entry> list) : platforms(std::move(list)) {}

    std::vector<Entry> platforms;

protected:
    void awake() override;
};

enum class Services { FACEBOOK = 0, PLAYFAB = 1, PHOTON = 2, IAP = 3 };

// Only the backend and the relay are part of this build.
bool isServiceEnabled(Services s);

class ServiceSpecificVisibility : public Component {
public:
    struct Entry {
        Services service;
        bool visible;
    };

    ServiceSpecificVisibility() = default;
    explicit ServiceSpecificVisibility(Entry e) : service(e) {}

    Entry service{Services::PLAYFAB, true};

protected:
    void awake() override;
};

} // namespace mindi
