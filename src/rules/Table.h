// The Mindi table as one value: the phase, the four hands, the pick cards and the first
// player, the current trick with its players, the trump and how it was set, the hidden card
// and its holder, tricks and mindis per team, whose turn it is and the outcome. Every table
// (the offline scene, an online master, the simulator, a bot) drives one of these: it asks
// for the legal actions of a seat and applies actions, each of which either changes the table
// and answers the events it caused, or changes nothing and answers why it was refused.
//
// The value holds no pointers and allocates nothing: copying it is the snapshot of a game in
// memory, and two tables compare equal exactly when they would play on identically.
//
// Seats are the indices 0..3 of the table's player list, which is the order of play; seats
// 0 and 2 are team 1, seats 1 and 3 team 2. The table draws nothing itself: the shuffle, the
// computer players' think delays and the hidden card are drawn by whoever drives it, in the
// order Draws.h sets down; the computer's choice is Computer.h, the snapshot Snapshot.h.
//
// How a game goes:
//   Table::deal(order, rules)       the pick cards decide the first player; thirteen cards each
//   Hiding       (hide mode only)   the first player hides one card: HideCard
//   Playing                         the seat on turn plays (PlayCard); in hide mode a seat that
//                                   cannot follow while the trump is hidden first asks for the
//                                   hidden card (RevealHidden), whose suit becomes the trump
//   TrickComplete                   four cards lie: CollectTrick scores the trick for the
//                                   winner's team and, unless the game is decided, the winner
//                                   leads the next
//   GameOver                        outcome() tells the end, the winner and the scores
//
// Hand order. The computer player takes the first of two equal cards in hand order, so the
// core keeps every hand in the order the table does:
//   - after the deal every hand is in suit order (Club, Diamond, Spade, Heart, each from the
//     two up), except in hide mode the first player's, which stays in the order dealt;
//   - the hider's hand keeps its order when the card is hidden; the person's seat (rules.
//     personSeat) is then arranged by first occurrence;
//   - after a play the seat's hand goes back to suit order; the person's own play (PlayCard
//     with byComputer false) arranges the person's hand by first occurrence instead;
//   - a revealed hidden card goes back to the end of the hider's hand; the person's hand is
//     then arranged by first occurrence.
#pragma once

#include "rules/Cards.h"

#include <array>
#include <cassert>
#include <cstdint>

namespace mindi::rules {

enum class GameMode : std::int32_t {
    Cut = 101,  // the first card played off the led suit fixes the trump
    Hide = 201, // the first player hides a card; its suit is the trump once revealed
};

// The table's state machine value (the snapshot carries it); same numbers as the table's.
enum class GameState : std::int32_t {
    NotYet = 0,
    TableReady = 1,
    TeamsPicked = 2,
    DealerDecided = 3,
    TrumpPicked = 4,
    Dealing = 5,
    GameOn = 6,
    Results = 7,
};

enum class Phase : std::uint8_t {
    Hiding,        // hide mode: the first player has still to hide a card
    Playing,       // the seat on turn plays
    TrickComplete, // four cards lie; nobody is on turn until the trick is collected
    GameOver,
};

enum class TrumpSource : std::uint8_t {
    Unknown,  // no trump yet
    Cut,      // the first card off the led suit
    Revealed, // the hidden card
};

// Which end-of-game check ended the game, in the order they are tried before every turn.
enum class GameEnd : std::uint8_t {
    None,          // the game goes on
    AfterThirteen, // all thirteen tricks played
    MindiCot,      // a team holds all four mindis
    ByMindis,      // all four taken, three for one team
    ByTricks,      // two and two, and a team has seven tricks
};
const char* gameEndName(GameEnd e);

inline constexpr int NUM_TRICKS = 13;
inline constexpr int NUM_MINDIS = 4;
inline constexpr int TRICKS_THRESHOLD = 7;

struct Scores {
    std::array<int, 2> tricks{0, 0}; // team 1, team 2
    std::array<int, 2> mindis{0, 0};
    int hands = 0; // tricks resolved

