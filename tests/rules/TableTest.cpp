// The table value on set positions: the deal and the first player, the trick rule, the trump
// in both modes, the end rule, the reasons for refusals, the hand orders, the computer
// player's choices and the draws.
#include "RulesTestSupport.h"

#include "cards/Deck.h"

#include <gtest/gtest.h>

using namespace mindi;
using namespace mindi::rules;
using namespace mindi::rules::test;

namespace {

// Checks the table value on chosen positions, where the expected result can be worked out by hand.
// Positions come from a seeded deal, from midGame or from Table::Parts filled in directly; the
// tests then apply actions and read the events, the scores and the hands. The computer player is
// asked for its choice on small hands, and the draws are compared with a standard generator kept
// in step beside the one under test. dealWithPicks replaces only the four pick cards that open a
// deal and leaves the 52 dealt cards as shuffled.
DealtCards dealWithPicks(const std::array<std::string, 4>& picks, std::uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    DealtCards d = dealtCards(shuffleDeck(rng));
    for (std::size_t i = 0; i < 4; ++i)
        d[i] = card(picks[i]);
    return d;
}

std::vector<EventKind> kinds(const ApplyResult& r)
{
    std::vector<EventKind> out;
    for (const rules::Event& e : r.events())
        out.push_back(e.kind);
    return out;
}

} // namespace

TEST(RulesDeal, TheHighestPickCardLeadsAndTheEarliestSeatWinsATie)
{
    // Seats 0 and 2 both show a king, so the earlier seat leads.
    EXPECT_EQ(Table::deal(dealWithPicks({"S13", "D9", "H13", "C2"}), {}).firstSeat(), 0);
    EXPECT_EQ(Table::deal(dealWithPicks({"S13", "D9", "H1", "C2"}), {}).firstSeat(), 2); // the ace is high
    // The two nines tie at the top and seat 1 comes before seat 3.
    EXPECT_EQ(Table::deal(dealWithPicks({"S3", "D9", "H4", "C9"}), {}).firstSeat(), 1);
}

TEST(RulesDeal, DealsRoundRobinAndSortsAllButTheHidersHand)
{
    std::mt19937 rng(5);
    // One deal serves both modes, so a difference in the hands comes from the mode alone.
    const DealtCards d = dealtCards(shuffleDeck(rng));
    for (GameMode mode : {GameMode::Cut, GameMode::Hide}) {
        TableRules rules;
        rules.mode = mode;
        Table t = Table::deal(d, rules);
        EXPECT_EQ(t.phase(), mode == GameMode::Hide ? Phase::Hiding : Phase::Playing);
        EXPECT_EQ(t.turn(), t.firstSeat());
        for (int seat = 0; seat < 4; ++seat) {
            Hand dealt;
            // The first four entries are the pick cards. Seat 1 therefore gets entries 5, 9, 13
            // and so on up to 53, thirteen in all.
            for (int k = seat; k < 52; k += 4)
                dealt.append(d[static_cast<std::size_t>(4 + k)]);
            Hand sorted = dealt;
            sorted.sortBySuitOrder();
            // The first player in hide mode still has to choose a card to hide, and its hand stays
            // in dealt order.
            const bool keepsDealtOrder = mode == GameMode::Hide && seat == t.firstSeat();
            EXPECT_EQ(names(t.hand(seat)), names(keepsDealtOrder ? dealt : sorted)) << "seat " << seat;
        }
    }
}

