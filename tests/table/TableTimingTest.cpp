// When the steps of a game happen at an offline table: the deal, a computer player's card,
// the trick's resolution and the winner's lead, the result after each kind of ending, and the
// play made for the local player when its time runs out.
#include "TableTestSupport.h"

#include "table/TableSimulation.h"

#include <map>

using namespace mindi;
using namespace mindi::test;

namespace {

// Each test calls start(), then rigFirst() before the clock moves, since the pick cards are drawn
// 0.1 s in. A moment is pinned from both sides: at EPS before it the effect must be absent, at EPS
// after it present.
struct TableTiming : TableFixture {
    // A deal in deck order; the player at list index `first` draws the ace and goes first.
    void rigFirst(int first)
    {
        // Pick card i goes to the player at list index i, so overwriting one entry with the only
        // ace settles who goes first: rigFirst(1) gives C2, H1, C4, C5. The hands still use the
        // full 52 cards, so the picks appear in them again.
        std::array<std::string, 4> picks{"C2", "C3", "C4", "C5"};
        picks[first] = "H1";
        rig(picks, completeHands({}));
    }
};

} // namespace

TEST_F(TableTiming, DealFromPickCardsToTheFirstTurn)
{
    start();
    rigFirst(1);
    struct Step {
        double at;
        const char* what;
        std::function<bool()> done;
    };
    // Times count from start() and must rise, because the clock only moves forward. The thirteenth
    // round comes twelve gaps of 0.25 s after the first: 3.2 + 3.0 = 6.2.
    const Step steps[] = {
        {0.1, "pick cards", [&] { return !player(3).mPickCards.empty(); }},
        {3.1, "second deal call", [&] { return table->gameState() == GamePlayManager::GameState::GameOn; }},
        {3.2, "first round", [&] { return local().mCards.size() == 1; }},
        {6.2, "thirteenth round", [&] { return local().mCards.size() == 13; }},
        {FIRST_TURN, "first turn",
         [&] {
             // timerOf() gives null for a player without a timer, so the pointer is checked before
             // it is read.
             Timer* t = timerOf(player(1));
             return !settings().mDealing && t && t->coolingDown;
         }},
    };
    for (const Step& s : steps) {
        advanceTo(s.at - EPS);
        EXPECT_FALSE(s.done()) << s.what << " came early";
        advanceTo(s.at + EPS);
        EXPECT_TRUE(s.done()) << s.what << " not at " << s.at;
    }
    // The clock stands only EPS past the first turn, well before a computer's card at 1.2 s, so
    // all four hands are still whole.
    EXPECT_EQ(table->mTurn, &player(1));
    EXPECT_EQ(table->mFirstTurn, &player(1));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(player(i).mCards.size(), 13u);
}

TEST_F(TableTiming, ComputerCardComesOnePointTwoSecondsIntoItsTurnAndTheTurnPassesHalfASecondLater)
{
    start();
    rigFirst(1);
    advanceTo(FIRST_TURN + 1.2 - EPS);
    EXPECT_TRUE(table->mThrownCards.empty());
    advanceTo(FIRST_TURN + 1.2 + EPS);
    ASSERT_EQ(table->mThrownCards.size(), 1u);
    EXPECT_EQ(table->mThrownCards[0]->mPlayerId, player(1).mID);
    EXPECT_EQ(player(1).mCards.size(), 12u);

    // The turn passes 0.5 s after the card, 1.2 + 0.5 = 1.7, and the next computer needs its own
    // 1.2 s from there, so the second card falls at 2.9 s.
    advanceTo(FIRST_TURN + 1.7 - EPS);
    EXPECT_FALSE(timerOf(player(2))->coolingDown);
    advanceTo(FIRST_TURN + 1.7 + EPS);
    EXPECT_EQ(table->mTurn, &player(2));
    EXPECT_TRUE(timerOf(player(2))->coolingDown);
    advanceTo(FIRST_TURN + 1.7 + 1.2 + EPS);
    EXPECT_EQ(table->mThrownCards.size(), 2u);
}