    // One resolved trick for team 1 or 2.
    void score(int teamId, int mindiCount)
    {
        ++hands;
        tricks[teamId - 1] += 1;
        mindis[teamId - 1] += mindiCount;
    }
    bool allMindisTaken() const { return mindis[0] + mindis[1] == NUM_MINDIS; }
    bool operator==(const Scores&) const = default;
};

// The end-of-game checks on a score, in order (thirteen tricks, mindi cot, three mindis,
// seven tricks on two and two).
GameEnd endOfGameCheck(const Scores& s);
// Team 1 when it holds more mindis, or as many and more tricks; otherwise team 2.
int winningTeam(const Scores& s);
constexpr int teamOf(int seat) { return seat % 2 == 0 ? 1 : 2; }

struct Outcome {
    GameEnd end = GameEnd::None;
    int winningTeam = 0; // 1 or 2 once the game is over
    bool operator==(const Outcome&) const = default;
};

struct TableRules {
    GameMode mode = GameMode::Cut;
    // The seat whose hand a person holds on this device (offline the local player, seat 0);
    // -1 when none does (a relay, a bot watching). Only the hand order depends on it.
    int personSeat = 0;
    // Hide mode: when the hidden card is revealed, the seat that asked must play a trump if it
    // holds one. Offline the next seat of the same trick is bound too (the table keeps the
    // reveal's mark until a computer player's turn clears it); online it is not.
    bool trumpDutyPassesOn = true;
    // Ids of the players in list order (offline 1..4); the snapshot speaks in ids.
    std::array<int, 4> playerIds{1, 2, 3, 4};
    bool operator==(const TableRules&) const = default;
};

enum class ActionKind : std::uint8_t {
    HideCard,     // hide mode, the first player, before the first trick
    RevealHidden, // hide mode, the seat on turn cannot follow and the trump is still hidden
    PlayCard,
    CollectTrick, // any seat (the authority): scores a complete trick
};

struct Action {
    ActionKind kind = ActionKind::PlayCard;
    std::int8_t seat = -1;
    CardId card = NO_CARD_ID;
    // The computer chose this play (a computer player, or the person's turn ran out). Only
    // the order of the person's hand depends on it.
    bool byComputer = false;

