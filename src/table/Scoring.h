// The score of one game as the table names it: the rules core's score value and end-of-game
// checks, and the table's own questions about a score (which team holds the mindi cot, which
// team a split of the mindis or of the tricks favours).
#pragma once

#include "rules/Table.h"

namespace mindi {

inline constexpr int NUM_OF_TRICKS = rules::NUM_TRICKS;
inline constexpr int NUM_OF_MINDIS = rules::NUM_MINDIS;
// Tricks that decide a game whose mindis are split two and two.
using rules::TRICKS_THRESHOLD;

using TeamScores = rules::Scores;
using rules::endOfGameCheck;
using rules::GameEnd;
using rules::gameEndName;
using rules::winningTeam;

// 1 or 2 when that team holds all four mindis, else -1.
int getMindiCot(const TeamScores& s);
bool isMindiCot(const TeamScores& s);
// -1 unless all four mindis are taken; then 2 when team 2 holds more than two, 1 when team 1
// holds three or more, else -1.
int isGameFinishedByMindis(const TeamScores& s);
// -1 unless the mindis stand two and two; then 1 when team 1 has more than 6 tricks, 2 when
// team 2 has 7 or more, else -1.
int isGameFinishedByHands(const TeamScores& s);

} // namespace mindi
