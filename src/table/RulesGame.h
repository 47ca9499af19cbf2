// One whole game on card values alone: the shuffle, the pick cards and the first player, the
// deal, the hidden card of hide mode, and thirteen tricks with four computer players, the
// trick rule and the end-of-game checks. No nodes, no clock: the rules bench measures this,
// and tests use it to check the rules over many deals quickly.
#pragma once

#include "cards/CardValue.h"
#include "cards/Mindi.h"
#include "table/Scoring.h"

#include <array>
#include <functional>
#include <random>
#include <vector>

namespace mindi {

struct RulesTrick {
    std::array<CardValue, 4> cards;  // playing order
    std::array<int, 4> seats{};      // list index of each card's player
    int winnerSeat = 0;
    int mindiCount = 0;
    CardSymbols trumpAfter = CardSymbols::None;
};

struct RulesGameResult {
    TeamScores scores;
    GameEnd end = GameEnd::None;
    int winningTeam = 0;
    int firstSeat = 0;
    CardSymbols trump = CardSymbols::None;
};

// gameMode is 101 (cut) or 201 (hide); `onTrick`, when given, sees every resolved trick.
RulesGameResult playRulesGame(std::mt19937& rng, int gameMode,
                              const std::function<void(const RulesTrick&)>& onTrick = {});

} // namespace mindi
