/*
 * Drives the result card through the HUD fixture and checks what it offers next: a running
 * countdown, a rematch, a new-game button or a not-enough-coins dialog. Each test sets the table
 * type, stake and coins, then calls showResult, then moves time on with run() or settle(). The
 * outcome is read from the counters of the recording table and relay, and from which nodes are
 * active. The counters matter most, because a new game, a rematch or a departure must be asked for
 * once and not repeated as time goes on.
 */
#include "HudFixture.h"

#include "account/PlayerProfile.h"
#include "framework/Dialog.h"
#include "framework/UIButton.h"
#include "ui/RichLabel.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// The table is a multiplayer one with 1000 coins against a stake of 100, the combination that
// makes the countdown run once the result is shown.
struct CountdownTest : HudFixture {
    void SetUp() override
    {
        loadHud();
        setTable(Constants::MULTIPLAYER, 100, 1000);
    }
    // Gives the text as it was set, colour tags included; the label on the node shows it without
    // them.
    std::string line() { return hud().mNewGameText->text(); }
    std::string expected(int seconds)
    {
        return "<color=\"white\">" + Game::GetLocTxt(LKeys::NEWGAMEBEGINSIN) + "</color> " + std::to_string(seconds);
    }
};

TEST_F(CountdownTest, CountsDownFromTwentyAndStartsOneGameAtZero)
{
    showResult(2);
    EXPECT_EQ(line(), expected(20));
    // One second per step, and the new game must not be asked for while 1 or more is still
    // showing.
    for (int shown = 19; shown >= 1; --shown) {
        run(1.0);
        ASSERT_EQ(line(), expected(shown));
        ASSERT_EQ(table.startNewGame, 0) << "at " << shown;
    }
    run(1.0);
    EXPECT_EQ(line(), expected(0));
    EXPECT_EQ(table.startNewGame, 1);
    // Longer than a whole countdown of 20 seconds, so a second round would be noticed.
    run(25);
    EXPECT_EQ(table.startNewGame, 1);
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    EXPECT_FALSE(node("Canvas/GameOverScreen").activeSelf());
}

TEST_F(CountdownTest, TheLineShowsWithoutItsTagsInTheTagsColour)
{
    // Here the label on the card is read instead of mNewGameText: the tags are gone from its text
    // and have become its colour.
    showResult(1);
    Label& shown = *node("Canvas/GameOverScreen/CountdownText").get<Label>();
    EXPECT_EQ(shown.text(), Game::GetLocTxt(LKeys::NEWGAMEBEGINSIN) + " 20");
    EXPECT_EQ(shown.color(), Color::white());
}

TEST_F(CountdownTest, ANewGameDuringTheCountdownStartsOnceAndNothingFollows)
{
    showResult(1);
    run(5.0);
    // Five seconds in, 15 are left. The first call starts the game at once; neither the second
    // call nor the remaining countdown may add another start.
    hud().onNewGame();
    EXPECT_EQ(table.startNewGame, 1);
    hud().onNewGame();
    run(30);
    EXPECT_EQ(table.startNewGame, 1);
}

TEST_F(CountdownTest, TheTableCanStopItAndSetItsSeconds)
{
    showResult(1);
    run(2.0);
    // Two seconds in, 18 would be left. The running countdown takes up the written value, so it
    // reaches zero 4 seconds later.
    hud().mCountDown = 4;
    run(4.0);
    EXPECT_EQ(line(), expected(0));
    EXPECT_EQ(table.startNewGame, 1);

    // A new result begins again at 20. Stopped after 3 seconds it stays at 17, and the start
    // counter keeps the 1 from the first round.
    showResult(1);
    run(3.0);
    hud().stopCountdown();
    run(30);
    EXPECT_EQ(table.startNewGame, 1);
    EXPECT_EQ(line(), expected(17));
}

TEST_F(CountdownTest, HidingTheResultForARestoredGameStopsItWithoutAStart)
{
    showResult(1);
    settle();
    ASSERT_EQ(Game::uiScreen(), UIScreens::GameOverScreen);
    // Leaving the result this way ends the countdown without a start, and also empties the winning
    // team's row of its children.
    hud().hideCurrentScreen();
    settle();
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    run(25);
    EXPECT_EQ(table.startNewGame, 0);
    EXPECT_EQ(node("Canvas/GameOverScreen/Card/WinningSide/WinningTeam").childCount(), 0u);
}

// What the result card offers next, by table type and coins after the result.
struct HudNextMatch : HudFixture {
    RecordingRelay relay;
    void SetUp() override
    {
        loadHud();
        // The HUD reaches the relay through HudServices, so its leave and disconnect calls end up
        // in the recorder's counters.
        HudServices::current().relay = &relay;
    }
};

