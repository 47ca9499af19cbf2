// The end-of-game checks in the order the table runs them, and the winner rule.
#include "table/Scoring.h"

#include <gtest/gtest.h>

using namespace mindi;

namespace {
// The number of hands is derived from the tricks, so score(9, 4, ...) is a finished game of 13
// hands and no case can contradict itself.
TeamScores score(int tricks1, int tricks2, int mindis1, int mindis2)
{
    TeamScores s;
    s.tricks = {tricks1, tricks2};
    s.mindis = {mindis1, mindis2};
    s.hands = tricks1 + tricks2;
    return s;
}
} // namespace

// Some scores satisfy more than one check, so the expected end tells which check came first: nine
// and four tricks with four mindis is AfterThirteen, not MindiCot.
TEST(GameEndChecks, DecideInTheirOrder)
{
    struct Case {
        const char* what;
        TeamScores s;
        GameEnd end;
        int winner; // when the game ends
    };
    // Before the thirteenth trick, 3-0 in mindis goes on because the fourth is out, 3-1 ends it,
    // and 2-2 waits for a team's seventh trick.
    const Case cases[] = {
        {"nothing decided", score(3, 3, 1, 1), GameEnd::None, 0},
        {"three mindis while the fourth is still out", score(5, 4, 3, 0), GameEnd::None, 0},
        {"three to one for team 1", score(4, 5, 3, 1), GameEnd::ByMindis, 1},
        {"three to one for team 2, fewer tricks", score(6, 3, 1, 3), GameEnd::ByMindis, 2},
        {"mindi cot for team 1", score(4, 2, 4, 0), GameEnd::MindiCot, 1},
        {"mindi cot for team 2", score(1, 5, 0, 4), GameEnd::MindiCot, 2},
        {"two and two, team 2 reaches seven", score(3, 7, 2, 2), GameEnd::ByTricks, 2},
        {"two and two, team 1 reaches seven", score(7, 2, 2, 2), GameEnd::ByTricks, 1},
        {"two and two, six tricks is not enough", score(6, 5, 2, 2), GameEnd::None, 0},
        {"seven tricks with the mindis open", score(7, 2, 1, 2), GameEnd::None, 0},
        {"thirteen tricks come first, even with a mindi cot", score(9, 4, 4, 0), GameEnd::AfterThirteen, 1},
        {"thirteen tricks, two and two", score(6, 7, 2, 2), GameEnd::AfterThirteen, 2},
        {"thirteen tricks, three to one against more tricks", score(4, 9, 3, 1), GameEnd::AfterThirteen, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(endOfGameCheck(c.s), c.end) << c.what;
        // The winner is compared just for decided games; the 0 in the other rows is a filler.
        if (c.end != GameEnd::None) {
            EXPECT_EQ(winningTeam(c.s), c.winner) << c.what;
        }
    }
}

// Each query answers with the winning team, 1 or 2, or with -1 when its own condition does not
// hold. They are asked one by one here, without the order of endOfGameCheck.
TEST(GameEndChecks, AnswerTheTableQueries)
{
    EXPECT_EQ(getMindiCot(score(2, 2, 4, 0)), 1);
    EXPECT_EQ(getMindiCot(score(2, 2, 0, 4)), 2);
    EXPECT_EQ(getMindiCot(score(2, 2, 3, 1)), -1);
    EXPECT_EQ(isGameFinishedByMindis(score(2, 2, 3, 0)), -1) << "the fourth mindi is still out";
    EXPECT_EQ(isGameFinishedByMindis(score(2, 2, 1, 3)), 2);
    EXPECT_EQ(isGameFinishedByMindis(score(2, 2, 3, 1)), 1);
    EXPECT_EQ(isGameFinishedByHands(score(7, 1, 3, 1)), -1) << "only two and two is decided by tricks";
    EXPECT_EQ(isGameFinishedByHands(score(7, 1, 2, 2)), 1);
    EXPECT_EQ(isGameFinishedByHands(score(1, 7, 2, 2)), 2);
}

// Two tricks against eleven still win with three mindis to one. Tricks matter when mindis are
// equal, and since thirteen is odd, a full game cannot be level on both.
TEST(GameEndChecks, WinnerIsMindisThenTricks)
{
    EXPECT_EQ(winningTeam(score(2, 11, 3, 1)), 1) << "mindis first";
    EXPECT_EQ(winningTeam(score(8, 5, 2, 2)), 1) << "equal mindis: more tricks";
    EXPECT_EQ(winningTeam(score(5, 8, 2, 2)), 2);
    EXPECT_EQ(winningTeam(score(0, 0, 0, 0)), 2) << "nothing to tell them apart: not team 1";
}
