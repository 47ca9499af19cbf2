/*
 * Takes a Table apart into a GamePlayState and TableFacts, and builds a Table again from such a
 * pair. The way back trusts neither half: it checks the facts, then reads the cards, compares
 * their totals with the scores and finally works out phase and turn. The first disagreement is
 * returned as an Error, and a Table is made only once every check has passed.
 */
#include "rules/Snapshot.h"

#include "cards/CardValue.h"

#include <bit>

namespace mindi::rules {

namespace {

// Hand and trick cards differ only in the first separator: the two of clubs is "2,c, 0" in a hand
// and "2, c, 0" in the trick.
std::string code(CardId c, const char* firstSeparator)
{
    CardValue v = valueOf(c);
    return std::to_string(v.faceValue) + firstSeparator + std::string(suitLetter(v.symbol)) + ", 0";
}

// The position in the list is the seat; an id that is not there gives -1, which callers must test
// before indexing.
int seatOfId(const std::vector<int>& ids, int id)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

// Fails in two ways, for text that does not parse and for a value that is no card of the deck;
// `what` opens both messages to tell which field was bad.
Result<CardId> readCode(const std::string& text, const char* what)
{
    auto v = parseCardCode(text);
    if (!v)
        return Error{std::string(what) + ": " + v.error()};
    auto id = idOf(*v);
    if (!id)
        return Error{std::string(what) + ": \"" + text + "\" is not a card of the deck"};
    return *id;
}

} // namespace

std::string snapshotHandCode(CardId c) { return code(c, ","); }
std::string snapshotTrickCode(CardId c) { return code(c, ", "); }

// The hands go into one flat list, seat after seat in hand order, and only playerCardCount tells
// where one ends and the next begins. The trick is three parallel lists in playing order. `state`
// is stored as given, not worked out from the table.
GamePlayState makeSnapshot(const Table& table, GameState state)
{
    GamePlayState s;
    const auto& ids = table.rules().playerIds;
    for (int seat = 0; seat < NUM_SEATS; ++seat) {
        s.playerIds.push_back(ids[static_cast<std::size_t>(seat)]);
        s.playerCardCount.push_back(table.hand(seat).size());
        for (CardId c : table.hand(seat))
            s.playerCards.push_back(snapshotHandCode(c));
    }
    for (int i = 0; i < table.trickSize(); ++i) {
        CardId c = table.trickCard(i);
        s.discardCards.push_back(snapshotTrickCode(c));
        s.discardCardNames.push_back(cardName(valueOf(c)));
        s.discardPlayerIds.push_back(ids[static_cast<std::size_t>(table.trickSeat(i))]);
    }
    s.gameState = state;
    // The hider is used as an index only when there is a hidden card.
    if (table.hiddenCard() != NO_CARD_ID) {
        s.hiddenCard = snapshotHandCode(table.hiddenCard());
        s.hiddenCardPlayer = ids[static_cast<std::size_t>(table.hider())];
    }
    return s;
}

TableFacts tableFacts(const Table& table)
{
    TableFacts f;
    f.rules = table.rules();
    // Stored as a player id, not a seat; -1 stands for nobody on turn.
    f.currentTurn = table.turn() >= 0 ? table.rules().playerIds[static_cast<std::size_t>(table.turn())] : -1;
    for (int s = 0; s < NUM_SEATS; ++s)
        f.picks[static_cast<std::size_t>(s)] = table.pickCard(s);
    f.firstSeat = table.firstSeat();
    f.trump = table.trump();
    f.trumpSource = table.trumpSource();
    f.trumpSetter = table.trumpSetter();
    f.revealSeat = table.revealSeat();
    f.scores = table.scores();
    return f;
}

Result<Table> rebuildTable(const GamePlayState& s, const TableFacts& f)
{
    const TableRules& rules = f.rules;
    const bool hide = rules.mode == GameMode::Hide;
    if (rules.mode != GameMode::Cut && !hide)
        return Error{"snapshot: unknown game mode " + std::to_string(static_cast<int>(rules.mode))};
    if (s.playerIds.size() != NUM_SEATS || s.playerCardCount.size() != NUM_SEATS)
        return Error{"snapshot: four players and four card counts wanted, got " + std::to_string(s.playerIds.size()) +
                     " and " + std::to_string(s.playerCardCount.size())};
    // Ids must match seat by seat, because seatOfId later turns ids into seats by their place in
    // this list.
    for (int seat = 0; seat < NUM_SEATS; ++seat)
        if (s.playerIds[static_cast<std::size_t>(seat)] != rules.playerIds[static_cast<std::size_t>(seat)])
            return Error{"snapshot: player " + std::to_string(seat) + " is id " +
                         std::to_string(s.playerIds[static_cast<std::size_t>(seat)]) + ", the table has " +
                         std::to_string(rules.playerIds[static_cast<std::size_t>(seat)])};

    const Scores& sc = f.scores;
    // Each finished trick belongs to one side, so the two trick counts must sum to hands: 3 and 2
    // go with 5. The mindis get only an upper bound here; their exact sum is checked once the tens
    // have been counted.
    if (sc.hands < 0 || sc.hands > NUM_TRICKS || sc.tricks[0] < 0 || sc.tricks[1] < 0 ||
        sc.tricks[0] + sc.tricks[1] != sc.hands || sc.mindis[0] < 0 || sc.mindis[1] < 0 ||
        sc.mindis[0] + sc.mindis[1] > NUM_MINDIS)
        return Error{"snapshot: the scores do not add up"};
    if (f.firstSeat < 0 || f.firstSeat >= NUM_SEATS)
        return Error{"snapshot: no first player"};
    // NO_CARD_ID is let through, so a pick may be absent.
    for (CardId c : f.picks)
        if (c >= DECK_SIZE && c != NO_CARD_ID)
            return Error{"snapshot: a pick card is not a card"};
    for (int seat : {f.trumpSetter, f.revealSeat})
        if (seat < -1 || seat >= NUM_SEATS)
            return Error{"snapshot: a seat outside the table"};
    if ((f.trump == CardSymbols::None) != (f.trumpSource == TrumpSource::Unknown))
        return Error{"snapshot: the trump and how it was set disagree"};
    if ((f.trumpSource == TrumpSource::Cut && hide) || (f.trumpSource == TrumpSource::Revealed && !hide))
        return Error{"snapshot: the trump was set the way the other mode sets it"};

    Table::Parts p;
    p.rules = rules;
    p.picks = f.picks;
    p.firstSeat = f.firstSeat;
    p.scores = sc;
    p.trump = f.trump;
    p.trumpSource = f.trumpSource;
    p.trumpSetter = f.trumpSetter;
    p.revealSeat = f.revealSeat;

    // One bit per card met in the hands, the trick or the hidden place. `take` refuses a card met
    // before and counts the tens, so the totals below rest on distinct cards.
    std::uint64_t seen = 0;
    int tens = 0;
    auto take = [&](CardId c) -> bool {
        if (seen & bitOf(c))
            return false;
        seen |= bitOf(c);
        tens += isMindi(c) ? 1 : 0;
        return true;
    };

    // Runs on through the flat card list across all seats: with counts 13, 12, 12 and 12 the hands
    // start at 0, 13, 25 and 37.
    std::size_t next = 0;
    for (int seat = 0; seat < NUM_SEATS; ++seat) {
        int count = s.playerCardCount[static_cast<std::size_t>(seat)];
        // Tested before any card is read, so next++ cannot run past the end of the list.
        if (count < 0 || count > HAND_SIZE || next + static_cast<std::size_t>(count) > s.playerCards.size())
            return Error{"snapshot: player " + std::to_string(seat) + " holds " + std::to_string(count) +
                         " cards, which the card list does not give"};
        for (int k = 0; k < count; ++k) {
            auto c = readCode(s.playerCards[next++], "snapshot hand card");
            if (!c)
                return Error{c.error()};
            if (!take(*c))
                return Error{"snapshot: " + cardName(valueOf(*c)) + " is there twice"};
            p.hands[static_cast<std::size_t>(seat)].append(*c);
        }
    }
    if (next != s.playerCards.size())
        return Error{"snapshot: more hand cards than the counts say"};

    const std::size_t n = s.discardCards.size();
    if (s.discardCardNames.size() != n || s.discardPlayerIds.size() != n || n > NUM_SEATS)
        return Error{"snapshot: the trick's cards, names and players do not match"};
    for (std::size_t i = 0; i < n; ++i) {
        auto c = readCode(s.discardCards[i], "snapshot trick card");
        if (!c)
            return Error{c.error()};
        // The name repeats what the code says, so the two must give the same card.
        auto named = parseCardName(s.discardCardNames[i]);
        if (!named || idOf(*named) != *c)
            return Error{"snapshot: trick card " + s.discardCards[i] + " is named \"" + s.discardCardNames[i] + "\""};
        int seat = seatOfId(s.playerIds, s.discardPlayerIds[i]);
        if (seat < 0)
            return Error{"snapshot: trick card by unknown player " + std::to_string(s.discardPlayerIds[i])};
        // Play goes round by one seat, so after seat 3 comes seat 0; this also keeps a seat from
        // playing twice in a trick.
        if (i > 0 && seat != (p.trickSeats[i - 1] + 1) % NUM_SEATS)
            return Error{"snapshot: the trick's cards are not in turn"};
        if (!take(*c))
            return Error{"snapshot: " + cardName(valueOf(*c)) + " is there twice"};
        p.trick[i] = *c;
        p.trickSeats[i] = seat;
    }
    p.trickSize = static_cast<int>(n);

    if (!s.hiddenCard.empty()) {
        if (!hide)
            return Error{"snapshot: a hidden card in cut mode"};
        if (f.trump != CardSymbols::None)
            return Error{"snapshot: a hidden card while the trump is known"};
        auto c = readCode(s.hiddenCard, "snapshot hidden card");
        if (!c)
            return Error{c.error()};
        int seat = seatOfId(s.playerIds, s.hiddenCardPlayer);
        // An unknown id gives -1 and fails here too, since firstSeat is already known to be a real
        // seat.
        if (seat != f.firstSeat)
            return Error{"snapshot: the hidden card's holder is not the first player"};
        if (!take(*c))
            return Error{"snapshot: " + cardName(valueOf(*c)) + " is there twice"};
        p.hidden = *c;
        p.hider = seat;
    }

    // Collected cards are not listed, so their number is inferred from the tricks: after 5 tricks,
    // 52 - 20 = 32 cards must be left.
    if (std::popcount(seen) != DECK_SIZE - NUM_SEATS * sc.hands)
        return Error{"snapshot: " + std::to_string(std::popcount(seen)) + " cards for a game after " +
                     std::to_string(sc.hands) + " tricks"};
    if (NUM_MINDIS - tens != sc.mindis[0] + sc.mindis[1])
        return Error{"snapshot: the mindis taken do not match the tens still in play"};
    // A seat has lost one card per finished trick, one if it has played to the open trick and one
    // if it hid a card. After 2 tricks, a seat with a card on the table holds 13 - 2 - 1 = 10.
    for (int seat = 0; seat < NUM_SEATS; ++seat) {
        int want = HAND_SIZE - sc.hands;
        for (int i = 0; i < p.trickSize; ++i)
            want -= p.trickSeats[static_cast<std::size_t>(i)] == seat ? 1 : 0;
        want -= seat == p.hider ? 1 : 0;
        if (p.hands[static_cast<std::size_t>(seat)].size() != want)
            return Error{"snapshot: player " + std::to_string(seat) + " holds " +
                         std::to_string(p.hands[static_cast<std::size_t>(seat)].size()) + " cards, not " +
                         std::to_string(want)};
    }

    const int turn = f.currentTurn < 0 ? -1 : seatOfId(s.playerIds, f.currentTurn);
    if (f.currentTurn >= 0 && turn < 0)
        return Error{"snapshot: unknown player on turn " + std::to_string(f.currentTurn)};
    const GameEnd end = endOfGameCheck(sc);
    // A full trick comes before the end-of-game test, because it still has to be collected and is
    // not in the scores yet.
    if (p.trickSize == NUM_SEATS) {
        p.phase = Phase::TrickComplete;
        p.turn = -1;
    } else if (end != GameEnd::None) {
        if (p.trickSize != 0)
            return Error{"snapshot: cards on the table after the game's end"};
        p.phase = Phase::GameOver;
        p.turn = -1;
    } else {
        // In hide mode, no hidden card and no trump together mean that the first player has yet to
        // hide one.
        const bool hiding = hide && p.hidden == NO_CARD_ID && f.trump == CardSymbols::None;
        if (hiding && (sc.hands != 0 || p.trickSize != 0))
            return Error{"snapshot: cards played before the card was hidden"};
        p.phase = hiding ? Phase::Hiding : Phase::Playing;
        // With cards on the table, the seat after the last one played is due; while hiding, it is
        // the first player. At the start of a trick the snapshot holds nothing to check the leader
        // against, so the given turn is taken and only a missing one fails.
        const int expected = p.trickSize > 0 ? (p.trickSeats[static_cast<std::size_t>(p.trickSize - 1)] + 1) % NUM_SEATS
                             : hiding        ? f.firstSeat
                                             : turn;
        if (turn < 0 || turn != expected)
            return Error{"snapshot: the player on turn is not the one whose turn it is"};
        p.turn = turn;
    }
    if (f.revealSeat >= 0 && (p.phase != Phase::Playing && p.phase != Phase::TrickComplete))
        return Error{"snapshot: a reveal outside a trick"};
    return Table::fromParts(p);
}

} // namespace mindi::rules
