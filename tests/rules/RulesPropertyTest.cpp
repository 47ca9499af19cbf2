// Properties of the rules core over many seeded games: every action it accepts is legal by
// the rules of the game and every other one is refused with its reason and changes nothing;
// a game ends after thirteen tricks or as soon as the end rule decides it.
#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace mindi;
using namespace mindi::rules;
using namespace mindi::rules::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Plays seeded random games on the rules core and holds it against a second, independent statement
// of the rules. Before each step checkEveryAction puts the whole candidate list to both
// Table::check and Referee::judge and demands the same answer, then randomGames applies one legal
// action. The referee keeps one piece of state of its own, the revealer, so after() must see the
// result of each applied action before the next judgement. The last test runs the computer player
// instead and checks only that its choices are legal.
constexpr int GAMES = 30;
#else
constexpr int GAMES = 150;
#endif

// The rules as the game states them, from what a player at the table can see, with the
// seat that asked for the hidden card tracked by the test itself.
struct Referee {
    int revealer = -1; // the seat on turn when the hidden card came out, in this trick
    // Must equal the table's trumpDutyPassesOn, or the two sides judge the seat after the revealer
    // differently.
    bool dutyPassesOn = true;

    bool holdsSuit(const Table& t, int seat, CardSymbols s) const
    {
        for (CardId c : t.hand(seat))
            if (suitOf(c) == s)
                return true;
        return false;
    }

    // There is something to reveal only in hide mode, with the trump unknown and the card still
    // hidden. The seat must then ask for it when it cannot follow the led suit, or when it has no
    // other card left.
    bool mustReveal(const Table& t, int seat) const
    {
        if (t.mode() != GameMode::Hide || t.trump() != CardSymbols::None || t.hiddenCard() == NO_CARD_ID)
            return false;
        // The hider holds 12 cards after hiding, so by the thirteenth trick its hand is empty and
        // the hidden card is all it has. It must then reveal even when it leads, where there is no
        // led suit to compare with.
        if (t.hand(seat).empty())
            return true;
        return t.trickSize() > 0 && !holdsSuit(t, seat, suitOf(t.trickCard(0)));
    }

    // The order of the checks is part of what is tested: an action that breaks several rules must
    // be refused with the first reason in this order. A card not held, played out of turn, is
    // NotYourTurn and not CardNotHeld.
    RuleError judge(const Table& t, const Action& a) const
    {
        if (t.isOver())
            return RuleError::GameIsOver;
        const bool full = t.trickSize() == 4;
        // Judged before the seat, because a collect belongs to no seat.
        if (a.kind == ActionKind::CollectTrick)
            return full ? RuleError::None : RuleError::TrickNotComplete;
        // Has to come before the hand is read below, since the candidates include seats -1 and 4.
        if (a.seat < 0 || a.seat > 3)
            return RuleError::NoSuchSeat;
        // Works out the hiding phase from visible facts instead of asking the table for its phase,
        // so a wrong phase in the core shows as a difference.
        const bool hiding = t.mode() == GameMode::Hide && t.hiddenCard() == NO_CARD_ID &&
                            t.trump() == CardSymbols::None && t.scores().hands == 0 && t.trickSize() == 0 &&
                            t.hand(t.firstSeat()).size() == 13;
        bool held = false;
        for (CardId c : t.hand(a.seat))
            held = held || c == a.card;
        switch (a.kind) {
        case ActionKind::HideCard:
            if (t.mode() != GameMode::Hide)
                return RuleError::WrongPhase;
            // Comes before the turn check, so once the card is hidden a seat other than the first
            // gets this reason too.
            if (!hiding)
                return RuleError::HiddenCardAlreadyChosen;
            if (a.seat != t.firstSeat())
                return RuleError::NotYourTurn;
            if (a.card >= 52)
                return RuleError::NoSuchCard;
            return held ? RuleError::None : RuleError::CardNotHeld;
        case ActionKind::RevealHidden:
            if (full)
                return RuleError::TrickComplete;
            if (hiding)
                return RuleError::WrongPhase;
            if (a.seat != t.turn())
                return RuleError::NotYourTurn;
            return mustReveal(t, a.seat) ? RuleError::None : RuleError::NothingToReveal;
        case ActionKind::PlayCard: {
            if (full)
                return RuleError::TrickComplete;
            if (hiding)
                return RuleError::WrongPhase;
            if (a.seat != t.turn())
                return RuleError::NotYourTurn;
            if (a.card >= 52)
                return RuleError::NoSuchCard;
            if (!held)
                return RuleError::CardNotHeld;
            // Comes before the suit rules: a seat that cannot follow may not play anything until
            // the hidden card is out, whichever card it offers.
            if (mustReveal(t, a.seat))
                return RuleError::MustRevealHiddenCard;
            if (t.trickSize() == 0)
                return RuleError::None;
            const CardSymbols led = suitOf(t.trickCard(0));
            if (holdsSuit(t, a.seat, led))
                return suitOf(a.card) == led ? RuleError::None : RuleError::SuitNotFollowed;
            // Reached only by a seat that cannot follow suit. The modulo wraps the duty round the
            // table: with seat 3 as revealer the next bound seat is 0.
            const bool bound = t.mode() == GameMode::Hide && revealer >= 0 &&
                               (a.seat == revealer || (dutyPassesOn && a.seat == (revealer + 1) % 4));
            // A bound seat without a trump is free to throw any card.
            if (bound && holdsSuit(t, a.seat, t.trump()) && suitOf(a.card) != t.trump())
                return RuleError::TrumpNotPlayed;
            return RuleError::None;
        }
        case ActionKind::CollectTrick: break;
        }
        return RuleError::None;
    }

