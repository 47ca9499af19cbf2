// Whole games at the full table over many seeds, checked against the rules from what the
// table recorded: the deal, who leads, suit followed when possible, the trump, each trick's
// winner and mindis, the scores and the moment the game ended. And the simulator's two ways
// of moving the clock giving the very same games.
#include "TableTestSupport.h"

#include "cards/Mindi.h"
#include "rules/Game.h"
#include "table/TableSimulation.h"

#include <gtest/gtest-spi.h>

#include <map>
#include <set>

using namespace mindi;
using namespace mindi::test;

namespace {

// Partners sit opposite each other: indices 0 and 2 are team 1, 1 and 3 are team 2.
int teamOfIndex(int index) { return index % 2 == 0 ? 1 : 2; }

// Checks one recorded game; every message names the seed and the game.
void checkGame(const GameRecord& r, std::uint32_t seed, int game)
{
    const std::string where = "seed " + std::to_string(seed) + " game " + std::to_string(game + 1);
    // Four pick cards followed by the 52 dealt ones. This must be an ASSERT, because the code
    // below indexes and iterates on the strength of it.
    ASSERT_EQ(r.dealingOrder.size(), 56u) << where;
    std::set<std::string> deal(r.dealingOrder.begin() + 4, r.dealingOrder.end());
    // The range has 52 entries, so 52 distinct names mean that no card is repeated.
    ASSERT_EQ(deal.size(), 52u) << where << ": the deal holds every card once";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.pickCards[i], r.dealingOrder[i]) << where;

    // Seats by id; the first player drew the highest pick card, the earliest of equal faces.
    std::map<int, int> indexOf;
    // Turns a recorded player id back into a seat index, needed later to return the hidden card to
    // its hider.
    for (int i = 0; i < 4; ++i)
        indexOf[r.pickPlayerIds[i]] = i;
    // Found in three passes: the best rank, the face of that card, then the earliest seat showing
    // that face. If seats 1 and 3 drew the same best face, seat 1 starts even when seat 3's card
    // has the higher rank.
    int best = -1, first = -1;
    for (int i = 0; i < 4; ++i)
        best = std::max(best, cardOf(r.pickCards[i]).rank);
    int face = 0;
    for (int i = 0; i < 4; ++i)
        if (cardOf(r.pickCards[i]).rank == best)
            face = cardOf(r.pickCards[i]).faceValue;
    for (int i = 0; i < 4 && first < 0; ++i)
        if (cardOf(r.pickCards[i]).faceValue == face)
            first = i;
    ASSERT_EQ(r.firstPlayerId, r.pickPlayerIds[first]) << where;

    // Rebuilds the hands by dealing one card at a time round the table: dealt cards 0, 4, 8 and so
    // on go to index 0, which gives thirteen each. Played cards are erased below, so these hands
    // follow the game.
    std::array<std::vector<CardValue>, 4> hands;
    for (int k = 0; k < 52; ++k)
        hands[k % 4].push_back(cardOf(r.dealingOrder[4 + k]));
    // Both lambdas capture the hands by reference and so answer for the moment they are called,
    // after earlier plays and a reveal have changed the hands.
    auto holds = [&](int i, const CardValue& c) {
        return std::find(hands[i].begin(), hands[i].end(), c) != hands[i].end();
    };
    auto holdsSuit = [&](int i, CardSymbols s) {
        return std::any_of(hands[i].begin(), hands[i].end(), [s](const CardValue& c) { return c.symbol == s; });
    };

    const bool hide = r.gameMode == GamePlayManager::HIDE_MODE;
    std::optional<CardValue> hidden;
    if (hide) {
        ASSERT_EQ(r.hiderId, r.firstPlayerId) << where << ": the first player hides";
        hidden = cardOf(r.hiddenCard);
        ASSERT_TRUE(holds(first, *hidden)) << where;
        // The hidden card is out of the hand until the reveal, so its suit does not count when the
        // hider is asked to follow.
        auto& h = hands[first];
        h.erase(std::find(h.begin(), h.end(), *hidden));
    }

