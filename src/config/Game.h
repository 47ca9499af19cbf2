// Constants shared by several subsystems, the process-wide flags and events of the game, and
// small helpers. "Process-wide" means per device: the state lives in the current AppContext,
// so every device of a test has its own.
#pragma once

#include "config/LKeys.h"
#include "config/UIEnums.h"
#include "engine/Event.h"
#include "engine/Log.h"

#include <functional>
#include <string>
#include <string_view>

namespace mindi {

class UIScreen;
class UIWindow;

// Fields of the static `Game` class; one record per device, initial values as at launch.
struct GameState {
    UIScreens _uiScreen = UIScreens::SplashScreen;
    UIScreens _prevUIScreen = UIScreens::SplashScreen;
    Event<UIScreens> onUIStateChangedEvent;
    Event<std::string> onGameNotificationEvent;
    Event<std::string, std::string> onMessageRecievedEvent;
    Event<std::string> onFriendRequestEvent;
    Event<std::string> onGameRequestEvent;
    Event<> onClearChatEvent;
    Event<> onClearNotifications;
    bool didShowRateUsDialog = false;
    bool modifyUIWhilePlaying = false;
    bool didCheckForNotification = false;
    std::string roomName;
    bool didInitializeNotification = false;
    int photonRemoteGameVersion = -1;
    int admobPriority = -1;
    bool tweeningUI = false;
    bool useGameSkinCleaner = false;
    bool showedKiteAds = false;
    int curLevel = 0;
    int prevLevel = 0;
    float normalizedXP = 0;
    UIScreen* activeScreen = nullptr;
    UIWindow* activeWindow = nullptr;
    std::string APPSHAREURLS = "shareurl";
    bool showInterstitialOnLaunch = true;
    int interstitialLaunchFrequncy = 3;
    std::string USETESTADS = "testads";
    bool useTestAds = false;
    // A full-window advertisement covers the window: the back key is its own, not the scene's.
    bool fullScreenAdShowing = false;

    // Where GetPlayerLevel reads the experience points. The profile owns them and lives in a
    // layer above this one, so it installs itself here when it is made for the device; until
    // then the level is read from the local preference, which is the profile's value in an
    // offline title.
    std::function<int()> playerXPSource;
};

using OnPlayerXPUpdated = std::function<void(int curLevel, float normalizedXP, bool didLevelup)>;

class Game {
public:
    static constexpr const char* PHOTONGAMEVERSION = "photongameversion";
    static constexpr const char* CROSSPROMOTIONDATA = "crosspromotiondata";
    static constexpr const char* ADMOBPRIORITY = "admobpriority";
    static constexpr const char* CURRENCY_COINS = "CN";
    static constexpr const char* NONBUTTONCHILDTAG = "NonButtonChild";
    static constexpr const char* PLAYERDATA_PLAYERXP = "playerXP";
    static constexpr const char* PLAYERDATA_GAMESPLAYEDCOUNT = "gamesPlayed";
    static constexpr const char* PLAYERDATA_ADSREMOVED = "adsRemoved";
    static constexpr const char* PLAYERDATA_FACEBOOKID = "facebookID";
    static constexpr const char* PLAYERDATA_ACHIEVEMENTS = "achievements";
    static constexpr const char* WEEKLYLEADERBOARD = "WeeklyLeaderboard";
    static constexpr const char* HIGHSCORELEADERBOARD = "HighScoreLeaderboard";
    static constexpr const char* INTROSCENENAME = "IntroScene";
    static constexpr const char* GAMESCENENAME = "GameScene4P";
    static constexpr const char* GAMESCENEHUDNAME = "GameSceneHUD";

    // The current device's record.
    static GameState& state();

    static UIScreens uiScreen() { return state()._uiScreen; }
    static UIScreens prevUIScreen() { return state()._prevUIScreen; }
    static void SetUIState(UIScreens screen);

    static bool isConnectedToInternet();
    static bool isPortrait();

    static std::string GetLocTxt(LKeys key);

    // Level rule: from level L to L + 1 costs 50 + 25 * L points.
    static int FindMyLevel(int xp, int& levelMin, int& nextLevelMax);
    static void GetPlayerLevel(const OnPlayerXPUpdated& callback);

    // Discards everything unless diagnostics were switched on (--log / MINDI_LOG).
    static void Log(std::string_view message, LogType type = LogType::Log, std::string_view color = {});
};

} // namespace mindi