TEST(RulesTrick, TheHighestTrumpElseTheHighestOfTheLedSuitWins)
{
    struct Case {
        std::vector<std::string> trick;
        char trump;
        int winner; // seat, the trick led by seat 0
        int mindis;
    };
    // In the first case the lone H2 beats the ace of spades because hearts are trump. In the
    // fourth there is no trump, so D1 off suit cannot win and C13 takes the trick with one ten. In
    // the third the off-suit H10 counts as a mindi for the winner as well.
    const Case cases[] = {
        {{"S9", "S13", "H2", "S1"}, 'H', 2, 0},   {{"D10", "H5", "H11", "D3"}, 'H', 2, 1},
        {{"S12", "S10", "H10", "S4"}, 'C', 0, 2}, {{"C7", "D1", "C13", "C10"}, 'N', 2, 1},
        {{"H8", "H13", "C2", "H10"}, 'H', 1, 1},  {{"S10", "H10", "D10", "C10"}, 'D', 2, 4},
    };
    for (const Case& c : cases) {
        Table t = midGame(GameMode::Cut, {{{"C3", "D3"}, {"C4", "D4"}, {"C5", "D5"}, {"C6", "D6"}}}, 0, c.trick,
                          c.trump);
        ASSERT_EQ(t.phase(), Phase::TrickComplete);
        ApplyResult r = t.apply(Action::collect());
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.events()[0].kind, EventKind::TrickWon);
        EXPECT_EQ(r.events()[0].seat, c.winner) << c.trick[0];
        EXPECT_EQ(r.events()[0].mindis, c.mindis) << c.trick[0];
        // The last case brings all four mindis to one team, which ends the game, so nobody is on
        // turn. The others leave it open.
        EXPECT_EQ(t.turn(), t.isOver() ? -1 : c.winner);
        // teamOf answers 1 or 2, while the scores are indexed from 0.
        EXPECT_EQ(t.scores().mindis[static_cast<std::size_t>(teamOf(c.winner) - 1)], c.mindis);
    }
}

TEST(RulesTrump, CutModeTakesTheFirstCardOffTheLedSuit)
{
    // Seat 1 cannot follow spades: its heart is the trump; leading never cuts.
    Table t = midGame(GameMode::Cut, {{{"S5", "C2"}, {"H13", "D4"}, {"S7", "H3"}, {"S8", "D2"}}}, 0, {});
    // A led card has no suit to miss, so the trump must still be unknown after it.
    ASSERT_TRUE(t.apply(Action::play(0, card("S5"))).ok());
    EXPECT_EQ(t.trump(), CardSymbols::None);
    ApplyResult r = t.apply(Action::play(1, card("H13")));
    ASSERT_TRUE(r.ok());
    // The order of the events matters to whoever replays them: the card, then the trump it sets,
    // then the next turn.
    EXPECT_EQ(kinds(r), (std::vector<EventKind>{EventKind::CardPlayed, EventKind::TrumpSet, EventKind::TurnChanged}));
    EXPECT_EQ(t.trump(), CardSymbols::Heart);
    EXPECT_EQ(t.trumpSource(), TrumpSource::Cut);
    EXPECT_EQ(t.trumpSetter(), 1);
    // Seat 2 follows suit although it holds a trump.
    EXPECT_EQ(t.check(Action::play(2, card("H3"))), RuleError::SuitNotFollowed);
}

TEST(RulesTrump, HideModeRevealsTheHiddenCardWhenASeatCannotFollow)
{
    std::mt19937 rng(11);
    TableRules rules;
    rules.mode = GameMode::Hide;
    rules.personSeat = -1;
    Table t = Table::deal(dealtCards(shuffleDeck(rng)), rules);
    const int hider = t.firstSeat();
    const CardId hidden = t.hand(hider)[3];
    // While the card is being chosen, even the seat on turn may not play.
    EXPECT_EQ(t.check(Action::play(hider, hidden)), RuleError::WrongPhase);
    EXPECT_EQ(t.check(Action::hide((hider + 1) % 4, t.hand((hider + 1) % 4)[0])), RuleError::NotYourTurn);
    ASSERT_TRUE(t.apply(Action::hide(hider, hidden)).ok());
    // The reason changes from a matter of turn to a matter of phase as soon as a card is hidden.
    EXPECT_EQ(t.check(Action::hide(hider, t.hand(hider)[0])), RuleError::HiddenCardAlreadyChosen);
    EXPECT_EQ(t.hiddenCard(), hidden);
    EXPECT_EQ(t.hider(), hider);
    // The hidden card is out of the hand, so it cannot be played until it is revealed.
    EXPECT_FALSE(t.hand(hider).contains(hidden));
    // Play on by the computer until somebody must ask for the card.
    while (!t.isOver() && t.trump() == CardSymbols::None) {
        if (t.canCollect()) {
            ASSERT_TRUE(t.apply(Action::collect()).ok());
            continue;
        }
        const int seat = t.turn();
        Action a = computerPlay(t, seat);
        if (a.kind == ActionKind::RevealHidden) {
            // An empty hand has no card to try, so card 0 stands in. That gives CardNotHeld,
            // because holding the card is checked before the duty to reveal.
            EXPECT_EQ(t.check(Action::play(seat, t.hand(seat).empty() ? 0 : t.hand(seat)[0])),
                      t.hand(seat).empty() ? RuleError::CardNotHeld : RuleError::MustRevealHiddenCard);
            // Taken before the reveal: it is both the old size and the index at which the returned
            // card must appear.
            const int before = t.hand(hider).size();
            ApplyResult r = t.apply(a);
            ASSERT_TRUE(r.ok());
            // No TurnChanged follows, since the seat that asked still has to play its card.
            EXPECT_EQ(kinds(r), (std::vector<EventKind>{EventKind::HiddenCardRevealed, EventKind::TrumpSet}));
            EXPECT_EQ(t.trump(), suitOf(hidden));
            EXPECT_EQ(t.trumpSource(), TrumpSource::Revealed);
            EXPECT_EQ(t.revealSeat(), seat);
            EXPECT_EQ(t.hiddenCard(), NO_CARD_ID);
            // Back at the end of the hider's hand.
            EXPECT_EQ(t.hand(hider).size(), before + 1);
            EXPECT_EQ(t.hand(hider)[before], hidden);
            EXPECT_EQ(t.check(Action::reveal(seat)), RuleError::NothingToReveal);
            // The normal way out. Running past the loop means that the game ended, or the trump
            // was set, without a reveal.
            return;
        }
        // A seat whose computer choice is an ordinary play has no right to ask for the card.
        EXPECT_EQ(t.check(Action::reveal(seat)), RuleError::NothingToReveal);
        ASSERT_TRUE(t.apply(a).ok());
    }
    FAIL() << "nobody had to ask for the hidden card";
}

