// Names of the screens and windows the scene controllers own.
#pragma once

namespace mindi {

// Numbers the screens and windows and declares the lookups for their names. The values index the
// tables in UIEnums.cpp, so they must run from 0 without gaps, in table order, with GameOverScreen
// last.
enum class UIScreens : int {
    SplashScreen = 0,
    LoginScreen = 1,
    MainMenuScreen = 2,
    SettingsScreen = 3,
    TableTypeScreen = 4,
    PauseScreen = 5,
    GameplayScreen = 6,
    GameOverScreen = 7,
};

// PrivateTableWindow must stay last, because its value is checked against the table size.
enum class UIWindows : int {
    GuestLoginWindow = 0,
    StoreWindow = 1,
    ProfileWindow = 2,
    AchievementsWindow = 3,
    LeaderboardWindow = 4,
    UpdateProfileWindow = 5,
    InviteFacebookFriendsWindow = 6,
    FriendsWindow = 7,
    HowToPlayWindow = 8,
    DailyRewardWindow = 9,
    GameRulesWindow = 10,
    MoreGamesWindow = 11,
    ChatWindow = 12,
    TitleNewsWindow = 13,
    KiteAdsWindow = 14,
    JoinTableWindow = 15,
    PrivateTableWindow = 16,
};

const char* uiScreenName(UIScreens s);
const char* uiWindowName(UIWindows w);

} // namespace mindi
