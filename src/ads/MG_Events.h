// The more-games catalogue's event hub: whoever wants a read, icons or the settings raises or
// subscribes here, so the panels and the readers never hold each other. One hub per device;
// raising an event that nobody listens to does nothing.
#pragma once

#include "ads/MG_Data.h"
#include "engine/Event.h"

#include <functional>
#include <string>
#include <vector>

namespace mindi {

// Told whether a read succeeded.
using MG_ReadHandler = std::function<void(bool success)>;

class MG_Events {
public:
    struct Hub {
        // (result handler, load icons): each active reader reads now.
        Event<MG_ReadHandler, bool> onReadStoreData;
        // Each active reader loads its icons now.
        Event<> onManualLoadIcons;
        // (pictures by store id, store links by store id) once a reader's icons are loaded.
        Event<const MG_OrderedMap&, const MG_OrderedMap&> onLoadIconComplete;
        // (show the badge, store id of the button's icon, bubble list) after the settings.
        Event<bool, const std::string&, const std::vector<std::string>&> onSettingsReadComplete;
    };

    // The current device's hub.
    static Hub& current();

    static void ReadStoreData(MG_ReadHandler handler, bool loadIcons);
    static void LoadIcons();
    static void OnLoadIconsComplete(const MG_OrderedMap& icons, const MG_OrderedMap& links);
    static void OnAddSettingsReadComlete(bool showBadge, const std::string& iconId,
                                         const std::vector<std::string>& bubbleList);
};

} // namespace mindi