TEST(RulesTrump, TheSeatThatAskedMustPlayATrumpAndOfflineSoMustTheNext)
{
    // Spades led by seat 0; the hidden card (a diamond) lies with seat 0; seats 1 and 2 hold
    // no spade.
    auto table = [](bool passesOn) {
        Table::Parts p;
        p.rules.mode = GameMode::Hide;
        p.rules.trumpDutyPassesOn = passesOn;
        p.hands = {hand({"C3"}), hand({"D4", "H5"}), hand({"D6", "C9"}), hand({"S2", "C4"})};
        p.trickSize = 1;
        p.trick[0] = card("S9");
        p.trickSeats[0] = 0;
        // Its suit becomes the trump, so D4 and D6 are the trumps that seats 1 and 2 may be bound
        // to play.
        p.hidden = card("D12");
        p.hider = 0;
        p.firstSeat = 0;
        p.turn = 1;
        p.scores.hands = 11;
        p.scores.tricks = {11, 0};
        p.scores.mindis = {4 - 0, 0}; // every ten already taken
        p.phase = Phase::Playing;
        return Table::fromParts(p);
    };
    for (bool passesOn : {true, false}) {
        Table t = table(passesOn);
        // Seat 1 cannot follow spades, so it has to ask before any card is accepted.
        EXPECT_EQ(t.check(Action::play(1, card("H5"))), RuleError::MustRevealHiddenCard);
        ASSERT_TRUE(t.apply(Action::reveal(1)).ok());
        EXPECT_EQ(t.trump(), CardSymbols::Diamond);
        // Revealing does not free the seat: it holds D4, so H5 is refused.
        EXPECT_EQ(t.check(Action::play(1, card("H5"))), RuleError::TrumpNotPlayed);
        ASSERT_TRUE(t.apply(Action::play(1, card("D4"))).ok());
        // The one point where the two settings differ. Seat 2 also lacks a spade and holds D6, so
        // C9 is refused only if the duty passes on.
        EXPECT_EQ(t.check(Action::play(2, card("C9"))), passesOn ? RuleError::TrumpNotPlayed : RuleError::None);
        ASSERT_TRUE(t.apply(Action::play(2, card("D6"))).ok());
        // Seat 3 has a spade and simply follows suit.
        ASSERT_TRUE(t.apply(Action::play(3, card("S2"))).ok());
        ASSERT_TRUE(t.apply(Action::collect()).ok());
        // The asking seat is forgotten with the trick, so the duty does not carry into the next
        // one.
        EXPECT_EQ(t.revealSeat(), -1);
    }
}