TEST_F(TableTiming, WinnerLeadsPointNineSecondsAfterTheLocalPlayersFourthCard)
{
    start();
    rigFirst(1); // order 1, 2, 3, then the local player
    ASSERT_TRUE(advanceToLocalTurn());
    ASSERT_EQ(table->mThrownCards.size(), 3u);
    Node* card = nullptr;
    // mSelected marks a dimmed card, so this finds one the player may tap. The tap waits until the
    // loop is over, as it changes the hand being walked.
    for (Node* n : local().mCards)
        if (!n->get<Card>()->mSelected)
            card = n;
    ASSERT_NE(card, nullptr);
    // The tap throws the card without moving the clock, so this is also the moment of the fourth
    // card.
    double played = now();
    table->onCardClicked(card);
    ASSERT_EQ(table->mThrownCards.size(), 4u);

    // Two delays add up to the 0.9 s: the trick is resolved and cleared 0.6 s after the card, and
    // the winner's timer starts 0.3 s later.
    advanceTo(played + 0.6 - EPS);
    EXPECT_EQ(table->mThrownCards.size(), 4u);
    EXPECT_EQ(table->mNumOfHands, 0);
    advanceTo(played + 0.6 + EPS);
    EXPECT_TRUE(table->mThrownCards.empty());
    EXPECT_EQ(table->mNumOfHands, 1);
    // The thrown cards are gone by now, so the winner is taken from the game record.
    ASSERT_EQ(table->currentRecord().tricks.size(), 1u);
    Player* winner = table->playerById(table->currentRecord().tricks[0].winnerId);
    ASSERT_NE(winner, nullptr);
    advanceTo(played + 0.9 - EPS);
    EXPECT_FALSE(timerOf(*winner)->coolingDown);
    advanceTo(played + 0.9 + EPS);
    EXPECT_EQ(table->mTurn, winner);
    EXPECT_TRUE(timerOf(*winner)->coolingDown);
}

TEST_F(TableTiming, WinnerLeadsOnePointFourSecondsAfterAComputersFourthCard)
{
    start();
    rigFirst(2); // order 2, 3, the local player, then 1: a computer plays fourth
    ASSERT_TRUE(advanceToLocalTurn());
    ASSERT_EQ(table->mThrownCards.size(), 2u);
    const double tapped = now();
    for (Node* n : local().mCards)
        if (!n->get<Card>()->mSelected) {
            // The loop must end right after the tap, which alters mCards and would upset the
            // iteration.
            table->onCardClicked(n);
            break;
        }
    // The fourth card comes 1.2 s into the next player's turn, which began with the tap.
    const double fourth = tapped + 1.2;
    advanceTo(fourth + EPS);
    ASSERT_EQ(table->mThrownCards.size(), 4u);
    // A computer's fourth card adds the 0.5 s its turn takes to pass to the 0.9 s that follows a
    // local player's card. The trick is already resolved just before the lead, so its winner can
    // be looked up here.
    advanceTo(fourth + 1.4 - EPS);
    ASSERT_EQ(table->mNumOfHands, 1);
    Player* winner = table->playerById(table->currentRecord().tricks.at(0).winnerId);
    ASSERT_NE(winner, nullptr);
    EXPECT_FALSE(timerOf(*winner)->coolingDown);
    advanceTo(fourth + 1.4 + EPS);
    EXPECT_EQ(table->mTurn, winner);
    EXPECT_TRUE(timerOf(*winner)->coolingDown);
}

// Whole simulated games are played and their recorded times compared directly, so no clock is
// stepped here and the tolerance can be as tight as 1e-9.
TEST(TableResultTiming, ResultComesAfterTheDecidingTrickByKindOfEnding)
{
    // Counted from the end-of-game check, which runs when the winner would lead: 0.3 s after
    // the deciding trick is resolved.
    const std::map<GameEnd, double> expected{
        {GameEnd::MindiCot, 0.3 + 4.5},
        {GameEnd::ByMindis, 0.3 + 2.6},
        {GameEnd::ByTricks, 0.3 + 2.6},
        {GameEnd::AfterThirteen, 0.3 + 2.2},
    };
    std::map<GameEnd, int> seen;
    SimOptions o;
    o.games = 60;
    o.seed = 11;
    TableSimulation sim(o);
    auto stats = sim.run([&](int index, const GameRecord& r) {
        // A failed ASSERT inside the lambda leaves only this callback; the simulation goes on to
        // its next game.
        ASSERT_FALSE(r.tricks.empty());
        auto it = expected.find(r.end);
        ASSERT_NE(it, expected.end()) << "game " << index;
        EXPECT_NEAR(r.resultAt - r.tricks.back().resolvedAt, it->second, 1e-9)
            << "game " << index << " ended " << gameEndName(r.end);
        ++seen[r.end];
    });
    ASSERT_TRUE(stats.ok()) << stats.error();
    // Without this check an ending that never came up would pass untested. The seed and the 60
    // games must therefore produce all four kinds, which a change to dealing or play can upset.
    for (const auto& [end, delay] : expected)
        EXPECT_GT(seen[end], 0) << "no game ended " << gameEndName(end) << " with this seed";
}

