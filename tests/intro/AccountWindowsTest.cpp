// The account windows of the menu on a device without a backend: the texts of the profile's
// standing, the leaderboard's rows and tabs fed with boards as the backend would answer, the
// achievements' rows, the update question, and the menus that need a login.
#include "IntroFixture.h"

#include "account/AchievementsHandler.h"
#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "framework/UIButton.h"
#include "config/GameSkins.h"
#include "ui/RecyclingListView.h"
#include "ui/UIAchievementsNotification.h"
#include "ui/intro/ProfileWindows.h"
#include "ui/intro/UIFriendsPanel.h"
#include "ui/intro/UIAchievementsPanel.h"
#include "ui/intro/UILeaderboardPanel.h"
#include "ui/intro/VersionCheck.h"

#include <regex>

using namespace mindi;
using namespace mindi::test;

namespace {

using Board = UILeaderboardPanel::Board;

const std::string BOARD = "Canvas/LeaderboardWindow/Card/";

// Position counts from 0, so the rank shown is one more. The avatar text is either an index into
// the guest avatars, such as "4", or an address; name and avatar may be empty.
PlayerLeaderboardEntry entry(std::string id, int position, int value, std::string name, std::string avatar)
{
    PlayerLeaderboardEntry e;
    e.PlayFabId = std::move(id);
    e.Position = position;
    e.StatValue = value;
    e.DisplayName = std::move(name);
    e.AvatarUrl = std::move(avatar);
    return e;
}

struct AccountWindowsTest : IntroFixture {
    // Looks the panel up by path on each call and dereferences it unchecked, so the app has to be
    // launched first.
    UILeaderboardPanel& board() { return *at("Canvas/LeaderboardWindow").get<UILeaderboardPanel>(); }

    // Calls ShowWindow directly, which skips the login question that ShowLeaderboardWindow asks.
    // The player's id is set before the window opens, so that the board can tell the own row; 0.6
    // s let the opening animation finish. The board then waits for the test to hand it an answer
    // through OnBoardReceived.
    void openBoard()
    {
        knownPlayer("Marta");
        launch();
        PlayerProfile::setPlayFabID("ME0001");
        controller().ShowWindow(UIWindows::LeaderboardWindow);
        run(0.6);
    }
};

TEST(ProfileStandingText, WinPercentageAndRank)
{
    struct Case {
        int wins, played;
        const char* percent;
    };
    // No game played must not divide by zero: 0 of 0 reads 0.00%. The percentage is rounded rather
    // than cut: 2 of 3 is 66.666... and reads 66.67%.
    const Case cases[] = {{12, 40, "30.00%"}, {0, 0, "0.00%"}, {1, 3, "33.33%"}, {2, 3, "66.67%"}, {5, 5, "100.00%"},
                          {0, 7, "0.00%"}};
    for (const Case& c : cases)
        EXPECT_EQ(profileStats::winPercentText(c.wins, c.played), c.percent) << c.wins << "/" << c.played;
    EXPECT_EQ(profileStats::rankText(7), "#7");
    EXPECT_EQ(profileStats::rankText(0), "#0");

    // The player at position 6 with 12 wins reads rank 7; a board without the player, rank 0.
    const std::vector<PlayerLeaderboardEntry> around = {entry("A", 5, 14, "Ana", "1"), entry("ME", 6, 12, "", "2"),
                                                        entry("B", 7, 9, "Bo", "")};
    const auto own = profileStats::findOwn(around, "ME");
    EXPECT_TRUE(own.found);
    EXPECT_EQ(own.wins, 12);
    EXPECT_EQ(own.rank, 7);
    // 0 marks a player who is not on the board; a listed player has at least rank 1, from position
    // 0.
    EXPECT_EQ(profileStats::findOwn(around, "ZZ").rank, 0);
    EXPECT_FALSE(profileStats::findOwn(around, "").found);
}

TEST(VersionCheckRule, OnlyANewerVersionOfTheTitleDataAsks)
{
    // The comparison is strict, so an equal version asks nothing, and a missing value of -1 loses
    // against 6.
    EXPECT_TRUE(VersionCheck::offersUpdate(7, 6));
    EXPECT_FALSE(VersionCheck::offersUpdate(6, 6));
    EXPECT_FALSE(VersionCheck::offersUpdate(5, 6));
    EXPECT_FALSE(VersionCheck::offersUpdate(-1, 6)); // the key was absent
    EXPECT_TRUE(VersionCheck::offersUpdate(0, -1));
}

TEST_F(AccountWindowsTest, WithoutALoginTheAccountMenusSayItAndOpenNothing)
{
    knownPlayer("Marta");
    launch();
    struct Case {
        const char* window;
        // Points to the controller's own menu method, which checks network and login before it
        // opens its window; ShowWindow alone does not.
        void (IntroScreenUIController::*open)();
    };
    const Case cases[] = {
        {"Canvas/ProfileWindow", &IntroScreenUIController::ShowPlayerProfileWindow},
        {"Canvas/LeaderboardWindow", &IntroScreenUIController::ShowLeaderboardWindow},
        {"Canvas/AchievementsWindow", &IntroScreenUIController::ShowAchievementsWindow},
        {"Canvas/FriendsWindow", &IntroScreenUIController::ShowFriendsWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        (controller().*c.open)();
        run(0.7);
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(dialogTitle(), "ALERT");
        EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::NOTLOGGEDINMESSAGE));
        EXPECT_FALSE(active(c.window));
        answerDialog();
        EXPECT_FALSE(dialogShown());
        // Checked again after the answer, so a window that opens once the dialog is gone would be
        // caught.
        EXPECT_FALSE(active(c.window));
    }
    // Without a network the network comes first.
    setNetwork(false);
    // There is still no login, so both checks would fail; the dialog's text shows which one runs
    // first.
    controller().ShowLeaderboardWindow();
    run(0.7);
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::CHECKCONNECTION));
    EXPECT_FALSE(active("Canvas/LeaderboardWindow"));
}

