// The player's profile window and its update window. The profile shows the name, picture,
// coins, level with its bar, games played, and from the all-time leaderboard around the
// player the games won, the win percentage and the rank. The update window changes the name
// and the guest avatar on the device and on the backend. Both are opened from the main menu;
// the log-out question lives on the profile window too.
#pragma once

#include "engine/Drawables.h"

#include <memory>
#include <string>
#include <vector>

namespace mindi {

class IntroScreenUIController;
class LevelSlider;
class ScrollRow;
class UIGuestAvatar;
class UIInputField;
struct PlayerLeaderboardEntry;

namespace profileStats {

// wins / played x 100 with two decimals and "%"; "0.00%" when no game was played.
std::string winPercentText(int wins, int played);
// "#" and the rank; "#0" when the player is not on the board.
std::string rankText(int rank);

struct OwnStanding {
    bool found = false;
    int wins = 0;
    int rank = 0; // from 1; 0 when not found
};
// The player's own entry of a board.
OwnStanding findOwn(const std::vector<PlayerLeaderboardEntry>& entries, const std::string& playfabID);

} // namespace profileStats

class UIProfilePanel : public Component {
public:
    static constexpr int AROUND_COUNT = 10;

    IntroScreenUIController* controller = nullptr;
    Sprite* profileWindowPlayerProfileSprite = nullptr;
    Label* profileWindowPlayerNameLabel = nullptr;
    Label* profileWindowPlayerLevelLabel = nullptr;
    Label* profileWindowPlayerCoinsLabel = nullptr;
    LevelSlider* profileWindowProfileLevelSlider = nullptr;
    Label* profileWindowGamePlayedStatsLabel = nullptr;
    Label* profileWindowGamesWonLabel = nullptr;
    Label* profileWindowWinPercentLabel = nullptr;
    Label* profileWindowRankLabel = nullptr;
    Node* updateProfileButton = nullptr;
    Node* profileLoader = nullptr;

    // Fills the window from the profile and asks for the board around the player.
    void Refresh();
    void OnStandingReceived(bool success, const std::vector<PlayerLeaderboardEntry>& entries);

protected:
    void onEnable() override { Refresh(); }

private:
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

class UIUpdateProfilePanel : public Component {
public:
    static constexpr double ROW_SLIDE_TIME = 1.0;
    static constexpr float ROW_START = 0.3f;

    IntroScreenUIController* controller = nullptr;
    Node* updateGuestAvatarParent = nullptr;
    UIInputField* updateGuestNameInputField = nullptr;
    ScrollRow* updateAvatarScrollView = nullptr;
    Sprite* preview = nullptr;
    std::vector<UIGuestAvatar*> tiles;
    int tmpGuestAvatarIndex = -1;

    // Opens the window over the closed profile window.
    void ShowUpdateProfileWindow();
    void CloseUpdateProfileWindow();
    void SelectUpdateAvatar(Shape* bg, int index);
    void SubmitUpdateUserName();

private:
    void buildTiles();
};

} // namespace mindi