    // Follows the events of an applied action. A trump set by cutting leaves the revealer alone,
    // and the end of the trick clears it because the duty lasts for that trick only.
    void after(const Table&, const ApplyResult& r)
    {
        for (const Event& e : r.events()) {
            if (e.kind == EventKind::TrumpSet && e.source == TrumpSource::Revealed)
                revealer = e.seat;
            if (e.kind == EventKind::TrickWon)
                revealer = -1;
        }
    }
};

// Decided means thirteen tricks played, all four mindis with one team, a 3-1 split, or 2-2 with
// one team at seven tricks, a majority of thirteen. At 3-0 the game goes on, as the sum is still
// 3; at 2-2 with tricks 6-6 it goes on as well.
bool decided(const Scores& s)
{
    const int m1 = s.mindis[0], m2 = s.mindis[1], t1 = s.tricks[0], t2 = s.tricks[1];
    return s.hands == 13 || m1 == 4 || m2 == 4 || (m1 + m2 == 4 && (m1 >= 3 || m2 >= 3)) ||
           (m1 == 2 && m2 == 2 && (t1 >= 7 || t2 >= 7));
}

std::vector<Action> candidates()
{
    std::vector<Action> all;
    // One seat beyond each end of the valid range 0 to 3. With 53 cards to hide and to play, one
    // play without a card and one reveal, that is 108 actions a seat and 649 with the collect.
    for (int seat = -1; seat <= 4; ++seat) {
        // Card 52 is the first number past the deck.
        for (int c = 0; c <= 52; ++c) {
            all.push_back(Action::hide(seat, static_cast<CardId>(c)));
            all.push_back(Action::play(seat, static_cast<CardId>(c)));
        }
        all.push_back(Action::play(seat, NO_CARD_ID));
        all.push_back(Action::reveal(seat));
    }
    all.push_back(Action::collect());
    return all;
}

// How often each reason came up, so that a run that never meets a rule shows.
using ReasonCount = std::array<int, 16>;

void checkEveryAction(const Table& t, const Referee& ref, const std::vector<Action>& all, std::uint32_t seed,
                      ReasonCount& seen)
{
    for (const Action& a : all) {
        RuleError e = t.check(a);
        RuleError want = ref.judge(t, a);
        // Counts the core's own answer, using the enum value as the index, so the values must stay
        // below 16.
        ++seen[static_cast<std::size_t>(e)];
        ASSERT_EQ(e, want) << "seed " << seed << ": " << static_cast<int>(a.kind) << " seat " << int(a.seat) << " card "
                           << name(a.card) << ": core says " << ruleErrorName(e) << ", the rules "
                           << ruleErrorName(want);
        if (e == RuleError::None) {
            // A collect has no seat whose legal actions could list it.
            if (a.kind != ActionKind::CollectTrick) {
                ASSERT_TRUE(t.legalActions(a.seat).contains(a)) << "seed " << seed;
            }
            continue;
        }
        // Applied to a copy, so that the original remains for the comparison and for the next
        // candidate.
        Table copy = t;
        ApplyResult r = copy.apply(a);
        ASSERT_FALSE(r.ok()) << "seed " << seed;
        ASSERT_EQ(r.error(), e) << "seed " << seed;
        ASSERT_TRUE(r.events().empty()) << "seed " << seed;
        ASSERT_TRUE(copy == t) << "seed " << seed << ": a refused action changed the table";
    }
    // The other direction: what the table lists must also be accepted. With the check above, the
    // list and the accepted candidates agree both ways.
    for (int seat = 0; seat < 4; ++seat)
        for (const Action& a : t.legalActions(seat))
            ASSERT_EQ(t.check(a), RuleError::None) << "seed " << seed;
}

