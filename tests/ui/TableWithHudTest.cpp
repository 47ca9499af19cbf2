// The real table under the real game-scene interface, as the program loads them: games played
// to their result card and on to the next game, with what the card shows checked against the
// table's own record.
#include "HudFixture.h"

#include "framework/UIButton.h"
#include "protocol/TableTransport.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "table/Timer.h"

#include <algorithm>

using namespace mindi;
using namespace mindi::test;

namespace {

// Members are built in declaration order, so ctx exists before scope takes it and is destroyed
// after it.
struct TableWithHud : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    // Both pointers stay null until open() has loaded the two scenes, so hud(), node() and row()
    // may be used only after it.
    GamePlayManager* table = nullptr;
    Node* hudRoot = nullptr;

    TableWithHud()
    {
        static_cast<DesktopPlatform&>(ctx.platform()).overrideReachability(NetworkReachability::NotReachable);
        PlayerPreference::ensureFirstLaunchSetUp();
        Node& services = ctx.world().addChild("Services");
        services.addChild("GameManager").add<GameManager>();
        services.addChild("SoundManager").add<SoundManager>();
        // An empty builder is enough for the intro scene: it only has to be known by name when a
        // test goes home.
        ctx.scenes().registerScene(Game::INTROSCENENAME, [](Node&) {});
        ctx.scenes().registerScene(Game::GAMESCENENAME, buildGameScene4P);
        ctx.scenes().registerScene(GAME_SCENE_HUD, buildGameSceneHUD);
    }

    // Settings and the purse are written before the scenes load, so that anything they read while
    // being built is already this test's. The 1000 coins are the base of the sums in the tests:
    // with the default stake of 100, a running first game leaves 900.
    void open(int tableType, int bets = 100, int gameMode = GamePlayManager::CUT_MODE)
    {
        TableSettings& ts = TableSettings::current();
        ts.mTableType = tableType;
        ts.mGameMode = gameMode;
        ts.mBets = bets;
        PlayerPreference::setCoins(1000);
        // The game scene goes first because a Single load replaces what is loaded, while an
        // Additive one keeps it. In the other order the interface would be unloaded again.
        ctx.scenes().loadSceneNow(Game::GAMESCENENAME, LoadSceneMode::Single);
        ctx.scenes().loadSceneNow(GAME_SCENE_HUD, LoadSceneMode::Additive);
        hudRoot = ctx.scenes().sceneRoot(GAME_SCENE_HUD);
        table = ctx.world().getInChildren<GamePlayManager>();
        ASSERT_NE(table, nullptr);
        // The fixed seed is set before the test runs its first frame, so the games do not change
        // from run to run.
        table->setSeed(5);
    }

