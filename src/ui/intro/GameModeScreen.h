// The table-type screen's own part: the three stake toggles (100, 200, 500), the two mode
// toggles (cut, hide) and the start. Each time the screen opens the stake, the mode and the
// room code are reset, and the default toggles come on 0.3 s later. One stake and one mode
// are always selected. A table starts only while the player holds more coins than the stake,
// and at most once per visit: the table's settings are written and the table scene is loaded
// with its interface on top.
#pragma once

#include "engine/Drawables.h"
#include "engine/Node.h"

#include <functional>

namespace mindi {

class AppContext;
class IntroToggle;
class UIController;

class GameModeScreen : public Component {
public:
    static constexpr double DEFAULTS_DELAY = 0.3;
    static constexpr int DEFAULT_BET = 100;

    IntroToggle* mDefaultBet = nullptr;
    IntroToggle* mDefaultGameMode = nullptr;
    IntroToggle* mHundredToggle = nullptr;
    IntroToggle* mDoubleToggle = nullptr;
    IntroToggle* mFiveHundredToggle = nullptr;
    IntroToggle* mCutModeToggle = nullptr;
    IntroToggle* mHideModeToggle = nullptr;
    Label* mButtonText = nullptr;
    Label* mCoinsLabel = nullptr;
    // Asks the network question with its dialog (the scene's controller).
    UIController* controller = nullptr;
    // The menu's free-coins flow, offered when the balance does not cover the stake and a
    // rewarded advertisement is ready (set by the scene).
    std::function<void()> freeCoins;
    // A table has been started from this visit of the screen.
    bool playClicked = false;

    // Handlers of the toggles and the play button; a toggle's tag holds its stake or its mode.
    void onNumberOfPlayersChanged(IntroToggle& toggle);
    void onBidChanged(IntroToggle& toggle);
    void onGameModeChanged(IntroToggle& toggle);
    void onPlay();

    // Binds the toggles' change events to the handlers above.
    void bindToggles();

    // Loads the table scene, then its interface on top; the settings are written by then.
    static void loadGameScenes(AppContext& ctx);

protected:
    void onEnable() override;

private:
    void startTable();
    void switchOnDefaults();
};

} // namespace mindi
