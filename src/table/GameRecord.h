// What happened in one game, as the table saw it: the dealing order, the pick cards and the
// first player, the hidden card, every trick with its winner, the final scores and when the
// result came. The table fills it as the game runs; the simulator logs it and tests compare
// two runs with it.
#pragma once

#include "cards/Constants.h"
#include "table/Scoring.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace mindi {

struct TrickRecord {
    std::array<std::pair<int, std::string>, 4> plays; // player id and card name, in order
    CardSymbols trumpAfter = CardSymbols::None;
    int winnerId = 0;
    int mindiCount = 0;
    double resolvedAt = 0; // scheduler time of the resolution

    bool operator==(const TrickRecord&) const = default;
};

struct GameRecord {
    int gameMode = 0;
    std::vector<std::string> dealingOrder; // the 56 card names: four pick cards, then the deal
    std::array<int, 4> pickPlayerIds{};    // in list order
    std::array<std::string, 4> pickCards;
    int firstPlayerId = 0;
    int hiderId = 0; // hide mode
    std::string hiddenCard;
    std::vector<TrickRecord> tricks;
    TeamScores scores;
    GameEnd end = GameEnd::None;
    int winningTeam = 0;
    double startedAt = 0; // scheduler time of the first deal call
    double resultAt = 0;  // scheduler time the result was shown

    double gameTime() const { return resultAt - startedAt; }
    bool operator==(const GameRecord&) const = default;
};

} // namespace mindi