    static constexpr Action hide(int seat, CardId card)
    {
        return {ActionKind::HideCard, static_cast<std::int8_t>(seat), card, false};
    }
    static constexpr Action reveal(int seat)
    {
        return {ActionKind::RevealHidden, static_cast<std::int8_t>(seat), NO_CARD_ID, false};
    }
    static constexpr Action play(int seat, CardId card, bool byComputer = false)
    {
        return {ActionKind::PlayCard, static_cast<std::int8_t>(seat), card, byComputer};
    }
    static constexpr Action collect() { return {ActionKind::CollectTrick, -1, NO_CARD_ID, false}; }
    bool operator==(const Action&) const = default;
};

enum class RuleError : std::uint8_t {
    None,
    GameIsOver,              // the game has ended
    WrongPhase,              // e.g. hiding in cut mode, playing before the card is hidden
    NoSuchSeat,              // seat outside 0..3
    NotYourTurn,             // another seat is on turn
    NoSuchCard,              // not a card of the deck
    CardNotHeld,             // the seat does not hold the card
    SuitNotFollowed,         // the seat holds the led suit and played another
    TrumpNotPlayed,          // the hidden card was just revealed and the seat holds a trump
    MustRevealHiddenCard,    // the seat cannot follow and the trump is still hidden
    NothingToReveal,         // no hidden card to reveal, or the seat may play as it is
    HiddenCardAlreadyChosen, // the first player has hidden its card already
    TrickNotComplete,        // collecting a trick of fewer than four cards
    TrickComplete,           // playing while four cards lie uncollected
};
const char* ruleErrorName(RuleError e);

enum class EventKind : std::uint8_t {
    CardHidden,         // seat, card
    HiddenCardRevealed, // seat: the hider; card; suit: the trump
    TrumpSet,           // seat: who set it; suit; source
    CardPlayed,         // seat, card
    TrickCompleted,     // the fourth card lies
    TrickWon,           // seat: the winner; mindis: the trick's tens
    TurnChanged,        // seat: now on turn
    GameEnded,          // end and winning team in outcome()
};

struct Event {
    EventKind kind = EventKind::TurnChanged;
    std::int8_t seat = -1;
    CardId card = NO_CARD_ID;
    CardSymbols suit = CardSymbols::None;
    TrumpSource source = TrumpSource::Unknown;
    std::int8_t mindis = 0;
    bool operator==(const Event&) const = default;
};

// A short list of fixed capacity, for events and legal actions.
template <typename T, int N>
class FixedList {
public:
    int size() const { return mCount; }
    bool empty() const { return mCount == 0; }
    const T& operator[](int i) const { return mItems[static_cast<std::size_t>(i)]; }
    const T* begin() const { return mItems.data(); }
    const T* end() const { return mItems.data() + mCount; }
    void push(const T& v)
    {
        assert(mCount < N);
        mItems[static_cast<std::size_t>(mCount++)] = v;
    }
    bool contains(const T& v) const
    {
        for (const T& x : *this)
            if (x == v)
                return true;
        return false;
    }

private:
    std::array<T, N> mItems{};
    int mCount = 0;
};

using Events = FixedList<Event, 6>;
using Actions = FixedList<Action, HAND_SIZE>;

// What apply() answers: the events, or the reason the action was refused.
class [[nodiscard]] ApplyResult {
public:
    ApplyResult() = default;
    explicit ApplyResult(RuleError e) : mError(e) {}
    bool ok() const { return mError == RuleError::None; }
    explicit operator bool() const { return ok(); }
    RuleError error() const { return mError; }
    const Events& events() const { return mEvents; }
    Events& events() { return mEvents; }

private:
    Events mEvents;
    RuleError mError = RuleError::None;
};

// The 56 cards of one game in the order they come off the deck: four pick cards (seats 0..3
// in order), then the 52 of the deal, seat k % 4 receiving the k-th.
using DealtCards = std::array<CardId, 56>;

class Table {
public:
    // The game that the deck order gives: the pick cards decide the first player (the highest
    // rank; among equal faces the earliest seat), the deal fills the hands. Fails (asserts) on
    // an order whose last 52 are not the deck once each; check outside input with
    // isValidDeal() first.
    static Table deal(const DealtCards& cards, const TableRules& rules);
    static bool isValidDeal(const DealtCards& cards);

    // --- what the table holds ------------------------------------------------------------
    const TableRules& rules() const { return mRules; }
    GameMode mode() const { return mRules.mode; }
    Phase phase() const { return mPhase; }
    bool isOver() const { return mPhase == Phase::GameOver; }
    const Hand& hand(int seat) const
    {
        assert(seat >= 0 && seat < NUM_SEATS);
        return mHands[static_cast<std::size_t>(seat)];
    }
    CardId pickCard(int seat) const
    {
        assert(seat >= 0 && seat < NUM_SEATS);
        return mPicks[static_cast<std::size_t>(seat)];
    }
    int firstSeat() const { return mFirstSeat; }
    // The seat on turn; -1 while a complete trick waits and when the game is over.
    int turn() const { return mTurn; }
    // The current trick in playing order.
    int trickSize() const { return mTrickSize; }
    CardId trickCard(int i) const
    {
        assert(i >= 0 && i < mTrickSize);
        return mTrick[static_cast<std::size_t>(i)];
    }
    int trickSeat(int i) const
    {
        assert(i >= 0 && i < mTrickSize);
        return mTrickSeats[static_cast<std::size_t>(i)];
    }
    CardSymbols ledSuit() const { return mTrickSize ? suitOf(mTrick[0]) : CardSymbols::None; }
    CardSymbols trump() const { return mTrump; }
    TrumpSource trumpSource() const { return mTrumpSource; }
    // The seat whose card or request set the trump; -1 while unknown.
    int trumpSetter() const { return mTrumpSetter; }
    // Hide mode: the card lying hidden (NO_CARD_ID before it is hidden and after the reveal)
    // and its holder (-1 likewise).
    CardId hiddenCard() const { return mHidden; }
    int hider() const { return mHider; }
    // The seat on whose turn of the current trick the hidden card was revealed, or -1.
    int revealSeat() const { return mRevealSeat; }
    const Scores& scores() const { return mScores; }
    Outcome outcome() const { return mOutcome; }