TEST_F(AccountWindowsTest, ABoardShowsRanksFromOneTheOwnRowAsYouAndPlaceholderNames)
{
    openBoard();
    EXPECT_TRUE(DialogBox::showingLoadingScreen());
    // Opening the window has sent this request and put up the loading screen, which stays until
    // the board arrives.
    EXPECT_EQ(board().requestsSent(Board::Global), 1);
    // Three rows for three cases: the own row without a name, another player without a name and
    // with an avatar text that is no index, and a named player with guest avatar 4.
    board().OnBoardReceived(Board::Global, true,
                            {entry("ME0001", 0, 9, "", ""), entry("P2", 1, 7, "", "x"), entry("P3", 2, 3, "Ravi", "4")});
    run(0.2);
    EXPECT_FALSE(DialogBox::showingLoadingScreen());
    const std::string rows = BOARD + "GlobalList/Content/";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(rows + "Row_" + std::to_string(i) + "/RankBadge/Rank"), std::to_string(i + 1));
    // The player's own row, even with an empty display name.
    EXPECT_EQ(text(rows + "Row_0/Name"), "You");
    EXPECT_FLOAT_EQ(at(rows + "Row_0/Name").get<Label>()->fontSize(), UILeaderboardItem::OWN_FONT_SIZE);
    EXPECT_TRUE(active(rows + "Row_0/Underline"));
    EXPECT_TRUE(active(rows + "Row_0/OwnBand"));
    EXPECT_EQ(text(rows + "Row_0/Score"), "9");
    // Another player without a name.
    const std::string placeholder = text(rows + "Row_1/Name");
    // The number is made up at run time, so the test checks its form and its range, 100 to 998,
    // which keeps it at three digits.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(placeholder, m, std::regex("Player_(\\d{3})"))) << placeholder;
    const int n = std::stoi(m[1]);
    EXPECT_GE(n, 100);
    EXPECT_LE(n, 998);
    EXPECT_FLOAT_EQ(at(rows + "Row_1/Name").get<Label>()->fontSize(), UILeaderboardItem::FONT_SIZE);
    EXPECT_FALSE(active(rows + "Row_1/Underline"));
    EXPECT_FALSE(active(rows + "Row_1/OwnBand"));
    // The placeholder stays with the record while the list lives.
    EXPECT_EQ(board().globalLeaderboard[1].name, placeholder);
    // A guest avatar index shows that avatar; an address that is not downloaded, any but the last.
    const auto& avatars = GameSkinData::currentGameData().guestAvatars();
    EXPECT_EQ(at(rows + "Row_2/Avatar").get<Sprite>()->image(), avatars[4]);
    EXPECT_EQ(text(rows + "Row_2/Name"), "Ravi");
    // This pick is not predictable either, so the test just asks that it comes from the list and
    // is not the last avatar.
    const std::string guessed = at(rows + "Row_1/Avatar").get<Sprite>()->image();
    EXPECT_NE(guessed, avatars.back());
    EXPECT_NE(std::find(avatars.begin(), avatars.end(), guessed), avatars.end());
    EXPECT_FALSE(active(rows + "Row_3"));
}

