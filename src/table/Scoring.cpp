/*
 * Reads a score and answers with team 1, team 2 or -1 for undecided; team 1's counts sit at index
 * 0.
 */
#include "table/Scoring.h"

namespace mindi {

int getMindiCot(const TeamScores& s)
{
    if (s.mindis[0] == NUM_OF_MINDIS)
        return 1;
    if (s.mindis[1] == NUM_OF_MINDIS)
        return 2;
    return -1;
}

bool isMindiCot(const TeamScores& s) { return getMindiCot(s) != -1; }

int isGameFinishedByMindis(const TeamScores& s)
{
    if (!s.allMindisTaken())
        return -1;
    if (s.mindis[1] > 2)
        return 2;
    if (s.mindis[0] >= 3)
        return 1;
    return -1;
}

int isGameFinishedByHands(const TeamScores& s)
{
    // Two and two is the full split isGameFinishedByMindis leaves open. Tricks at 7-5 then give
    // team 1, and 6-6 is still undecided.
    if (s.mindis[0] != 2 || s.mindis[1] != 2)
        return -1;
    if (s.tricks[0] > TRICKS_THRESHOLD - 1)
        return 1;
    if (s.tricks[1] >= TRICKS_THRESHOLD)
        return 2;
    return -1;
}

} // namespace mindi