TEST_F(TableTiming, LocalPlayerWhoLetsTheTimeRunOutIsPlayedFor)
{
    start();
    rigFirst(3); // the local player is second
    ASSERT_TRUE(advanceToLocalTurn());
    const double turn = now();
    const auto before = handNames(local());

    // The card falls 0.2 s after the 20 s limit, and until then the hand keeps both its cards and
    // their order.
    advanceTo(turn + 20.2 - EPS);
    EXPECT_EQ(table->mThrownCards.size(), 1u);
    EXPECT_EQ(handNames(local()), before);
    advanceTo(turn + 20.2 + EPS);
    ASSERT_EQ(table->mThrownCards.size(), 2u);
    EXPECT_EQ(table->mThrownCards[1]->mPlayerId, local().mID);
    EXPECT_EQ(local().mCards.size(), 12u);

    advanceTo(turn + 20.7 - EPS);
    EXPECT_EQ(table->mTurn, &local());
    advanceTo(turn + 20.7 + EPS);
    EXPECT_EQ(table->mTurn, &player(1));

    // Re-sorted 0.55 s after the time-out, and laid out in its slots.
    advanceTo(turn + 20.55 + 0.55 + EPS);
    // Sorting a copy again must change nothing if the hand is already in order. The slots are
    // those of a twelve-card hand, since one card has been played.
    auto sorted = local().mCards;
    sortByFirstOccurrence(sorted);
    EXPECT_EQ(sorted, local().mCards);
    for (std::size_t i = 0; i < local().mCards.size(); ++i)
        EXPECT_NEAR(local().mCards[i]->position().x, localHandSlotX(12, static_cast<int>(i)), 1e-3);
    // Taps stay ignored until the local player's next turn.
    EXPECT_TRUE(table->mCardClicked);
}

TEST_F(TableTiming, HideModeFirstTurnOfAComputerHidesThenPlaysSixSecondsLater)
{
    start(GamePlayManager::HIDE_MODE);
    rigFirst(1);
    // The card is hidden as the computer's turn proper begins, after the 0.2 s lead-in.
    advanceTo(FIRST_TURN + 0.2 - EPS);
    // Hiding takes the card out of mCards, which leaves twelve before anything is thrown, and
    // switches the table to PLAY_MODE. The first card follows 6 s later, at 0.2 + 6 = 6.2 s into
    // the turn.
    EXPECT_EQ(player(1).mHiddenCard, nullptr);
    advanceTo(FIRST_TURN + 0.2 + EPS);
    ASSERT_NE(player(1).mHiddenCard, nullptr);
    EXPECT_EQ(player(1).mCards.size(), 12u);
    EXPECT_EQ(table->mCurrentMode, GamePlayManager::PLAY_MODE);
    advanceTo(FIRST_TURN + 6.2 - EPS);
    EXPECT_TRUE(table->mThrownCards.empty());
    advanceTo(FIRST_TURN + 6.2 + EPS);
    EXPECT_EQ(table->mThrownCards.size(), 1u);
}

TEST_F(TableTiming, HideModeLocalFirstPlayerWhoWaitsHidesAtTheTimeOutAndPlaysTwoSecondsLater)
{
    start(GamePlayManager::HIDE_MODE);
    rigFirst(0);
    ASSERT_TRUE(advanceToLocalTurn());
    const double turn = now();
    EXPECT_EQ(table->mCurrentMode, GamePlayManager::CHOOSE_MODE);
    // The time-out itself hides the card, at 20 s sharp, where in cut mode the card is played at
    // 20.2 s. The throw needs a further 2 s, hence 22.
    advanceTo(turn + 20 - EPS);
    EXPECT_EQ(local().mHiddenCard, nullptr);
    advanceTo(turn + 20 + EPS);
    ASSERT_NE(local().mHiddenCard, nullptr);
    EXPECT_EQ(local().mCards.size(), 12u);
    for (Node* n : local().mCards)
        EXPECT_TRUE(n->get<Card>()->face()->activeSelf()) << "the rest of the hand turns face up";
    advanceTo(turn + 22 - EPS);
    EXPECT_TRUE(table->mThrownCards.empty());
    advanceTo(turn + 22 + EPS);
    ASSERT_EQ(table->mThrownCards.size(), 1u);
    EXPECT_EQ(table->mThrownCards[0]->mPlayerId, local().mID);
}