    // --- rules -------------------------------------------------------------------------
    // Every action the seat may take now (CollectTrick is nobody's: see canCollect()).
    Actions legalActions(int seat) const;
    bool canCollect() const { return mPhase == Phase::TrickComplete; }
    // Why the action would be refused, or None.
    RuleError check(const Action& action) const;
    // Applies a legal action and answers its events; an illegal one changes nothing.
    ApplyResult apply(const Action& action);

    bool operator==(const Table&) const = default;

    // Rebuilding from parts (the snapshot, Snapshot.h); checks nothing itself.
    struct Parts;
    static Table fromParts(const Parts& p);
    Parts parts() const;

    // The seat on turn cannot follow (or holds nothing) while the hidden card still lies.
    bool mustReveal(int seat) const;
    // Hide mode: the seat must play a trump if it holds one and cannot follow.
    bool trumpDuty(int seat) const;
    // The cards the seat on turn may play, as a mask.
    std::uint64_t playableMask(int seat) const;

private:
    // The checks a play and a reveal share: a trick under way and the seat on turn.
    RuleError playTurnError(int seat) const;
    // The card is a real one and the seat holds it.
    RuleError heldCardError(int seat, CardId card) const;
    void startTurn(int seat, Events& ev);
    // Takes the played card out and puts the hand in the order a play leaves it.
    void removePlayed(int seat, CardId card, bool byComputer);

    TableRules mRules;
    std::array<Hand, 4> mHands{};
    std::array<CardId, 4> mPicks{NO_CARD_ID, NO_CARD_ID, NO_CARD_ID, NO_CARD_ID};
    std::array<CardId, 4> mTrick{NO_CARD_ID, NO_CARD_ID, NO_CARD_ID, NO_CARD_ID};
    std::array<std::int8_t, 4> mTrickSeats{-1, -1, -1, -1};
    Scores mScores;
    Outcome mOutcome;
    CardSymbols mTrump = CardSymbols::None;
    TrumpSource mTrumpSource = TrumpSource::Unknown;
    std::int8_t mTrumpSetter = -1;
    CardId mHidden = NO_CARD_ID;
    std::int8_t mHider = -1;
    std::int8_t mRevealSeat = -1;
    std::int8_t mFirstSeat = 0;
    std::int8_t mTurn = -1;
    std::int8_t mTrickSize = 0;
    Phase mPhase = Phase::Playing;
};

// Everything the value holds, field by field.
struct Table::Parts {
    TableRules rules;
    std::array<Hand, 4> hands{};
    std::array<CardId, 4> picks{NO_CARD_ID, NO_CARD_ID, NO_CARD_ID, NO_CARD_ID};
    int trickSize = 0;
    std::array<CardId, 4> trick{NO_CARD_ID, NO_CARD_ID, NO_CARD_ID, NO_CARD_ID};
    std::array<int, 4> trickSeats{-1, -1, -1, -1};
    Scores scores;
    CardSymbols trump = CardSymbols::None;
    TrumpSource trumpSource = TrumpSource::Unknown;
    int trumpSetter = -1;
    CardId hidden = NO_CARD_ID;
    int hider = -1;
    int revealSeat = -1;
    int firstSeat = 0;
    int turn = -1;
    Phase phase = Phase::Playing;
};

} // namespace mindi::rules
