// The table snapshot that the room's master sends to a client catching up (GamePlayState,
// field by field as it travels), and the rebuilding of a table from it.
//
// The snapshot carries the hands, the trick, the hidden card and the state; a client keeps
// the rest from the game it has followed (the trump, the scores, the first player, whose turn
// it is, which travels beside the snapshot). TableFacts is that rest: a snapshot and its
// facts together rebuild a table equal to the one they were taken from.
//
// Card codes: in the hands "10,s, 0" (printed face number, comma, suit letter, comma, blank,
// deck copy: the ace is "1,h, 0", the king "13,c, 0"); in the trick with a blank after each
// comma, "10, s, 0". Both are read back by the deck's card-code reader.
#pragma once

#include "engine/Result.h"
#include "rules/Table.h"

#include <string>
#include <vector>

namespace mindi::rules {

struct GamePlayState {
    std::vector<int> playerIds;           // the four players in list order
    std::vector<int> playerCardCount;     // cards in each of their hands
    std::vector<std::string> playerCards; // every hand card, players in list order, hands in hand order
    // The current trick in playing order; all three empty (absent on the wire) when it is.
    std::vector<std::string> discardCards;
    std::vector<std::string> discardCardNames;
    std::vector<int> discardPlayerIds;
    float turnTime = 0;       // not filled in: travels beside the snapshot
    int currentTurn = 0;      // not filled in: travels beside the snapshot
    bool resultShown = false; // not filled in: travels beside the snapshot
    GameState gameState = GameState::NotYet;
    std::string hiddenCard;   // hide mode, while a card lies hidden; else empty
    int hiddenCardPlayer = 0; // its holder's id; 0 when none

    bool operator==(const GamePlayState&) const = default;
};

// What a client holds beside the snapshot.
struct TableFacts {
    TableRules rules;
    int currentTurn = -1; // the id on turn, -1 when nobody is (it travels with the snapshot)
    std::array<CardId, 4> picks{NO_CARD_ID, NO_CARD_ID, NO_CARD_ID, NO_CARD_ID};
    int firstSeat = 0;
    CardSymbols trump = CardSymbols::None;
    TrumpSource trumpSource = TrumpSource::Unknown;
    int trumpSetter = -1;
    int revealSeat = -1;
    Scores scores;
    bool operator==(const TableFacts&) const = default;
};

// "10,s, 0" and "10, s, 0".
std::string snapshotHandCode(CardId c);
std::string snapshotTrickCode(CardId c);

// The snapshot of a table; `state` is the table's state machine value (the core knows only
// whether the game is on or over).
GamePlayState makeSnapshot(const Table& table, GameState state);
TableFacts tableFacts(const Table& table);

// Rebuilds a table. Outside input: every inconsistency (unknown ids, card counts that do not
// add up, unreadable codes, a card twice, a trick out of turn, a hidden card outside hide
// mode ...) is refused with a reason and nothing is built.
Result<Table> rebuildTable(const GamePlayState& snapshot, const TableFacts& facts);

} // namespace mindi::rules