TEST(RulesEnd, TheGameEndsAsSoonAsItIsDecided)
{
    struct Case {
        Scores scores;
        GameEnd end;
        int winner;
    };
    // Each score lists the tricks by team, the mindis by team and the tricks played. The first row
    // has 3-1 in mindis after nine tricks, which settles it; the third is level at 2-2 and settled
    // by seven tricks. The last two rows show that thirteen tricks give AfterThirteen even with a
    // 2-2 split or all four mindis on one side.
    const Case cases[] = {
        {{{6, 3}, {3, 1}, 9}, GameEnd::ByMindis, 1},
        {{{2, 7}, {1, 3}, 9}, GameEnd::ByMindis, 2},
        {{{4, 7}, {2, 2}, 11}, GameEnd::ByTricks, 2},
        {{{7, 2}, {2, 2}, 9}, GameEnd::ByTricks, 1},
        {{{6, 6}, {2, 2}, 12}, GameEnd::None, 0},
        {{{5, 3}, {3, 0}, 8}, GameEnd::None, 0}, // the fourth ten still in a hand
        {{{5, 0}, {4, 0}, 5}, GameEnd::MindiCot, 1},
        {{{0, 6}, {0, 4}, 6}, GameEnd::MindiCot, 2},
        {{{6, 7}, {2, 2}, 13}, GameEnd::AfterThirteen, 2},
        {{{9, 4}, {4, 0}, 13}, GameEnd::AfterThirteen, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(endOfGameCheck(c.scores), c.end) << c.scores.hands;
        // An open game has no winner to compare, and the 0 in those rows is only a filler.
        if (c.end != GameEnd::None) {
            EXPECT_EQ(winningTeam(c.scores), c.winner) << c.scores.hands;
        }
    }
}

TEST(RulesErrors, RefusesWithTheReasonAndChangesNothing)
{
    // Seat 3 led a spade and seat 0 holds one, so S5 is its only legal card.
    Table t = midGame(GameMode::Cut, {{{"S5", "C2"}, {"S13", "D4"}, {"S7", "H3"}, {"S8", "D2"}}}, 3, {"S1"});
    // Seat 0 is on turn after seat 3 led.
    struct Case {
        Action action;
        RuleError error;
    };
    // Each action is meant to meet one particular reason. S13 is a good card for seat 1 but out of
    // turn, while seat 0 is on turn and does not hold it; C2 is held but leaves the led suit.
    const Case cases[] = {
        {Action::play(1, card("S13")), RuleError::NotYourTurn},
        {Action::play(0, card("S13")), RuleError::CardNotHeld},
        {Action::play(0, card("C2")), RuleError::SuitNotFollowed},
        {Action::play(0, 60), RuleError::NoSuchCard},
        {Action::play(7, card("S5")), RuleError::NoSuchSeat},
        {Action::hide(0, card("S5")), RuleError::WrongPhase},
        {Action::reveal(0), RuleError::NothingToReveal},
        {Action::collect(), RuleError::TrickNotComplete},
    };
    for (const Case& c : cases) {
        // Each case starts from the same position, and the original serves for the comparison.
        Table copy = t;
        ApplyResult r = copy.apply(c.action);
        EXPECT_EQ(r.error(), c.error) << ruleErrorName(c.error);
        EXPECT_TRUE(copy == t) << ruleErrorName(c.error);
    }
    ASSERT_TRUE(t.apply(Action::play(0, card("S5"))).ok());
    ASSERT_TRUE(t.apply(Action::play(1, card("S13"))).ok());
    ASSERT_TRUE(t.apply(Action::play(2, card("S7"))).ok());
    // With four cards down the full trick is the reason given, ahead of any question of turn or of
    // cards held.
    EXPECT_EQ(t.check(Action::play(3, card("S8"))), RuleError::TrickComplete);
    ApplyResult r = t.apply(Action::collect());
    ASSERT_TRUE(r.ok());
    // No mindi was in the trick, so the game stays open and the winner is given the turn.
    EXPECT_EQ(kinds(r), (std::vector<EventKind>{EventKind::TrickWon, EventKind::TurnChanged}));
}

TEST(RulesHandOrder, ThePersonsOwnPlayKeepsSuitsByFirstOccurrence)
{
    // The person's hand in the order it was arranged after hiding: hearts first.
    auto start = [] {
        Table::Parts p;
        // Diamonds stand in falling order, so the test shows sorting within a suit as well as the
        // order of the suits.
        p.hands = {hand({"H9", "C2", "C10", "S1", "D13", "D4"}), hand({"S2"}), hand({"S3"}), hand({"S4"})};
        p.turn = 0;
        p.scores.hands = 12;
        p.scores.tricks = {12, 0};
        p.phase = Phase::Playing;
        return p;
    };
    Table tapped = Table::fromParts(start());
    ASSERT_TRUE(tapped.apply(Action::play(0, card("S1"))).ok());
    // Suits keep the order of their first card, hearts then clubs then diamonds, and each is
    // sorted upwards: D13, D4 becomes D4, D13.
    EXPECT_EQ(names(tapped.hand(0)), (std::vector<std::string>{"H9", "C2", "C10", "D4", "D13"}));
    Table timedOut = Table::fromParts(start());
    // The same card with the flag set, so the person did not choose it.
    ASSERT_TRUE(timedOut.apply(Action::play(0, card("S1"), true)).ok());
    // Now the fixed suit order applies: clubs and diamonds come before the hearts that stood
    // first.
    EXPECT_EQ(names(timedOut.hand(0)), (std::vector<std::string>{"C2", "C10", "D4", "D13", "H9"}));
}

TEST(RulesComputer, ChoosesAsTheComputerPlayerDoes)
{
    struct Case {
        const char* what;
        std::vector<std::string> hand;
        std::vector<std::string> trick; // led by seat (4 - size) % 4, seat 0 to play
        char trump;
        std::string expected; // "reveal" for asking for the hidden card
        GameMode mode = GameMode::Cut;
    };
    // Leading, the highest non-trump goes out if it is above a ten, else the lowest non-trump: C3,
    // D10, S12 gives S12, but C3, D10, S9 gives C3. Following, the lowest of the suit is played,
    // except to take a ten on the table with a card above it, or to drop a ten as fourth player on
    // three low cards. With no card of the suit and no trump yet, the suit that first appears last
    // in the hand is cut with its lowest: H8, D5, D2 gives D2.
    const Case cases[] = {
        {"lead a court card, trump unknown", {"C3", "D10", "S12"}, {}, 'N', "S12"},
        {"never lead a ten as the high card", {"C3", "D10", "S9"}, {}, 'N', "C3"},
        {"a ten atop the non-trumps", {"D2", "S4", "S10", "H1"}, {}, 'H', "D2"},
        {"only trumps: the lowest", {"H3", "H13"}, {}, 'H', "H3"},
        {"equal lowest ranks: the first in hand order", {"D2", "S2", "H9"}, {}, 'N', "D2"},
        {"take a mindi on the table", {"D7", "D1"}, {"D5", "C10"}, 'N', "D1"},
        {"no mindi on the table: the lowest of the suit", {"D7", "D1"}, {"D5", "C9"}, 'N', "D7"},
        {"fourth on three low cards: the ten", {"S10", "S13"}, {"S9", "S4", "H2"}, 'H', "S10"},
        {"cut with the lowest of the suit that occurs last", {"D5", "D11", "H2", "H8"}, {"C9"}, 'N', "H2"},
        {"cannot follow, trump known: the lowest trump", {"D5", "H8", "H3"}, {"C9"}, 'H', "H3"},
        {"cannot follow, no trump: the lowest card", {"D5", "S3", "S8"}, {"C9"}, 'H', "S3"},
        {"hide mode, trump hidden, cannot follow: ask", {"D5", "H3"}, {"C9"}, 'N', "reveal", GameMode::Hide},
        {"only trumps, the lowest above ten", {"H13", "H12"}, {}, 'H', "H12"},
        {"the high non-trump leads when above ten", {"H2", "C12", "D4"}, {}, 'H', "C12"},
        {"an ace is the highest card", {"D13", "S1", "C5"}, {}, 'N', "S1"},
        {"equal highest ranks: the first in hand order", {"C2", "D2", "S13", "H13"}, {}, 'N', "S13"},
        {"mindi on the table, nothing above ten: the lowest", {"D9", "D3"}, {"D10"}, 'N', "D3"},
        {"second to play, no ten on the table: the lowest, the ten kept", {"S10", "S3", "S13"}, {"S9"}, 'N', "S3"},
        {"fourth with a court card among the three keeps the ten", {"S10", "S2"}, {"S9", "S12", "H2"}, 'N', "S2"},
        {"cut: suits grouped by first occurrence, not by suit value", {"H8", "D5", "D2"}, {"C9"}, 'N', "D2"},
        {"cut with two suits", {"C4", "S9", "S3"}, {"D9"}, 'N', "S3"},
        {"cut with a single card", {"C7"}, {"D9"}, 'N', "C7"},
        {"cannot follow, trump known, several trumps: the lowest", {"C12", "D9", "D3", "S2"}, {"H9"}, 'D', "D3"},
        {"cannot follow, no trump in hand: the lowest card", {"C12", "S4", "H3"}, {"D9"}, 'D', "H3"},
        {"hide mode, trump known, cannot follow: the lowest trump",
         {"D5", "H8", "H3"},
         {"C9"},
         'H',
         "H3",
         GameMode::Hide},
    };
    for (const Case& c : cases) {
        Table::Parts p;
        p.rules.mode = c.mode;
        // Only seat 0 gets cards. The other hands stay empty, as the expected choices rest on this
        // hand, the trick and the trump.
        p.hands[0] = hand(c.hand);
        const int n = static_cast<int>(c.trick.size());
        for (int i = 0; i < n; ++i) {
            p.trick[static_cast<std::size_t>(i)] = card(c.trick[static_cast<std::size_t>(i)]);
            // Places the trick so that seat 0 comes next: two cards lie with seats 2 and 3, three
            // with seats 1, 2 and 3.
            p.trickSeats[static_cast<std::size_t>(i)] = (4 - n + i) % 4;
        }
        p.trickSize = n;
        p.trump = suitNamed(c.trump);
        // The source has to fit the mode: a trump is cut in one and revealed in the other.
        p.trumpSource = p.trump == CardSymbols::None ? TrumpSource::Unknown
                        : c.mode == GameMode::Cut    ? TrumpSource::Cut
                                                     : TrumpSource::Revealed;
        // Without a hidden card there would be nothing to ask for. It lies with seat 1, so the
        // choosing seat is not the hider.
        if (c.mode == GameMode::Hide && p.trump == CardSymbols::None) {
            p.hidden = card("S12");
            p.hider = 1;
        }
        p.turn = 0;
        p.phase = Phase::Playing;
        Table t = Table::fromParts(p);
        Action a = computerPlay(t, 0);
        // A reveal names no card, so the word takes its place in the comparison.
        EXPECT_EQ(a.kind == ActionKind::RevealHidden ? "reveal" : name(a.card), c.expected) << c.what;
        // Plays must carry the computer's mark; a reveal is accepted without it.
        EXPECT_TRUE(a.byComputer || a.kind == ActionKind::RevealHidden) << c.what;
    }
}

TEST(RulesDraws, DrawAsTheTablesDeckAndHiddenCardDo)
{
    // The last seed lies above the signed 32-bit range, so a seed passed through a signed type
    // would show.
    for (std::uint32_t seed : {1u, 2u, 99u, 4000000000u}) {
        // Two generators with equal seeds. The code under test draws from a and the reference from
        // b, and each comparison below relies on the two staying in step.
        std::mt19937 a(seed), b(seed);
        DealOrder order = shuffleDeck(a);
        std::vector<int> expected = shuffleIndices(52, b);
        ASSERT_EQ(expected.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], expected[i]) << "seed " << seed << " entry " << i;
        // Equal next outputs show that both shuffles used up the same number of draws. It costs
        // each side one draw, so they remain in step.
        EXPECT_EQ(a(), b()) << "the same number of draws";

        // The hidden card: a fresh generator seeded by one draw of the table's.
        std::mt19937 fresh(static_cast<std::uint32_t>(b()));
        // This must take exactly one draw from a, matching the one that b gave for the seed.
        EXPECT_EQ(drawHiddenCardIndex(a, 13), uniformInt(fresh, 0, 13));
        EXPECT_EQ(drawThinkDelay(a, OFFLINE_TABLE), 1);
        // The delay is 1 here, yet it still uses up a draw. Skipping one on b makes up for it, and
        // the next line confirms the count.
        b();
        EXPECT_EQ(a(), b());
    }
    // The cards of an order are the deck list's codes at those positions.
    std::vector<std::string> codes = freshDeckCodes();
    std::mt19937 rng(8);
    DealOrder order = shuffleDeck(rng);
    DealtCards dealt = dealtCards(order);
    for (std::size_t j = 0; j < order.size(); ++j) {
        // Entry j of the deal is the code found at position order[j] of the fresh deck.
        auto v = parseCardCode(codes[order[j]]);
        ASSERT_TRUE(v.ok());
        EXPECT_EQ(idOf(*v), dealt[j]);
    }
}