    // From here the game is replayed on its own trump, scores and leader; the recorded values are
    // compared with these and do not feed the replay.
    CardSymbols trump = CardSymbols::None;
    TeamScores scores;
    std::set<std::string> played;
    int leader = first;
    for (std::size_t t = 0; t < r.tricks.size(); ++t) {
        const TrickRecord& trick = r.tricks[t];
        const std::string at = where + " trick " + std::to_string(t + 1);
        // Asked before each trick, this shows that play stopped as soon as the game was decided.
        // The check after the loop shows the reverse, that it did not stop too early.
        ASSERT_EQ(endOfGameCheck(scores), GameEnd::None) << at << ": played after the game was decided";
        CardSymbols led = CardSymbols::None;
        // Reset for each trick, not for each play: a void player later in the trick of the reveal
        // owes a trump too, while from the next trick on a void player may throw any card.
        bool revealedHere = false;
        std::vector<CardValue> cards;
        for (int k = 0; k < 4; ++k) {
            const auto& [id, name] = trick.plays[k];
            // The turn runs round the table from the leader: with leader 3 the order is 3, 0, 1,
            // 2.
            const int i = (leader + k) % 4;
            ASSERT_EQ(id, r.pickPlayerIds[i]) << at << ": out of turn";
            CardValue c = cardOf(name);
            ASSERT_TRUE(played.insert(name).second) << at << ": " << name << " played twice";
            if (k == 0)
                led = c.symbol;
            // Worked out before a possible reveal. A void hider may get back a card of the suit
            // led, and is still held to the duty to play trump rather than to following suit.
            const bool canFollow = holdsSuit(i, led);
            if (hide && !canFollow && trump == CardSymbols::None) {
                // The first void player brings out the hidden card; its suit is trump.
                ASSERT_TRUE(hidden.has_value()) << at;
                trump = hidden->symbol;
                hands[indexOf[r.hiderId]].push_back(*hidden);
                hidden.reset();
                revealedHere = true;
            }
            // This has to come after the reveal, since the returned card may be the very one
            // played.
            ASSERT_TRUE(holds(i, c)) << at << ": " << name << " is not in the hand";
            if (canFollow) {
                EXPECT_EQ(c.symbol, led) << at << ": " << name << " does not follow suit";
            } else if (hide && revealedHere && holdsSuit(i, trump)) {
                EXPECT_EQ(c.symbol, trump) << at << ": a trump is owed after the reveal";
            }
            // In cut mode the first card off the suit led fixes the trump for the rest of the
            // game. A leading card cannot do so, because led was just taken from it. If a heart is
            // led and the first stray card is a diamond, diamonds are trump.
            if (!hide && trump == CardSymbols::None && c.symbol != led)
                trump = c.symbol; // cut
            auto& h = hands[i];
            h.erase(std::find(h.begin(), h.end(), c));
            cards.push_back(c);
        }
        EXPECT_EQ(trick.trumpAfter, trump) << at;
        // The winner is worked out afresh from the four cards and the trump as it stands after the
        // last play, so a trump set within this trick already counts in it.
        Mindi rule;
        rule.setTrumpSuite(trump);
        int mindis = 0;
        std::vector<CardValue> tens;
        CardValue winning = rule.decideWinningCard(cards, mindis, tens);
        // The winning card's place in the trick is turned into a seat: with leader 2 and the third
        // card winning, (2 + 2) % 4 gives index 0, who leads next.
        int w = (leader + static_cast<int>(std::find(cards.begin(), cards.end(), winning) - cards.begin())) % 4;
        EXPECT_EQ(trick.winnerId, r.pickPlayerIds[w]) << at;
        EXPECT_EQ(trick.mindiCount, mindis) << at;
        scores.score(teamOfIndex(w), mindis);
        leader = w;
    }
    EXPECT_EQ(scores, r.scores) << where;
    EXPECT_NE(endOfGameCheck(scores), GameEnd::None) << where << ": ended undecided";
    EXPECT_EQ(endOfGameCheck(scores), r.end) << where;
    EXPECT_EQ(r.winningTeam, winningTeam(scores)) << where;
    // Each trick goes to exactly one team, so the two counts must add up to the tricks recorded.
    EXPECT_EQ(scores.tricks[0] + scores.tricks[1], static_cast<int>(r.tricks.size())) << where;
    EXPECT_LE(scores.mindis[0] + scores.mindis[1], 4) << where;
    EXPECT_GT(r.gameTime(), 0) << where;
}