TEST_F(AccountWindowsTest, AHundredRowBoardOpensOnTheOwnRowWithAFewRowNodes)
{
    openBoard();
    std::vector<PlayerLeaderboardEntry> top;
    // Names and scores differ per index and item 73 is the player, so a row that shows the wrong
    // item gives itself away.
    for (int i = 0; i < 100; ++i)
        top.push_back(entry(i == 73 ? "ME0001" : "P" + std::to_string(i), i, 500 - i, "Name" + std::to_string(i), "1"));
    board().OnBoardReceived(Board::Global, true, top);
    run(0.7);
    RecyclingListView* view = board().globalLeaderboardScrollView;
    EXPECT_EQ(view->itemCount(), 100);
    // The list refills a small set of rows while scrolling, so 100 entries cost at most 8 nodes.
    EXPECT_LE(view->poolSize(), 8);
    Node& content = at(BOARD + "GlobalList/Content");
    EXPECT_EQ(static_cast<int>(content.childCount()), view->poolSize());
    // Row_N numbers the reused nodes, not the items, so slotOf translates an item index into the
    // node that shows it now. A negative answer means the item has no row at the moment, hence the
    // check before the path is built.
    const int slot = view->slotOf(73);
    ASSERT_GE(slot, 0);
    const std::string own = BOARD + "GlobalList/Content/Row_" + std::to_string(slot);
    EXPECT_EQ(text(own + "/Name"), "You");
    EXPECT_EQ(text(own + "/RankBadge/Rank"), "74");
    // The arrows page through the board with the same rows.
    for (int i = 0; i < 6; ++i)
        tap(BOARD + "ScrollDown", 0.3);
    run(0.3);
    EXPECT_FLOAT_EQ(view->offset(), view->maxOffset());
    // Asked again, because scrolling has given the nodes other items.
    const int last = view->slotOf(99);
    ASSERT_GE(last, 0);
    EXPECT_EQ(text(BOARD + "GlobalList/Content/Row_" + std::to_string(last) + "/RankBadge/Rank"), "100");
    EXPECT_EQ(text(BOARD + "GlobalList/Content/Row_" + std::to_string(last) + "/Name"), "Name99");
    EXPECT_EQ(static_cast<int>(content.childCount()), view->poolSize());
    // 22 pages of 320 pixels lead back to the top.
    for (int i = 0; i < 22; ++i)
        tap(BOARD + "ScrollUp", 0.3);
    run(0.3);
    EXPECT_FLOAT_EQ(view->offset(), 0);
    EXPECT_EQ(text(BOARD + "GlobalList/Content/Row_0/Name"), "Name0");
}