// Games where every seat picks at random among its legal actions, the computer's or not,
// so that plays the computer never makes are judged too.
void randomGames(GameMode mode, bool dutyPassesOn)
{
    const auto all = candidates();
    // Gathered over all seeds, as a single game need not meet each reason.
    ReasonCount seen{};
    for (std::uint32_t seed = 1; seed <= GAMES; ++seed) {
        // The same generator shuffles and picks the moves, so the seed in a failure message is
        // enough to replay the game.
        std::mt19937 rng(seed);
        TableRules rules;
        rules.mode = mode;
        rules.trumpDutyPassesOn = dutyPassesOn;
        Table t = Table::deal(dealtCards(shuffleDeck(rng)), rules);
        Referee ref;
        ref.dutyPassesOn = dutyPassesOn;
        int steps = 0;
        while (!t.isOver()) {
            // A whole game takes at most 67 actions: 52 plays, 13 collects, one hide and one
            // reveal. Reaching 200 means the table is stuck.
            ASSERT_LT(++steps, 200) << "seed " << seed << ": the game does not end";
            checkEveryAction(t, ref, all, seed, seen);
            // A failed ASSERT leaves only the helper it stands in, so the caller has to stop by
            // itself.
            if (::testing::Test::HasFatalFailure())
                return;
            Action a = Action::collect();
            if (!t.canCollect()) {
                Actions legal = t.legalActions(t.turn());
                ASSERT_FALSE(legal.empty()) << "seed " << seed << ": the seat on turn has nothing to do";
                a = legal[static_cast<int>(rng() % static_cast<unsigned>(legal.size()))];
                // The referee ignores this flag, so legality must come out the same for either
                // value.
                a.byComputer = rng() % 2 == 0;
            }
            // A copy taken before the action, needed to show that the game was still open when the
            // trick was collected.
            const Scores before = t.scores();
            ApplyResult r = t.apply(a);
            ASSERT_TRUE(r.ok()) << "seed " << seed;
            ref.after(t, r);
            if (a.kind == ActionKind::CollectTrick) {
                ASSERT_FALSE(decided(before)) << "seed " << seed << ": played on after the game was decided";
                ASSERT_EQ(t.isOver(), decided(t.scores())) << "seed " << seed;
            }
        }
        // Once more on the finished table, where each candidate must be refused with GameIsOver.
        checkEveryAction(t, ref, all, seed, seen);
        const Scores& s = t.scores();
        EXPECT_LE(s.hands, 13) << "seed " << seed;
        EXPECT_EQ(s.tricks[0] + s.tricks[1], s.hands) << "seed " << seed;
        EXPECT_TRUE(decided(s)) << "seed " << seed;
        const int m1 = s.mindis[0], m2 = s.mindis[1];
        // Mindis decide first and tricks break a tie, so 2-2 with tricks 6-7 goes to team 2.
        // Tricks cannot be level as well, since a tied game ends only at seven tricks for one team
        // or at thirteen in all.
        const int winner = m1 > m2 || (m1 == m2 && s.tricks[0] > s.tricks[1]) ? 1 : 2;
        EXPECT_EQ(t.outcome().winningTeam, winner) << "seed " << seed;
        // The thirteenth trick gives this end even if the mindis would have decided the game at
        // the same moment.
        if (s.hands == 13)
            EXPECT_EQ(t.outcome().end, GameEnd::AfterThirteen) << "seed " << seed;
        else
            EXPECT_NE(t.outcome().end, GameEnd::AfterThirteen) << "seed " << seed;
    }
    for (RuleError e :
         {RuleError::None, RuleError::GameIsOver, RuleError::WrongPhase, RuleError::NoSuchSeat, RuleError::NotYourTurn,
          RuleError::NoSuchCard, RuleError::CardNotHeld, RuleError::SuitNotFollowed, RuleError::NothingToReveal,
          RuleError::TrickNotComplete, RuleError::TrickComplete}) {
        EXPECT_GT(seen[static_cast<std::size_t>(e)], 0) << ruleErrorName(e);
    }
    // The referee gives these three reasons in hide mode only, so a cut game could never meet
    // them.
    if (mode == GameMode::Hide) {
        for (RuleError e :
             {RuleError::TrumpNotPlayed, RuleError::MustRevealHiddenCard, RuleError::HiddenCardAlreadyChosen}) {
            EXPECT_GT(seen[static_cast<std::size_t>(e)], 0) << ruleErrorName(e);
        }
    }
}

} // namespace

// The duty flag makes no difference here, as the referee binds nobody to a trump in cut mode.
TEST(RulesProperty, CutModeAcceptsExactlyTheLegalActions) { randomGames(GameMode::Cut, true); }
TEST(RulesProperty, HideModeAcceptsExactlyTheLegalActions) { randomGames(GameMode::Hide, true); }
TEST(RulesProperty, HideModeWithTheDutyOnTheRevealerOnly) { randomGames(GameMode::Hide, false); }

// The computer player's every choice is a legal action, in either mode, and its games end.
TEST(RulesProperty, TheComputerPlaysOnlyLegalActions)
{
    for (GameMode mode : {GameMode::Cut, GameMode::Hide})
        for (std::uint32_t seed = 1; seed <= GAMES * 5; ++seed) {
            std::mt19937 rng(seed);
            TableRules rules;
            rules.mode = mode;
            int steps = 0;
            playGame(rng, rules, [&](const Table& t, const Action& a) {
                ++steps;
                // playGame calls the hook once more after the end with a placeholder collect,
                // which a finished table would refuse.
                if (!t.isOver()) {
                    ASSERT_EQ(t.check(a), RuleError::None) << "seed " << seed << " step " << steps;
                }
            });
            ASSERT_LT(steps, 200) << "seed " << seed;
        }
}