// Runs whole games and returns copies of their records. A frameStep of 0 lets the simulator skip
// idle time; a positive one moves the clock in fixed frames.
std::vector<GameRecord> simulate(std::uint32_t seed, int mode, int games, double frameStep = 0)
{
    SimOptions o;
    o.games = games;
    o.seed = seed;
    o.gameMode = mode;
    o.frameStep = frameStep;
    TableSimulation sim(o);
    std::vector<GameRecord> records;
    auto stats = sim.run([&](int, const GameRecord& r) { records.push_back(r); });
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
    // failed run the records may be short, so callers check the size before indexing.
    EXPECT_TRUE(stats.ok()) << "seed " << seed << ": " << stats.error();
    return records;
}

} // namespace

// Two modes, twelve seeds and eight games each make 192 games.
TEST(GameRandomized, EveryGameKeepsTheRules)
{
    for (int mode : {GamePlayManager::CUT_MODE, GamePlayManager::HIDE_MODE})
        for (std::uint32_t seed = 100; seed < 112; ++seed) {
            auto records = simulate(seed, mode, 8);
            ASSERT_EQ(records.size(), 8u) << "seed " << seed;
            for (std::size_t g = 0; g < records.size(); ++g)
                checkGame(records[g], seed, static_cast<int>(g));
        }
}

// Tests the checker itself: a sound game must give no failures, so that those found after each
// alteration come from the alteration.
TEST(GameRandomized, TheCheckerCatchesABrokenGame)
{
    auto records = simulate(3, GamePlayManager::CUT_MODE, 1);
    ASSERT_EQ(records.size(), 1u);
    // Runs checkGame with its failures diverted into an array, so that expected ones do not fail
    // this test. The inner block ends the diversion before the array is counted.
    auto failuresOf = [](const GameRecord& r) {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            checkGame(r, 3, 0);
        }
        return failures.size();
    };
    EXPECT_EQ(failuresOf(records[0]), 0);

    GameRecord wrongWinner = records[0];
    auto& t = wrongWinner.tricks.front();
    // Moves the id on by one within 1 to 4, with 4 going back to 1, so it differs from the
    // recorded winner.
    t.winnerId = t.winnerId % 4 + 1;
    EXPECT_GT(failuresOf(wrongWinner), 0);

    GameRecord swapped = records[0];
    // Exchanging the second and third plays, ids included, breaks the turn order, which stops the
    // check at once.
    std::swap(swapped.tricks.front().plays[1], swapped.tricks.front().plays[2]);
    EXPECT_GT(failuresOf(swapped), 0);

    GameRecord tooLong = records[0];
    // The game was already decided after its last trick, so a copy of that trick counts as play
    // after the end.
    tooLong.tricks.push_back(tooLong.tricks.back());
    EXPECT_GT(failuresOf(tooLong), 0);
}

// Plays 6000 games on the rules alone, with no table or clock, and adds the log up again trick by
// trick. The running total must reach an end with the last trick and not before it.
TEST(GameRandomized, TheRulesAloneAddUpOverManyDeals)
{
    for (auto mode : {rules::GameMode::Cut, rules::GameMode::Hide})
        for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
            // A fresh generator for each deal lets a failing seed be run again by itself.
            std::mt19937 rng(seed);
            rules::SimTable table;
            table.rules.mode = mode;
            rules::GameLog log;
            const auto result = rules::playComputerGame(rng, table, &log);
            TeamScores running;
            for (int t = 0; t < log.trickCount; ++t) {
                ASSERT_EQ(endOfGameCheck(running), GameEnd::None) << "seed " << seed << ": a trick after the end";
                const auto& trick = log.tricks[static_cast<std::size_t>(t)];
                running.score(rules::teamOf(trick.winner), trick.mindis);
            }
            ASSERT_NE(endOfGameCheck(running), GameEnd::None) << "seed " << seed;
            ASSERT_EQ(running.tricks, result.scores.tricks) << "seed " << seed;
            ASSERT_EQ(running.mindis, result.scores.mindis) << "seed " << seed;
            ASSERT_LE(running.mindis[0] + running.mindis[1], 4) << "seed " << seed;
            ASSERT_EQ(result.outcome.winningTeam, winningTeam(running)) << "seed " << seed;
        }
}

