// Between games and around them: the next game by kind of table, the interstitial before an
// offline game, the pacing of a fake-multiplayer table, and the computer players drawn for
// such a table.
#include "TableTestSupport.h"

#include "account/PlayerProfile.h"
#include "protocol/TableTransport.h"

#include <cmath>
#include <set>

using namespace mindi;
using namespace mindi::test;

namespace {

// The test decides when an advertisement is due. Showing one just counts it and does not report a
// close, so the test must call onInterstitalAdClosed itself.
struct FakeAds : TableAds {
    bool due = false;
    int shown = 0;
    bool isInterstitialDue() override { return due; }
    void showInterstitial() override { ++shown; }
};

// Each test plays a real first game to its result and then asks for the next one, so the table
// starts from the state a finished game leaves behind.
struct TableBetweenGames : TableFixture {
    FakeHud hud;
    void SetUp() override
    {
        TableFixture::SetUp();
        TableHud::setCurrent(&hud);
    }
    void TearDown() override
    {
        // A test's FakeAds is a local of its body and is gone by now, so the pointer to it is
        // cleared before the base fixture takes the table down.
        TableAds::setCurrent(nullptr);
        TableFixture::TearDown();
    }
    // Plays the first game to its result.
    void firstResult(int kind = Constants::OFFLINE)
    {
        // The settings go in before initApp is raised, which sets the table going.
        settings().mTableType = kind;
        settings().mGameMode = GamePlayManager::CUT_MODE;
        settings().mBets = 100;
        TableHudEvents::current().initApp.raise();
        // Jumps from one scheduled moment to the next instead of in small steps. The guard ends
        // the loop when no result comes, and the check after it then reports that.
        for (int guard = 0; guard < 100000 && hud.results == 0; ++guard)
            advanceTo(*ctx->scheduler().nextDueTime());
        ASSERT_EQ(hud.results, 1);
    }
    int coins() const { return PlayerProfile::totalCoins(); }
};

} // namespace

TEST_F(TableBetweenGames, OfflineNextGameStartsAtOnceWithoutAnInterstitial)
{
    firstResult();
    // Taken after the first result, so a payout is already in it and the difference below is the
    // new stake alone.
    const int before = coins();
    TableHudEvents::current().startNewGame.raise();
    EXPECT_EQ(coins(), before - 100) << "the next game's stake is taken as it starts";
    // EPS carries the clock just past the 0.1 s mark, so the step due exactly then has run.
    advanceBy(0.1 + EPS);
    EXPECT_FALSE(local().mPickCards.empty()) << "the pick cards come 0.1 s later";
}

TEST_F(TableBetweenGames, OfflineInterstitialComesFirstAndTheGameStartsAfterItCloses)
{
    FakeAds ads;
    ads.due = true;
    TableAds::setCurrent(&ads);
    firstResult();
    const int before = coins();
    TableHudEvents::current().startNewGame.raise();
    const double asked = now();
    // Checking just before and just after the mark pins the delay to 0.8 s: a shorter one fails
    // here, a longer one fails at the next check.
    advanceTo(asked + 0.8 - EPS);
    EXPECT_EQ(ads.shown, 0);
    advanceTo(asked + 0.8 + EPS);
    EXPECT_EQ(ads.shown, 1);
    // The fake has not reported a close, so even a long wait may not start the game or take the
    // stake.
    advanceBy(5);
    EXPECT_EQ(coins(), before) << "no game while the advertisement plays";
    table->onInterstitalAdClosed();
    const double closed = now();
    // The 0.3 s run from the close, not from the moment the advertisement was shown.
    advanceTo(closed + 0.3 - EPS);
    EXPECT_EQ(coins(), before);
    advanceTo(closed + 0.3 + EPS);
    EXPECT_EQ(coins(), before - 100);
    table->onInterstitalAdClosed(); // a second close starts nothing more
    advanceBy(1);
    EXPECT_EQ(coins(), before - 100);
}

