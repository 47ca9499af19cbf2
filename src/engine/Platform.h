// What the game asks of the operating system: device identity, network reachability,
// opening links, sharing, quitting, and pause/resume notices.
#pragma once

#include "engine/Event.h"
#include "engine/Math.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mindi {

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual std::string deviceUniqueIdentifier() = 0;
    virtual NetworkReachability internetReachability() = 0;
    virtual void openURL(const std::string& url) = 0;
    // On the desktop the text goes to the clipboard and the shared event tells the UI to toast.
    virtual void shareText(const std::string& subject, const std::string& text) = 0;
    virtual void quit() { mQuitRequested = true; }
    bool quitRequested() const { return mQuitRequested; }

    // Safe area in canvas coordinates (the whole canvas on the desktop).
    virtual Rect safeArea() const { return {0, 0, 1280, 720}; }

    Event<bool> onApplicationPause; // true when going to the background
    Event<bool> onApplicationFocus;
    Event<> onApplicationQuit;
    Event<std::string> onShared;

protected:
    bool mQuitRequested = false;
};

// Desktop and headless implementation: identifier kept in the profile folder, reachability
// from the network interfaces, links and shares recorded (and handed on where possible).
class DesktopPlatform : public Platform {
public:
    explicit DesktopPlatform(std::filesystem::path dataDir);

    std::string deviceUniqueIdentifier() override;
    NetworkReachability internetReachability() override;
    void openURL(const std::string& url) override;
    void shareText(const std::string& subject, const std::string& text) override;

    // Tests and `--offline` force an answer.
    void overrideReachability(NetworkReachability r)
    {
        mOverride = true;
        mForced = r;
    }
    const std::vector<std::string>& openedURLs() const { return mOpened; }
    const std::vector<std::string>& sharedTexts() const { return mShared; }
    // Hooks for a windowing back end (clipboard, system browser).
    std::function<void(const std::string&)> clipboardWriter;
    std::function<bool(const std::string&)> urlOpener;

private:
    std::filesystem::path mDataDir;
    std::string mDeviceId;
    bool mOverride = false;
    NetworkReachability mForced = NetworkReachability::NotReachable;
    std::vector<std::string> mOpened;
    std::vector<std::string> mShared;
};

} // namespace mindi