// The clock's steps must not reach the game: if a shuffle or a computer player's choice depended
// on how time is cut up, the records of the two runs would part.
TEST(SimDeterminism, SkippingIdleTimeAndFixedFramesPlayTheSameGames)
{
    for (int mode : {GamePlayManager::CUT_MODE, GamePlayManager::HIDE_MODE}) {
        auto skipping = simulate(5, mode, 3);
        // Frames of 16 ms, about sixty a second.
        auto framed = simulate(5, mode, 3, 0.016);
        ASSERT_EQ(skipping.size(), 3u);
        ASSERT_EQ(framed.size(), 3u);
        for (std::size_t g = 0; g < skipping.size(); ++g)
            EXPECT_TRUE(skipping[g] == framed[g]) << "mode " << mode << " game " << g + 1;
    }
}

// The first comparison covers complete records, the last one just the deal, which is where a
// different seed must show first.
TEST(SimDeterminism, ASeedReplaysItsGamesAndAnotherSeedDealsOthers)
{
    auto first = simulate(9, GamePlayManager::HIDE_MODE, 2);
    auto again = simulate(9, GamePlayManager::HIDE_MODE, 2);
    auto other = simulate(10, GamePlayManager::HIDE_MODE, 2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first == again);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_NE(first[0].dealingOrder, other[0].dealingOrder);
}

TEST(SimDeterminism, TheFullCardArtPlaysTheSameGamesAsTheBareCards)
{
    // The mode is left at its default while the run compared with asks for cut mode, so the two
    // match as long as cut mode is that default.
    SimOptions o;
    o.games = 2;
    o.seed = 21;
    o.cardArt = true;
    TableSimulation sim(o);
    std::vector<GameRecord> records;
    ASSERT_TRUE(sim.run([&](int, const GameRecord& r) { records.push_back(r); }).ok());
    EXPECT_TRUE(records == simulate(21, GamePlayManager::CUT_MODE, 2));
}

// Plays the table and the rules core side by side and compares them after each game: the core
// refused no step, and both agree on scores, winner and number of tricks.
TEST(TableOverTheCore, EveryStepOfTheFullTableIsOneTheRulesCoreAccepts)
{
    for (int mode : {GamePlayManager::CUT_MODE, GamePlayManager::HIDE_MODE})
        for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
            SimOptions o;
            o.games = 60;
            o.seed = seed;
            o.gameMode = mode;
            TableSimulation sim(o);
            int games = 0;
            auto stats = sim.run([&](int index, const GameRecord& r) {
                // Read inside the callback, while the table still stands at the end of the game
                // being reported.
                GamePlayManager& table = *sim.table();
                SCOPED_TRACE("mode " + std::to_string(mode) + " seed " + std::to_string(seed) + " game " +
                             std::to_string(index));
                // A failed ASSERT leaves just this callback and skips the count at its end, so the
                // check for 60 games fails as well.
                ASSERT_TRUE(table.coreLive());
                EXPECT_EQ(table.coreRefusals(), 0);
                const rules::Table& core = table.core();
                EXPECT_TRUE(core.isOver());
                EXPECT_EQ(core.scores().tricks, r.scores.tricks);
                EXPECT_EQ(core.scores().mindis, r.scores.mindis);
                EXPECT_EQ(core.outcome().winningTeam, r.winningTeam);
                EXPECT_EQ(static_cast<int>(r.tricks.size()), core.scores().hands);
                ++games;
            });
            ASSERT_TRUE(stats.ok()) << stats.error();
            EXPECT_EQ(games, 60);
        }
}