TEST_F(AccountWindowsTest, EachBoardIsFetchedOncePerOpeningOfTheWindow)
{
    openBoard();
    board().OnBoardReceived(Board::Global, true, {entry("A", 0, 3, "Ana", "1")});
    run(0.7); // the loading screen fades
    tap(BOARD + "WeeklyTab");
    // The weekly board is asked for on the first visit to its tab, not when the window opens.
    EXPECT_EQ(board().requestsSent(Board::Weekly), 1);
    EXPECT_FALSE(active(BOARD + "GlobalList"));
    EXPECT_TRUE(active(BOARD + "WeeklyTab/Arrow"));
    EXPECT_FALSE(active(BOARD + "GlobalTab/Arrow"));
    board().OnBoardReceived(Board::Weekly, true, {entry("B", 0, 1, "Bo", "2"), entry("A", 1, 1, "Ana", "1")});
    run(0.7); // the loading screen fades
    EXPECT_TRUE(active(BOARD + "WeeklyList"));
    EXPECT_EQ(text(BOARD + "WeeklyList/Content/Row_0/Name"), "Bo");

    tap(BOARD + "GlobalTab");
    tap(BOARD + "WeeklyTab");
    tap(BOARD + "GlobalTab");
    // Three more tab changes send nothing, because both boards are already here.
    EXPECT_EQ(board().requestsSent(Board::Global), 1);
    EXPECT_EQ(board().requestsSent(Board::Weekly), 1);
    EXPECT_TRUE(active(BOARD + "GlobalList"));
    EXPECT_FALSE(active(BOARD + "WeeklyList"));
    EXPECT_EQ(text(BOARD + "GlobalList/Content/Row_0/Name"), "Ana");

    // Closing forgets both; the next opening fetches again.
    tap(BOARD + "CloseButton", 1.0);
    EXPECT_FALSE(active("Canvas/LeaderboardWindow"));
    EXPECT_TRUE(board().globalLeaderboard.empty());
    EXPECT_TRUE(board().weeklyLeaderboard.empty());
    controller().ShowWindow(UIWindows::LeaderboardWindow);
    run(0.6);
    // The counter runs on across openings: one request for each of the two, not a fresh count.
    EXPECT_EQ(board().requestsSent(Board::Global), 2);
}

// A successful answer without entries is treated like a failed one, hence the same expectations
// for both passes.
TEST_F(AccountWindowsTest, AFailedOrEmptyBoardHidesBothListsWithTheFailureDialog)
{
    for (bool success : {false, true}) {
        SCOPED_TRACE(success ? "empty" : "failed");
        openBoard();
        board().OnBoardReceived(Board::Global, success, {});
        run(0.7);
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::GETLEADERBOARDFAILED));
        EXPECT_FALSE(active(BOARD + "GlobalList"));
        EXPECT_FALSE(active(BOARD + "WeeklyList"));
        // The dialog has to go before the window's close button is tapped, and the window must be
        // closed before the next pass opens it.
        answerDialog();
        tap(BOARD + "CloseButton", 1.0);
    }
}

TEST_F(AccountWindowsTest, AchievementRowsPairByPositionAndShowStepsOrCompleted)
{
    const std::vector<Achievement> definitions = {{"a", "First", 1, 50, "svg/ui/play.svg"},
                                                  {"b", "Second", 25, 250, "svg/ui/trophy.svg"},
                                                  {"c", "Third", 50, 500, "svg/ui/star.svg"}};
    AchievementsData progress;
    progress.achievements = {AchievementData("a", 1, 1), AchievementData("b", 12, 25)};
    progress.achievements[0].completed = true;
    // Pairs by index, not by id: title, reward and icon come from the definition, steps from the
    // progress at the same place. Definitions past the end of the progress are left out, so three
    // definitions and two progress records give two items.
    const auto items = UIAchievementsPanel::makeItems(definitions, progress);
    ASSERT_EQ(items.size(), 2u); // a document older than the definitions lists what it has
    EXPECT_EQ(items[1].achievementTitle, "Second");
    EXPECT_EQ(items[1].reward, 250);
    EXPECT_EQ(items[1].icon, "svg/ui/trophy.svg");
    EXPECT_EQ(UIAchievementItem::stepsText(items[1].achievementData), "12/25");
    // 12 / 25 is 0.48; the ratio is capped at 1, as 2050 of 2000 shows below.
    EXPECT_FLOAT_EQ(UIAchievementItem::progress(items[1].achievementData), 0.48f);
    EXPECT_EQ(UIAchievementItem::stepsText(items[0].achievementData), Game::GetLocTxt(LKeys::COMPLETED));
    // Steps past the target still fill the bar only once.
    EXPECT_FLOAT_EQ(UIAchievementItem::progress(AchievementData("x", 2050, 2000)), 1.0f);
    // Missing progress, and progress without definitions, both give an empty list instead of a
    // failure.
    EXPECT_TRUE(UIAchievementsPanel::makeItems(definitions, std::nullopt).empty());
    EXPECT_TRUE(UIAchievementsPanel::makeItems({}, progress).empty());
}