TEST_F(HudNextMatch, OffersTheNextGameByTableTypeWhileTheCoinsExceedTheStake)
{
    // The flags tell which nodes of the card are active and whether the not-enough-coins dialog is
    // up.
    struct Case {
        const char* name;
        int tableType;
        int coins; // after the result: the losing team is shown, so nothing is added
        bool countdown, rematch, newGame, header, notEnough;
    };
    // Coins must exceed the stake of 100: 101 is enough, while exactly 100 already brings the
    // dialog, whatever the table type.
    const Case cases[] = {
        {"offline", Constants::OFFLINE, 1000, false, false, true, true, false},
        {"offline, coins just above", Constants::OFFLINE, 101, false, false, true, true, false},
        {"offline, coins equal", Constants::OFFLINE, 100, false, false, false, true, true},
        {"random", Constants::MULTIPLAYER, 1000, true, false, false, false, false},
        {"random, coins below", Constants::MULTIPLAYER, 40, false, false, false, true, true},
        {"fake random", Constants::FAKE_MULTIPLAYER, 1000, true, false, false, false, false},
        {"private", Constants::PRIVATE_TABLE, 1000, false, true, false, true, false},
        {"private, coins equal", Constants::PRIVATE_TABLE, 100, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTable(c.tableType, 100, c.coins);
        // The not-enough-coins path sets this flag, so it is cleared before each case.
        TableSettings::current().mQuitting = false;
        // Assigning in place zeroes the counters while the pointer held by HudServices stays
        // valid.
        relay = RecordingRelay{};
        // The countdown cases hide the header, so it is put back up for the next case to start
        // alike.
        node("Canvas/GameOverScreen/ResultHeader").setActive(true);
        showResult(2);
        EXPECT_EQ(node("Canvas/GameOverScreen/CountdownText").activeSelf(), c.countdown);
        EXPECT_EQ(node("Canvas/GameOverScreen/RematchButton").activeSelf(), c.rematch);
        EXPECT_EQ(node("Canvas/GameOverScreen/NewGameButton").activeSelf(), c.newGame);
        EXPECT_EQ(node("Canvas/GameOverScreen/ResultHeader").activeSelf(), c.header);
        EXPECT_EQ(DialogBox::showingDialog(), c.notEnough);
        EXPECT_EQ(relay.left, c.notEnough ? 1 : 0);
        EXPECT_EQ(relay.disconnected, c.notEnough ? 1 : 0);
        EXPECT_EQ(TableSettings::current().mQuitting, c.notEnough);
        if (c.notEnough) {
            EXPECT_EQ(DialogBox::messageBox()->title->text(), "NOT ENOUGH COINS");
            EXPECT_EQ(DialogBox::messageBox()->body->text(), Game::GetLocTxt(LKeys::NOENOUGHCOINSMSG));
            EXPECT_EQ(DialogBox::messageBox()->okButtonText->text(), Game::GetLocTxt(LKeys::OK));
            DialogBox::HideDialogIfAutoCloseEnabled();
        }
        hud().destroyAllUnwantedThings();
        // A countdown left running from one case would carry on into the next.
        hud().stopCountdown();
        settle();
    }
    // The offline countdown is set but never runs.
    setTable(Constants::OFFLINE, 100, 1000);
    showResult(2);
    EXPECT_EQ(hud().mCountDown, 20);
    run(25);
    EXPECT_EQ(hud().mCountDown, 20);
    EXPECT_EQ(table.startNewGame, 0);
}

TEST_F(HudNextMatch, TheNotEnoughCoinsButtonLeavesForTheMenu)
{
    // Coins equal to the stake count as not enough.
    setTable(Constants::MULTIPLAYER, 500, 500);
    showResult(2);
    settle();
    ASSERT_TRUE(DialogBox::showingDialog());
    DialogBox::messageBox()->OnButtonYes();
    run(1.0);
    EXPECT_EQ(table.continueToMenu, 1);
    EXPECT_EQ(introLoads, 1);
    EXPECT_EQ(table.startNewGame, 0);
}

TEST_F(HudNextMatch, RematchIsAskedOnceAtAPrivateTable)
{
    setTable(Constants::PRIVATE_TABLE, 100, 1000);
    showResult(1);
    node("Canvas/GameOverScreen/RematchButton").get<UIButton>()->TriggerClick();
    EXPECT_EQ(table.rematch, 1);
    EXPECT_FALSE(node("Canvas/GameOverScreen/RematchButton").activeSelf());
    EXPECT_EQ(table.startNewGame, 0);

    // The direct call at another table type leaves the counter at the 1 from the click.
    TableSettings::current().mTableType = Constants::MULTIPLAYER;
    hud().onRematch();
    EXPECT_EQ(table.rematch, 1);
}

TEST_F(HudNextMatch, OfflineTheNewGameButtonStartsTheNextGameOnce)
{
    setTable(Constants::OFFLINE, 100, 1000);
    showResult(1);
    settle();
    UIButton& button = *node("Canvas/GameOverScreen/NewGameButton").get<UIButton>();
    button.TriggerClick();
    // The second click comes before any frame has run, and still only one game is started.
    button.TriggerClick();
    EXPECT_EQ(table.startNewGame, 1);
    settle();
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
}

} // namespace
