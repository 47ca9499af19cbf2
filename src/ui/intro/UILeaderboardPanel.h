// The leaderboard window: two boards of games won, all time ("HighScoreLeaderboard") and this
// week ("WeeklyLeaderboard"), each the top 100 in a recycling list, switched by two tabs. A
// board is fetched once per opening of the window and kept while it stays open; closing the
// window forgets both. The player's own row reads "You" in a larger, underlined style on a
// gold band; when the player is not among the top 100, the entries around the player follow
// the top ones, and the view opens on the player's own row.
#pragma once

#include "engine/Drawables.h"
#include "engine/Scheduler.h"

#include <memory>
#include <string>
#include <vector>

namespace mindi {

class RecyclingListView;
class UIButton;
class UIWindow;
struct PlayerLeaderboardEntry;

// One row's record.
struct LeaderboardItem {
    std::string name;
    std::string playfabID;
    std::string pictureURL;
    std::string facebookID;
    std::string profileSprite; // the picture once known, so a reused row shows it at once
    int position = 0;          // rank, from 1
    int score = 0;

    LeaderboardItem() = default;
    LeaderboardItem(std::string name, std::string playfabID, std::string pictureURL, int position, int score)
        : name(std::move(name)), playfabID(std::move(playfabID)), pictureURL(std::move(pictureURL)),
          position(position), score(score)
    {}
};

// One visible row of a board.
class UILeaderboardItem : public Component {
public:
    static constexpr double FILL_DELAY = 0.1;
    static constexpr float OWN_FONT_SIZE = 35;
    static constexpr float FONT_SIZE = 30;

    Node* loader = nullptr;
    Label* nameLabel = nullptr;
    Label* standingLabel = nullptr;
    Label* scoreLabel = nullptr;
    Sprite* profilePic = nullptr;
    Node* underline = nullptr;    // under the name of the player's own row
    Node* ownHighlight = nullptr; // the gold band of the player's own row
    // Another player's row offers a friend request over the chat; a tick once it is sent.
    UIButton* addFriendButton = nullptr;
    Sprite* addFriendIcon = nullptr;
    LeaderboardItem* item = nullptr;

    // Called by the list view when this row starts showing `record`.
    void UpdateContent(LeaderboardItem& record);
    bool isOwnRow() const;
    // The row's friend-request button: sends the request to the row's player.
    void AddFriend();

protected:
    void onDisable() override;
    void onDestroy() override;

private:
    void fill();
    void showPicture();
    void showFriendOffer();
    TimerId mFill = 0;
};

class UILeaderboardPanel : public Component {
public:
    static constexpr int TOP_COUNT = 100;
    static constexpr int AROUND_COUNT = 10;

    enum class Board { Global, Weekly };

    UIWindow* leaderboardWindow = nullptr;
    RecyclingListView* globalLeaderboardScrollView = nullptr;
    RecyclingListView* weeklyLeaderboardScrollView = nullptr;
    std::vector<LeaderboardItem> weeklyLeaderboard;
    std::vector<LeaderboardItem> globalLeaderboard;
    Node* weeklyLeaderboardArrow = nullptr;
    Node* globalLeaderboardArrow = nullptr;
    UIButton* globalTab = nullptr;
    UIButton* weeklyTab = nullptr;
    // One pair of arrows for whichever board shows.
    UIButton* scrollUpButton = nullptr;
    UIButton* scrollDownButton = nullptr;

    void ShowGlobalLeaderboard();
    void ShowWeeklyLeaderboard();
    // A board's reply; `around` marks the entries around the player that follow the top ones.
    void OnBoardReceived(Board board, bool success, const std::vector<PlayerLeaderboardEntry>& entries);
    void OnAroundReceived(Board board, bool success, const std::vector<PlayerLeaderboardEntry>& entries);

    Board shownBoard() const { return mShown; }
    // Requests sent for each board since the window was built (diagnostics and tests).
    int requestsSent(Board board) const { return mRequests[static_cast<int>(board)]; }
    static const char* statisticOf(Board board);
    // Wires the two views' rows to the lists.
    void bindViews();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void showBoard(Board board);
    void present(Board board);
    std::vector<LeaderboardItem>& listOf(Board board);
    RecyclingListView* viewOf(Board board);
    void markTab(Board board);

    Board mShown = Board::Global;
    int mRequests[2] = {0, 0};
    bool mBound = false;
    // Replies that arrive after the panel is gone find this expired.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace mindi