TEST_F(AccountWindowsTest, AchievementsWithoutProgressSayTheyCannotBeListedAndClose)
{
    knownPlayer("Marta");
    launch();
    // Opened without the login question, so the panel comes up with no progress to list.
    controller().ShowWindow(UIWindows::AchievementsWindow);
    run(1.0);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::GETFRIENDLISTFAILED));
    answerDialog();
    // The window closes itself after the answer; this leaves time for its exit.
    run(0.6);
    EXPECT_FALSE(active("Canvas/AchievementsWindow"));
}

TEST_F(AccountWindowsTest, TheNoticeSlidesInWithTheTitleAndLeavesAfterItsDelay)
{
    knownPlayer("Marta");
    launch();
    auto* notice = at("Canvas/AchievementNotice").get<UIAchievementsNotification>();
    Node& root = at("Canvas/AchievementNotice/Root");
    EXPECT_FLOAT_EQ(root.position().y, notice->hideYPosition);
    notice->OnAchievementComplete({"win1game", "Win your first game", 1, 100, "svg/ui/trophy.svg"});
    EXPECT_EQ(text("Canvas/AchievementNotice/Root/Banner/Name"), "Win your first game");
    // The slide waits: at 0.2 s the root is still at hideYPosition, at 1.25 s it rests at 0.
    run(0.2);
    EXPECT_FLOAT_EQ(root.position().y, notice->hideYPosition);
    run(1.05);
    EXPECT_FLOAT_EQ(root.position().y, 0);
    // The way out takes the same times after hideDelay, which is read from the notice so that a
    // changed delay does not break the test.
    run(notice->hideDelay + 0.2 + 1.05);
    EXPECT_FLOAT_EQ(root.position().y, notice->hideYPosition);
    EXPECT_FALSE(notice->showing());
}

TEST_F(AccountWindowsTest, AFriendRowOffersAChallengeOnlyAtATableAndOnlyToAnOnlineFriend)
{
    knownPlayer("Marta");
    launch();
    controller().ShowWindow(UIWindows::FriendsWindow);
    run(0.7);
    // The row is there without a friend list, so the test can fill it by hand.
    auto* row = at("Canvas/FriendsWindow/Card/List/Content/Row_0").get<UIFriendItem>();
    ASSERT_NE(row, nullptr);
    FriendItem online("Ana", "A1", "1", true);
    FriendItem offline("", "B2", "", false);

    // The menu's window never shows the challenge.
    row->UpdateContent(online);
    EXPECT_FALSE(row->challengeButton->node().activeSelf());
    EXPECT_EQ(row->onlineStatusIcon->color(), row->onlineColor);

    // The row reads the current screen when it is filled, so UpdateContent has to run again after
    // the change.
    Game::SetUIState(UIScreens::GameplayScreen);
    row->UpdateContent(online);
    EXPECT_TRUE(row->challengeButton->node().activeSelf());
    EXPECT_EQ(row->challengeButton->state(), UIButton::ButtonState::Enabled);
    EXPECT_EQ(row->challengeButtonText->text(), Game::GetLocTxt(LKeys::INVITE));
    row->UpdateContent(offline);
    // For an offline friend the button's state and text change together, so the player can read
    // why it does not react.
    EXPECT_EQ(row->challengeButton->state(), UIButton::ButtonState::Disabled);
    EXPECT_EQ(row->challengeButtonText->text(), Game::GetLocTxt(LKeys::OFFLINE));
    EXPECT_EQ(row->onlineStatusIcon->color(), row->offlineColor);
    // The placeholder is held in the item itself, not just in the row's label.
    EXPECT_EQ(offline.name.rfind("Player_", 0), 0u);
    Game::SetUIState(UIScreens::MainMenuScreen);
}

} // namespace