    // Frames of at most 50 ms, landing on every due moment.
    void step()
    {
        const double now = ctx.scheduler().now();
        // With now at 10.00, a moment due at 10.02 makes the frame land on 10.02, and one due at
        // 10.30 leaves it at 10.05. A moment already past is raised to now, so the clock never
        // goes back.
        double next = now + 0.05;
        if (auto due = ctx.scheduler().nextDueTime(); due && *due < next)
            next = std::max(*due, now);
        ctx.manualClock()->set(next);
        ctx.frame();
    }
    template <class Done>
    bool runUntil(Done done, double limit)
    {
        // The limit counts seconds of the manual clock, not real time. The condition is asked
        // before each step and once more after the loop, so one met by the very last frame still
        // counts.
        const double end = ctx.scheduler().now() + limit;
        while (ctx.scheduler().now() < end) {
            if (done())
                return true;
            step();
        }
        return done();
    }
    void run(double seconds)
    {
        // The time itself is the condition here, and the extra second keeps runUntil's own limit
        // from ending the wait first. The clock may pass the end by less than one 50 ms frame.
        const double end = ctx.scheduler().now() + seconds;
        runUntil([&] { return ctx.scheduler().now() >= end; }, seconds + 1);
    }
    GameSceneUIController& hud() { return *hudRoot->find("Canvas")->get<GameSceneUIController>(); }
    Node& node(std::string_view path) { return *hudRoot->find(path); }
    // Names of the direct children only. They are sorted because tensOf() sorts too, so the
    // comparison does not depend on the order in which the cards were laid.
    std::vector<std::string> row(std::string_view path)
    {
        std::vector<std::string> out;
        for (const auto& c : node(path).children())
            out.push_back(c->name());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Tens of a team, by card name, in name order.
std::vector<std::string> tensOf(const GameResult& r, int team)
{
    // The position in this list is the index into mindiOwners, so the order must stay as it is.
    // Sorting afterwards moves H10 before S10.
    static constexpr const char* NAMES[] = {"C10", "D10", "S10", "H10"};
    std::vector<std::string> out;
    for (int s = 0; s < 4; ++s)
        if (r.mindiOwners[s] == team)
            out.push_back(NAMES[s]);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(TableWithHud, AFakeMultiplayerGameGoesOnToTheNextGameAfterItsResultCard)
{
    open(Constants::FAKE_MULTIPLAYER);
    ASSERT_TRUE(runUntil([&] { return hud().resultShown(); }, 1500)) << "no result card";
    // Copied, because the table plays on below and the later sums still need the first game's
    // result.
    const GameResult result = table->lastResult();
    EXPECT_EQ(table->gamesFinished(), 1);
    EXPECT_EQ(row("Canvas/GameOverScreen/Card/WinningSide/WinningMindiPanel/mindiCards"),
              tensOf(result, result.winningTeam));
    // The teams are numbered 1 and 2, so 3 - winningTeam is the other side: 3 - 1 = 2 and 3 - 2 =
    // 1.
    EXPECT_EQ(row("Canvas/GameOverScreen/Card/DefeatedSide/DefeatedMindiPanel/mindiCards"),
              tensOf(result, 3 - result.winningTeam));
    // The balance is counted from the 1000 coins held before the stake was paid, so the stake is
    // not subtracted a second time.
    EXPECT_EQ(PlayerProfile::totalCoins(), 1000 + result.coinBalance());

    // The countdown, the wait of a fake table, and the next game's set-up, which clears the
    // table the result card was shown over.
    run(20 + 0.8 + 4);
    EXPECT_FALSE(hud().resultShown());
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    EXPECT_TRUE(TableSettings::current().mDealing) << "the next game deals";
    EXPECT_EQ(PlayerProfile::totalCoins(), 1000 + result.coinBalance() - 100);
    ASSERT_TRUE(runUntil([&] { return table->gamesFinished() == 2; }, 1500));
}

TEST_F(TableWithHud, AnOfflineGameWithAnInterstitialDueGoesOnToTheNextGame)
{
    struct Ads : TableAds {
        GamePlayManager* table = nullptr;
        int shown = 0;
        bool isInterstitialDue() override { return true; }
        // The ad closes inside the call that shows it, so the table receives
        // onInterstitalAdClosed() before showInterstitial() has returned.
        void showInterstitial() override
        {
            ++shown;
            table->onInterstitalAdClosed();
        }
    } ads;
    open(Constants::OFFLINE);
    // Filled in only now, since the table does not exist before open().
    ads.table = table;
    TableAds::setCurrent(&ads);
    ASSERT_TRUE(runUntil([&] { return hud().resultShown(); }, 1500));
    hud().onNewGame();
    run(0.8 + 0.3 + 4);
    TableAds::setCurrent(nullptr);
    EXPECT_EQ(ads.shown, 1);
    EXPECT_TRUE(TableSettings::current().mDealing) << "the next game deals";
    ASSERT_TRUE(runUntil([&] { return table->gamesFinished() == 2; }, 1500));
}

TEST_F(TableWithHud, NewGameThenHomeAtOnceCostsNoStakeForTheGameNeverPlayed)
{
    open(Constants::OFFLINE);
    ASSERT_TRUE(runUntil([&] { return hud().resultShown(); }, 1500));
    run(3);
    const int afterFirst = PlayerProfile::totalCoins();
    node("Canvas/GameOverScreen/NewGameButton").get<UIButton>()->TriggerClick();
    // One frame of at most 50 ms must be enough for the stake to go, which puts the Home click
    // after the payment and before any play.
    step();
    EXPECT_EQ(PlayerProfile::totalCoins(), afterFirst - 100) << "the next game's stake is taken as it deals";
    node("Canvas/GameOverScreen/HomeButton").get<UIButton>()->TriggerClick();
    run(1.5);
    ASSERT_TRUE(DialogBox::showingDialog());
    DialogBox::messageBox()->OnButtonYes();
    run(3);
    // The stake comes back in full: a purse of 1000 goes to 900 with the click on New Game and to
    // 1000 again on leaving.
    EXPECT_EQ(PlayerProfile::totalCoins(), afterFirst);
}

// The counterpart of the test before: once cards have been played, leaving returns nothing and the
// purse stays at 1000 - 100 = 900.
TEST_F(TableWithHud, AQuitDuringAPlayedGameKeepsItsStake)
{
    open(Constants::OFFLINE);
    // Well into the first game: the deal is over and cards are down.
    run(30);
    EXPECT_EQ(PlayerProfile::totalCoins(), 900);
    hud().QuitGame();
    run(1.5);
    ASSERT_TRUE(DialogBox::showingDialog());
    DialogBox::messageBox()->OnButtonYes();
    run(3);
    EXPECT_EQ(PlayerProfile::totalCoins(), 900);
}

// The parameter is the table type handed to open().
struct TableWithHudPaused : TableWithHud, ::testing::WithParamInterface<int> {};

TEST_P(TableWithHudPaused, ThePauseScreenStopsTheTablesClockUntilItCloses)
{
    {
        const int kind = GetParam();
        open(kind);
        run(1);
        // Into the game, at the local player's turn with its timer running.
        Player* local = table->localPlayer();
        ASSERT_NE(local, nullptr);
        Timer* timer = local->mTimer->get<Timer>();
        // At least one card must lie on the table, so the pause falls in the middle of a trick and
        // the counts compared later have something to lose.
        ASSERT_TRUE(runUntil(
            [&] { return table->mTurn == local && timer->coolingDown && table->mThrownCards.size() > 0; }, 600));
        run(3);
        const float elapsed = timer->elapsed();
        const auto thrown = table->mThrownCards.size();
        const auto tricks = table->currentRecord().tricks.size();
        hud().TogglePauseScreen();
        run(1.5);
        EXPECT_TRUE(table->clockHeld());
        // The note stays hidden at the fake multiplayer table too, since its clock stops just like
        // the offline one's.
        EXPECT_FALSE(node("Canvas/PauseScreen/OnlineNote").activeSelf());
        // Far longer than a turn: nobody plays, the timer stands, the local card is not played for it.
        run(120);
        EXPECT_EQ(table->mTurn, local);
        EXPECT_EQ(table->mThrownCards.size(), thrown);
        EXPECT_EQ(table->currentRecord().tricks.size(), tricks);
        // The value was read before the toggle, so the clock has to stop with the toggle itself;
        // not even the 1.5 s given to the opening screen may count.
        EXPECT_FLOAT_EQ(timer->elapsed(), elapsed);
        EXPECT_TRUE(timer->coolingDown);
        hud().TogglePauseScreen();
        run(1.5);
        EXPECT_FALSE(table->clockHeld());
        // The turn runs on from where it stood and times out after the rest of its 20 s.
        EXPECT_NEAR(timer->elapsed(), elapsed + 1.5, 1e-3);
        // With 3 s elapsed before the pause this runs 20 - 3 - 1.5 + 1 = 16.5 s: the 15.5 s left
        // of the turn and one to spare.
        run(20 - elapsed - 1.5 + 1);
        // Cards of finished tricks are counted as four each, because a finished trick leaves the
        // table. With 3 cards down and 5 tricks the count is 23; the fourth card gives 0 + 6 * 4 =
        // 24, although fewer cards lie there.
        EXPECT_GT(table->mThrownCards.size() + table->currentRecord().tricks.size() * 4, thrown + tricks * 4)
            << "the local player's card was played for it once the time was up";
        ASSERT_TRUE(runUntil([&] { return hud().resultShown(); }, 1500)) << "the game goes on to its result";
    }
}

INSTANTIATE_TEST_SUITE_P(OfflineAndFake, TableWithHudPaused,
                         ::testing::Values(Constants::OFFLINE, Constants::FAKE_MULTIPLAYER));
