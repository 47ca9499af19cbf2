// The question to update the game: once the backend's set-up after a login has completed,
// a title-data version ("photongameversion") newer than this build's own version offers the
// store page. A title without the key never asks.
#pragma once

#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

namespace mindi {

class VersionCheck : public Component {
public:
    // Lets the main menu settle first.
    static constexpr double ASK_DELAY = 0.6;

    // remoteVersion -1 means the title data had no version.
    static bool offersUpdate(int remoteVersion, int buildVersion);
    // Asks when the version received is newer; answers whether it asked.
    bool Check();
    void OpenStorePage();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    EventToken mToken = 0;
    bool mSubscribed = false;
    TimerId mAsk = 0;
};

} // namespace mindi
