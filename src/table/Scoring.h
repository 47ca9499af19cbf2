// The score of one game and the rules that end it, as plain values: tricks ("hands") and
// mindis (tens) per team, the end-of-game checks in the order the table runs them before
// every turn, and the winner. The table and the rules-only game share these.
#pragma once

#include <array>

namespace mindi {

inline constexpr int NUM_OF_TRICKS = 13;
inline constexpr int NUM_OF_MINDIS = 4;
// Tricks that decide a game whose mindis are split two and two.
inline constexpr int TRICKS_THRESHOLD = 7;

struct TeamScores {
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
    bool allMindisTaken() const { return mindis[0] + mindis[1] == NUM_OF_MINDIS; }
    bool operator==(const TeamScores&) const = default;
};

// 1 or 2 when that team holds all four mindis, else -1.
int getMindiCot(const TeamScores& s);
bool isMindiCot(const TeamScores& s);
// -1 unless all four mindis are taken; then 2 when team 2 holds more than two, 1 when team 1
// holds three or more, else -1.
int isGameFinishedByMindis(const TeamScores& s);
// -1 unless the mindis stand two and two; then 1 when team 1 has more than 6 tricks, 2 when
// team 2 has 7 or more, else -1.
int isGameFinishedByHands(const TeamScores& s);

// Which of the checks ended the game, in the order they are tried.
enum class GameEnd {
    None,          // the game goes on
    AfterThirteen, // all thirteen tricks played
    MindiCot,      // a team holds all four mindis
    ByMindis,      // all four taken, three for one team
    ByTricks,      // two and two, and a team has seven tricks
};

GameEnd endOfGameCheck(const TeamScores& s);
const char* gameEndName(GameEnd e);

// Team 1 when it holds more mindis, or as many and more tricks; otherwise team 2.
int winningTeam(const TeamScores& s);

} // namespace mindi