TEST(RulesDraws, TheFirstOutputOfAFreshGeneratorWithoutBuildingIt)
{
    std::mt19937 seeds(12345);
    for (int i = 0; i < 2000; ++i) {
        // Seeds 0, 1 and 2 are tried outright, then arbitrary ones from a fixed generator, so a
        // failure can be repeated.
        std::uint32_t seed = i < 3 ? static_cast<std::uint32_t>(i) : static_cast<std::uint32_t>(seeds());
        std::mt19937 fresh(seed);
        ASSERT_EQ(firstMt19937Output(seed), fresh()) << "seed " << seed;
    }
}

TEST(RulesDraws, ReadsADealFromOutsideAndRefusesABadOne)
{
    std::mt19937 rng(21);
    DealOrder order = shuffleDeck(rng);
    std::vector<int> positions(order.begin(), order.end());
    auto dealt = readDealOrder(positions);
    ASSERT_TRUE(dealt.ok()) << dealt.error();
    // Reading the positions must give the same cards as the direct conversion of the order.
    EXPECT_EQ(*dealt, dealtCards(order));

    // The table deck's own list after the shuffle reads the same.
    std::vector<std::string> fresh = freshDeckCodes(), list;
    // Turns the positions back into card codes, the other form in which a deal can arrive.
    for (int p : positions)
        list.push_back(fresh[static_cast<std::size_t>(p)]);
    auto fromList = readDeckList(list);
    ASSERT_TRUE(fromList.ok()) << fromList.error();
    EXPECT_EQ(*fromList, *dealt);

    // Applies one change to a copy of the good positions and answers whether the deal is still
    // accepted, so the cases do not add up.
    auto spoilt = [&](auto change) {
        std::vector<int> p = positions;
        change(p);
        return readDealOrder(p).ok();
    };
    EXPECT_FALSE(spoilt([](std::vector<int>& p) { p.pop_back(); }));
    // Valid positions run from 0 to 51; this line and the next step just outside both ends.
    EXPECT_FALSE(spoilt([](std::vector<int>& p) { p[10] = 52; }));
    EXPECT_FALSE(spoilt([](std::vector<int>& p) { p[10] = -1; }));
    EXPECT_FALSE(spoilt([](std::vector<int>& p) { p[1] = p[0]; }));   // a pick card twice
    EXPECT_FALSE(spoilt([](std::vector<int>& p) { p[40] = p[41]; })); // a card twice in the deal
    // Position 7 now has a suit letter that cannot be read, and one such code is enough to refuse
    // the list.
    list[7] = "1,x, 0";
    EXPECT_FALSE(readDeckList(list).ok());
    EXPECT_EQ(cardIdFromName("H10"), cardId(CardSymbols::Heart, FaceCards::Ten));
    EXPECT_EQ(cardIdFromName("S1"), cardId(CardSymbols::Spade, FaceCards::Ace));
    EXPECT_FALSE(cardIdFromName("X3").has_value());
    EXPECT_FALSE(cardIdFromName("N0").has_value());
}

TEST(RulesDraws, TheFastGeneratorDrawsWhatTheStandardOneDraws)
{
    // Both ends of the 32-bit range are among the seeds, and 5489 is the default seed of the
    // standard generator.
    for (std::uint32_t seed : {0u, 1u, 5489u, 7919u, 0xFFFFFFFFu}) {
        std::mt19937 standard(seed);
        Mt19937 fast(seed);
        // The generator works on a state of 624 words, so 5000 draws renew it several times and
        // test the renewal as well as the first block.
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(fast(), standard()) << "seed " << seed << " draw " << i;
    }
    // A whole game drawn from either is the same game.
    std::mt19937 a(77);
    Mt19937 b(77);
    SimTable table;
    // Hide mode brings the draw for the hidden card into the game as well.
    table.rules.mode = GameMode::Hide;
    // The generators run on from game to game, so one draw too many or too few in a game would
    // also upset those after it.
    for (int g = 0; g < 20; ++g) {
        GameLog la, lb;
        playComputerGame(a, table, &la);
        playComputerGame(b, table, &lb);
        ASSERT_EQ(la, lb) << "game " << g;
    }
}
