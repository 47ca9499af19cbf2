/*
 * Uses two flags in the shared game state to let the setup event and the tap check each happen
 * once, even if the component is created again. Each flag is set before its work starts, so a
 * repeated call returns early.
 */
#include "ui/intro/LocalNotificationHandler.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "ui/intro/IntroServices.h"

namespace mindi {

void LocalNotificationHandler::start()
{
    GameState& game = Game::state();
    if (game.didInitializeNotification)
        return;
    game.didInitializeNotification = true;
    SetAndroidLocalNotificationWithReward();
}

void LocalNotificationHandler::SetAndroidLocalNotificationWithReward()
{
    IntroServices::LogEvent(GameEvents::LocalNotificationFired,
                            EventBody("LocalNotificationFired", std::string("true")));
}

void LocalNotificationHandler::CheckForNotificationTap()
{
    GameState& game = Game::state();
    if (game.didCheckForNotification)
        return;
    game.didCheckForNotification = true;
    // The flag is already set while the delay runs, so a second call cannot queue another check.
    context().scheduler().after(this, TAP_CHECK_DELAY, [this] { CheckForNotificationTapNow(); });
}

} // namespace mindi
