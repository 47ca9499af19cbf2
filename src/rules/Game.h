// Whole games on the core alone: the plain loop of shuffle, deal, the computer players'
// choices and the table's rules, drawing from the generator exactly as the table does
// (Draws.h). The simulator and the benchmark run it; the log it fills is what the table's
// game record holds, minus the times.
#pragma once

#include "rules/Draws.h"
#include "rules/Mt19937.h"
#include "rules/Table.h"

#include <array>
#include <random>

namespace mindi::rules {

struct TrickLog {
    std::array<std::int8_t, 4> seats{}; // in playing order
    std::array<CardId, 4> cards{};
    CardSymbols trumpAfter = CardSymbols::None;
    std::int8_t winner = 0;
    std::int8_t mindis = 0;
    bool operator==(const TrickLog&) const = default;
};

struct GameLog {
    GameMode mode = GameMode::Cut;
    DealtCards dealt{}; // four pick cards, then the deal
    int firstSeat = 0;
    int hider = -1;
    CardId hiddenCard = NO_CARD_ID;
    // Hide mode: the trick (0-based) and the seat whose turn asked for the hidden card; -1
    // when it never came out.
    int revealTrick = -1;
    int revealSeat = -1;
    int trickCount = 0;
    std::array<TrickLog, NUM_TRICKS> tricks{};
    Scores scores;
    Outcome outcome;
    bool operator==(const GameLog&) const = default;
};

struct SimTable {
    TableRules rules; // personSeat: the seat played on time-out, without a think delay
    int tableType = OFFLINE_TABLE;
};

struct GameResult {
    Outcome outcome;
    Scores scores;
};

// Plays one game from the generator's current position; `log`, when given, is filled. For
// std::mt19937 and the faster Mt19937, which draws the same numbers.
template <typename Rng>
GameResult playComputerGame(Rng& rng, const SimTable& table, GameLog* log = nullptr);
extern template GameResult playComputerGame(std::mt19937&, const SimTable&, GameLog*);
extern template GameResult playComputerGame(Mt19937&, const SimTable&, GameLog*);

} // namespace mindi::rules
