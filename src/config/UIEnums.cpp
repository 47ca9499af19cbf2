/*
 * Turns screen and window codes into their names by using the enum value as an index into a fixed
 * table.
 */
#include "config/UIEnums.h"

#include <array>
#include <cstddef>

namespace mindi {

namespace {

// Entries must stand in the order of UIScreens, since position 0 answers for SplashScreen and so
// on.
constexpr std::array<const char*, 8> SCREEN_NAMES = {
    "SplashScreen",    "LoginScreen", "MainMenuScreen", "SettingsScreen",
    "TableTypeScreen", "PauseScreen", "GameplayScreen", "GameOverScreen",
};

constexpr std::array<const char*, 17> WINDOW_NAMES = {
    "GuestLoginWindow",
    "StoreWindow",
    "ProfileWindow",
    "AchievementsWindow",
    "LeaderboardWindow",
    "UpdateProfileWindow",
    "InviteFacebookFriendsWindow",
    "FriendsWindow",
    "HowToPlayWindow",
    "DailyRewardWindow",
    "GameRulesWindow",
    "MoreGamesWindow",
    "ChatWindow",
    "TitleNewsWindow",
    "KiteAdsWindow",
    "JoinTableWindow",
    "PrivateTableWindow",
};

// The last member's value plus one must equal the table size, here 7 + 1 = 8. This catches a
// member or a name added on one side only; the order has to be kept by hand.
static_assert(static_cast<std::size_t>(UIScreens::GameOverScreen) + 1 == SCREEN_NAMES.size());
static_assert(static_cast<std::size_t>(UIWindows::PrivateTableWindow) + 1 == WINDOW_NAMES.size());

template <std::size_t N>
const char* nameAt(const std::array<const char*, N>& names, int index)
{
    // A value cast from an int outside the enum gets "", so callers can use the result as a
    // string.
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return "";
    return names[static_cast<std::size_t>(index)];
}

} // namespace

const char* uiScreenName(UIScreens s) { return nameAt(SCREEN_NAMES, static_cast<int>(s)); }

const char* uiWindowName(UIWindows w) { return nameAt(WINDOW_NAMES, static_cast<int>(w)); }

} // namespace mindi
