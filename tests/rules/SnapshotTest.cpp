// The snapshot: its card-code forms, a rebuilt table that equals the one it was taken from and
// plays on the same game at every point of a game, and the refusal of inconsistent snapshots.
#include "RulesTestSupport.h"

#include "rules/Snapshot.h"

#include <gtest/gtest.h>

using namespace mindi;
using namespace mindi::rules;
using namespace mindi::rules::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Checks that a table can be written to a snapshot and rebuilt without loss. A table is restored
// from two parts, the GamePlayState that makeSnapshot writes and the TableFacts that hold the
// rest, such as the trump, the scores and the player on turn. The tests fix the written forms,
// then rebuild at each step of whole games and compare both the table and its future, and last
// spoil a good pair in one way at a time and expect a refusal.
constexpr int GAMES = 15;
#else
constexpr int GAMES = 60;
#endif

// Plays the table on to its end as the simulator would, from the generator's position;
// answers every action taken.
std::vector<Action> playOn(Table t, std::mt19937 rng, bool newTurn)
{
    std::vector<Action> actions;
    while (!t.isOver()) {
        // Uses and updates the local generator and newTurn. All three parameters are copies, so
        // the caller's game stays where it was.
        const Action a = nextAction(t, rng, newTurn);
        EXPECT_TRUE(t.apply(a).ok());
        actions.push_back(a);
    }
    return actions;
}

} // namespace

TEST(Snapshot, WritesHandAndTrickCardsInTheirTwoForms)
{
    // The two forms differ by a space after the first comma: hand cards have none, trick cards
    // have one.
    EXPECT_EQ(snapshotHandCode(card("S10")), "10,s, 0");
    EXPECT_EQ(snapshotHandCode(card("H1")), "1,h, 0");
    EXPECT_EQ(snapshotHandCode(card("C13")), "13,c, 0");
    EXPECT_EQ(snapshotTrickCode(card("S10")), "10, s, 0");

    // Seat 2 led, so H4 and H7 lie with seats 2 and 3 and seat 0 is next to play.
    Table t = midGame(GameMode::Cut, {{{"C2", "S1"}, {"D13", "D3"}, {"H10"}, {"C5"}}}, 2, {"H4", "H7"}, 'N');
    GamePlayState s = makeSnapshot(t, GameState::GameOn);
    EXPECT_EQ(s.playerIds, (std::vector<int>{1, 2, 3, 4}));
    // The hands are written as one flat list in seat order, and these counts are what divides it:
    // the first two of the six cards belong to player 1, the next two to player 2, then one each.
    EXPECT_EQ(s.playerCardCount, (std::vector<int>{2, 2, 1, 1}));
    EXPECT_EQ(s.playerCards, (std::vector<std::string>{"2,c, 0", "1,s, 0", "13,d, 0", "3,d, 0", "10,h, 0", "5,c, 0"}));
    EXPECT_EQ(s.discardCards, (std::vector<std::string>{"4, h, 0", "7, h, 0"}));
    EXPECT_EQ(s.discardCardNames, (std::vector<std::string>{"H4", "H7"}));
    // Player ids and not seats: seats 2 and 3 are players 3 and 4 here.
    EXPECT_EQ(s.discardPlayerIds, (std::vector<int>{3, 4}));
    EXPECT_EQ(s.gameState, GameState::GameOn);
    EXPECT_EQ(s.hiddenCard, "");
    // With no card hidden the holder is 0, which is none of the ids 1 to 4.
    EXPECT_EQ(s.hiddenCardPlayer, 0);
    // Stays 0 although player 1 is on turn. The turn that a rebuild relies on is the one in
    // TableFacts.
    EXPECT_EQ(s.currentTurn, 0);
    EXPECT_EQ(s.turnTime, 0);

    // An empty trick leaves the trick's three lists out.
    Table empty = midGame(GameMode::Cut, {{{"C2"}, {"D13"}, {"H10"}, {"C5"}}}, 0, {}, 'N');
    GamePlayState e = makeSnapshot(empty, GameState::GameOn);
    EXPECT_TRUE(e.discardCards.empty() && e.discardCardNames.empty() && e.discardPlayerIds.empty());
}

TEST(Snapshot, CarriesTheHiddenCardAndItsHolder)
{
    std::mt19937 rng(7);
    TableRules rules;
    rules.mode = GameMode::Hide;
    // Ids that are no seat numbers, so writing a seat in place of an id would show.
    rules.playerIds = {11, 12, 13, 14};
    Table t = Table::deal(dealtCards(shuffleDeck(rng)), rules);
    // Read before hiding, because the card leaves the hand.
    CardId hidden = t.hand(t.firstSeat())[4];
    ASSERT_TRUE(t.apply(Action::hide(t.firstSeat(), hidden)).ok());
    GamePlayState s = makeSnapshot(t, GameState::GameOn);
    EXPECT_EQ(s.hiddenCard, snapshotHandCode(hidden));
    EXPECT_EQ(s.hiddenCardPlayer, 11 + t.firstSeat());
    EXPECT_EQ(s.playerIds, (std::vector<int>{11, 12, 13, 14}));
    // The hidden card is not counted in its holder's hand: 13 less 1.
    EXPECT_EQ(s.playerCardCount[static_cast<std::size_t>(t.firstSeat())], 12);
}

