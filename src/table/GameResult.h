// The end of one game as a single value: who sat where and in which team, the tricks and
// mindis of each team and which team took each ten, how the game ended and who won, and what
// it means for the device's player (stake, coins paid out, experience). The table makes it
// once per game; the HUD shows it and the book applies it, so both read the same numbers.
#pragma once

#include "table/Scoring.h"

#include <array>
#include <string>

namespace mindi {

struct ResultSeat {
    int id = 0;
    std::string name;
    std::string avatarUrl;
    int teamId = 0;     // 1 or 2
    bool local = false; // the device's player

    bool operator==(const ResultSeat&) const = default;
};

struct GameResult {
    static constexpr int WIN_EXPERIENCE = 50;

    std::array<ResultSeat, 4> seats{}; // in the table's list order
    TeamScores scores;
    // The team (1 or 2) that took the ten of clubs, diamonds, spades and hearts; 0 for none.
    std::array<int, 4> mindiOwners{0, 0, 0, 0};
    int mindiCotTeam = 0; // 1 or 2 when a team took all four tens
    GameEnd end = GameEnd::None;
    int winningTeam = 0;
    int localTeam = 0;  // 0 when no seat is the device's (a table watched headless)
    int stake = 0;      // taken when the game started
    int payout = 0;     // coins credited to the device's player now: twice the stake on a win
    int experience = 0; // experience a win adds (the game's own was added at its start)

    bool localWon() const { return localTeam != 0 && localTeam == winningTeam; }
    // Coins gained (positive) or lost (negative) by the game, the stake included.
    int coinBalance() const { return payout - stake; }
    int tricksOf(int team) const { return team == 1 || team == 2 ? scores.tricks[team - 1] : 0; }
    int mindisOf(int team) const { return team == 1 || team == 2 ? scores.mindis[team - 1] : 0; }

    bool operator==(const GameResult&) const = default;
};

} // namespace mindi