// No advertisement is involved, and the wait is the same 0.8 s. The stake goes when the game
// starts, not when it is asked for.
TEST_F(TableBetweenGames, FakeMultiplayerWaitsBeforeEachNextGame)
{
    firstResult(Constants::FAKE_MULTIPLAYER);
    const int before = coins();
    TableHudEvents::current().startNewGame.raise();
    const double asked = now();
    advanceTo(asked + 0.8 - EPS);
    EXPECT_EQ(coins(), before);
    advanceTo(asked + 0.8 + EPS);
    EXPECT_EQ(coins(), before - 100);
}

TEST_F(TableBetweenGames, FakeMultiplayerComputersTakeTwoAndAHalfToFiveAndAHalfSeconds)
{
    settings().mTableType = Constants::FAKE_MULTIPLAYER;
    settings().mGameMode = GamePlayManager::CUT_MODE;
    TableHudEvents::current().initApp.raise();
    rig({"C2", "H1", "C3", "C4"}, completeHands({})); // left leads, then top and right
    // Left, top and right play before the local player, so one trick shows the pace of all three
    // computer players.
    for (int k = 1; k <= 3; ++k) {
        Player& p = player(k);
        // Runs on until this player holds the turn and its timer is counting; the turn's start is
        // then read from the timer instead of being guessed from the clock.
        for (int guard = 0; guard < 10000 && !(table->mTurn == &p && timerOf(p)->coolingDown); ++guard)
            advanceTo(*ctx->scheduler().nextDueTime());
        const double turn = timerOf(p)->mStartTime;
        const std::size_t played = table->mThrownCards.size();
        // The length of the trick was noted first, so the loop stops at the moment this player's
        // own card goes down.
        for (int guard = 0; guard < 10000 && table->mThrownCards.size() == played; ++guard)
            advanceTo(*ctx->scheduler().nextDueTime());
        const double delay = now() - turn;
        // The wait is 1.5 s plus a whole number from 1 to 4, hence 2.5 to 5.5. A wait of 3.5 less
        // its floor of 3 leaves the 0.5 checked below.
        EXPECT_GE(delay, 2.5 - 1e-9) << "player " << k;
        EXPECT_LE(delay, 5.5 + 1e-9) << "player " << k;
        EXPECT_NEAR(delay - std::floor(delay + 1e-9), 0.5, 1e-9) << "1.5 s and a whole number of seconds";
    }
}

TEST_F(TableBetweenGames, RandomTableWithoutANetworkCannotStart)
{
    settings().mTableType = Constants::MULTIPLAYER;
    TableHudEvents::current().initApp.raise();
    // Thirty seconds leave room for a delayed start, so empty seats now mean that none was
    // planned.
    advanceBy(30);
    EXPECT_TRUE(table->mPlayers.empty()) << "no offline game in its place";
    EXPECT_EQ(hud.results, 0);
}

TEST_F(TableBetweenGames, ComputerPlayersForAFakeTableNeverRepeatAndTheDrawEnds)
{
    std::set<std::string> names;
    // One draw of 21, so a repeat within the draw would make an insert into the set of names fail.
    auto first = table->getRandomPlayers(21);
    ASSERT_EQ(first.size(), 21u);
    for (const auto& p : first) {
        EXPECT_TRUE(names.insert(p->mName).second) << p->mName << " drawn twice";
        // Chips and avatar both follow from the picture id: picture 4 goes with 2000 chips and the
        // avatar name 4.
        EXPECT_EQ(p->mChips, 500LL * p->mProfPicId);
        EXPECT_EQ(p->mAvatarUrl, std::to_string(p->mProfPicId));
        EXPECT_TRUE(p->mIsAI);
    }
    // Every profile has sat at this table: the draw starts afresh instead of looping.
    table->mFakePlayers.clear();
    // Just the number is checked, because after a fresh start earlier profiles may come again.
    auto more = table->getRandomPlayers(3);
    EXPECT_EQ(more.size(), 3u);
}