// At every point of many games: snapshot, rebuild, and the rebuilt table equals the original
// and plays on to the same end with the same actions.
TEST(Snapshot, RebuiltAtAnyPointPlaysOnTheSameGame)
{
    for (GameMode mode : {GameMode::Cut, GameMode::Hide})
        for (std::uint32_t seed = 1; seed <= GAMES; ++seed) {
            std::mt19937 rng(seed);
            TableRules rules;
            rules.mode = mode;
            // Out of order on purpose of the check: ids that do not rise with the seats reveal a
            // rebuild that sorts them or derives one from the other.
            rules.playerIds = {5, 9, 6, 8};
            Table t = Table::deal(dealtCards(shuffleDeck(rng)), rules);
            bool newTurn = true;
            int step = 0;
            // The end test stands in the middle of the loop, so the finished table is rebuilt and
            // compared as well before leaving.
            for (;;) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) +
                             (mode == GameMode::Hide ? " hide" : " cut"));
                auto rebuilt = rebuildTable(makeSnapshot(t, t.isOver() ? GameState::Results : GameState::GameOn),
                                            tableFacts(t));
                ASSERT_TRUE(rebuilt.ok()) << rebuilt.error();
                ASSERT_TRUE(*rebuilt == t);
                // Equal tables could still hide a difference that matters later, so both are
                // played out. Each call gets its own copy of the generator and of newTurn, which
                // leaves this game's draws untouched.
                EXPECT_EQ(playOn(*rebuilt, rng, newTurn), playOn(t, rng, newTurn));
                if (t.isOver())
                    break;
                // Only this line moves the real game, its generator and newTurn forward.
                ASSERT_TRUE(t.apply(nextAction(t, rng, newTurn)).ok());
                ++step;
            }
        }
}

TEST(Snapshot, RefusesAnInconsistentSnapshot)
{
    std::mt19937 rng(3);
    TableRules rules;
    rules.mode = GameMode::Hide;
    Table t = Table::deal(dealtCards(shuffleDeck(rng)), rules);
    const int first = t.firstSeat();
    ASSERT_TRUE(t.apply(Action::hide(first, t.hand(first)[0])).ok());
    // The position now has a hidden card and an open trick at once, which gives the cases below
    // both to spoil.
    ASSERT_TRUE(t.apply(computerPlay(t, first)).ok()); // the first card of the first trick
    const GamePlayState good = makeSnapshot(t, GameState::GameOn);
    const TableFacts facts = tableFacts(t);
    // The untouched pair must be accepted, otherwise the refusals below would prove nothing about
    // the spoilt detail.
    ASSERT_TRUE(rebuildTable(good, facts).ok());

    struct Case {
        const char* what;
        std::function<void(GamePlayState&, TableFacts&)> spoil;
    };
    const Case cases[] = {
        {"three players", [](GamePlayState& s, TableFacts&) { s.playerIds.pop_back(); }},
        {"another player's id", [](GamePlayState& s, TableFacts&) { s.playerIds[1] = 99; }},
        {"a count beyond the cards", [](GamePlayState& s, TableFacts&) { s.playerCardCount[0] += 1; }},
        {"a count below the cards", [](GamePlayState& s, TableFacts&) { s.playerCardCount[3] -= 1; }},
        {"an unreadable card", [](GamePlayState& s, TableFacts&) { s.playerCards[0] = "x,q, 0"; }},
        {"a joker", [](GamePlayState& s, TableFacts&) { s.playerCards[0] = "0,s, 0"; }},
        {"a card twice", [](GamePlayState& s, TableFacts&) { s.playerCards[1] = s.playerCards[0]; }},
        {"a second deck copy", [](GamePlayState& s, TableFacts&) { s.playerCards[0].back() = '1'; }},
        {"a trick card named otherwise", [](GamePlayState& s, TableFacts&) { s.discardCardNames[0] = "C7"; }},
        {"a trick card of an unknown player", [](GamePlayState& s, TableFacts&) { s.discardPlayerIds[0] = 42; }},
        {"a trick without its names", [](GamePlayState& s, TableFacts&) { s.discardCardNames.clear(); }},
        {"a hidden card of another player",
         [](GamePlayState& s, TableFacts&) { s.hiddenCardPlayer = s.hiddenCardPlayer % 4 + 1; }},
        {"a hidden card in cut mode", [](GamePlayState&, TableFacts& f) { f.rules.mode = GameMode::Cut; }},
        {"a hidden card with the trump known",
         [](GamePlayState&, TableFacts& f) {
             // A hidden card still lying face down and a trump already revealed contradict each
             // other, although each would be valid alone.
             f.trump = CardSymbols::Heart;
             f.trumpSource = TrumpSource::Revealed;
         }},
        {"the wrong player on turn", [](GamePlayState&, TableFacts& f) { f.currentTurn = f.currentTurn % 4 + 1; }},
        {"nobody on turn", [](GamePlayState&, TableFacts& f) { f.currentTurn = -1; }},
        {"scores that do not add up", [](GamePlayState&, TableFacts& f) { f.scores.tricks[0] = 1; }},
        {"scores of tricks the hands do not show",
         [](GamePlayState&, TableFacts& f) {
             // Here tricks and hands agree with each other, unlike in the case before. The
             // contradiction is with the cards: 50 in the hands, one hidden and one in the trick
             // make 52, so no trick can have been taken.
             f.scores.tricks[0] = 1;
             f.scores.hands = 1;
         }},
        {"mindis taken that are still in play", [](GamePlayState&, TableFacts& f) { f.scores.mindis[1] = 1; }},
        {"an unknown game mode", [](GamePlayState&, TableFacts& f) { f.rules.mode = static_cast<GameMode>(7); }},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, so that one case's damage does not cause the next one's
        // refusal.
        GamePlayState s = good;
        TableFacts f = facts;
        c.spoil(s, f);
        auto r = rebuildTable(s, f);
        EXPECT_FALSE(r.ok()) << c.what;
    }
}
