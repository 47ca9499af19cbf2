// The one place a game changes the account: the stake and the count at the start, the
// stake back for a game left while it was set up, and a result's payout, experience,
// leaderboards and achievements.
#include "table/GameBook.h"
#include "account/PlayerProfile.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace mindi;

namespace {

using Steps = std::vector<std::pair<std::string, int>>;

// Keeps each submission in the order it came, so comparing the whole list also fails on an extra,
// missing or reordered one.
struct Statistics : StatisticsService {
    Steps submitted;
    void SubmitStatistic(const std::string& name, int value) override { submitted.emplace_back(name, value); }
};

// Same recording idea for achievement steps; the list holds whatever came through the hook until a
// test clears it.
struct Achievements : AchievementTracker {
    Steps steps;
    void IncrementAchievement(const std::string& name, int count) override { steps.emplace_back(name, count); }
    // Only the named ones (the experience achievements come through the same hook).
    Steps only(std::initializer_list<const char*> names) const
    {
        // The result follows the order in which the steps arrived, not the order of the names
        // asked for, and an achievement stepped twice appears twice, so a double count cannot
        // hide.
        Steps out;
        for (const auto& s : steps)
            for (const char* n : names)
                if (s.first == n)
                    out.push_back(s);
        return out;
    }
};

// Members are built in declaration order, so the context and its scope exist before
// GameBook::current() is asked for the book. The recorders belong to the fixture because the book
// and the profile keep pointers to them.
struct GameBookTest : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    Statistics statistics;
    Achievements achievements;
    GameBook& book = GameBook::current();

    GameBookTest()
    {
        book.statistics = &statistics;
        PlayerProfile::connectAchievements(&achievements);
        PlayerPreference::setCoins(1000);
        PlayerProfile::setPlayerXP(0);
        PlayerProfile::setGamesPlayed(0);
    }
    // The destructor body runs before the members go, so the hook is cleared while the tracker it
    // points to still exists.
    ~GameBookTest() override { PlayerProfile::connectAchievements(nullptr); }

    // Builds a result by hand, without a table. With stake 500 a local win carries a payout of
    // 1000, the player's own stake and as much again; otherwise payout and experience stay at
    // their defaults.
    static GameResult result(int winningTeam, int localTeam, int stake)
    {
        GameResult r;
        r.winningTeam = winningTeam;
        r.localTeam = localTeam;
        r.stake = stake;
        if (r.localWon()) {
            r.payout = 2 * stake;
            r.experience = GameResult::WIN_EXPERIENCE;
        }
        return r;
    }
};

TEST_F(GameBookTest, AStartTakesTheStakeAndCountsTheGameWithItsAchievements)
{
    ASSERT_TRUE(book.bookStart(200));
    EXPECT_EQ(PlayerProfile::totalCoins(), 800);
    EXPECT_EQ(PlayerProfile::gamesPlayed(), 1);
    // The start itself is worth 50 experience, before anything is won.
    EXPECT_EQ(PlayerProfile::playerXP(), 50);
    EXPECT_EQ(book.stakeHeld(), 200);
    EXPECT_EQ(achievements.only({"play1game", "play25games", "play50games"}),
              (Steps{{"play1game", 1}, {"play25games", 1}, {"play50games", 1}}));
}

TEST_F(GameBookTest, AStakeTheCoinsCannotPayStartsNothing)
{
    // 150 coins against a stake of 200: the refusal must come before any booking, so coins, count,
    // experience, achievements and held stake are all checked for no change.
    PlayerPreference::setCoins(150);
    EXPECT_FALSE(book.bookStart(200));
    EXPECT_EQ(PlayerProfile::totalCoins(), 150);
    EXPECT_EQ(PlayerProfile::gamesPlayed(), 0);
    EXPECT_EQ(PlayerProfile::playerXP(), 0);
    EXPECT_TRUE(achievements.steps.empty());
    EXPECT_EQ(book.stakeHeld(), 0);
    // Exactly the stake is enough.
    PlayerPreference::setCoins(200);
    EXPECT_TRUE(book.bookStart(200));
    EXPECT_EQ(PlayerProfile::totalCoins(), 0);
}

TEST_F(GameBookTest, AGameLeftWhileSetUpGetsItsStakeBackOnceAndAPlayedOneNever)
{
    // 1000 goes to 900 and the first refund brings back 1000; a second one that paid again would
    // show 1100.
    ASSERT_TRUE(book.bookStart(100));
    book.refundStart();
    book.refundStart();
    EXPECT_EQ(PlayerProfile::totalCoins(), 1000);
    ASSERT_TRUE(book.bookStart(100));
    // Team 2 beats the local team 1, so there is no payout, and booking the result also ends the
    // right to a refund: 900 stays 900.
    book.bookResult(result(2, 1, 100));
    book.refundStart();
    EXPECT_EQ(PlayerProfile::totalCoins(), 900) << "a lost game keeps its stake";
}

TEST_F(GameBookTest, AWinPaysTwiceTheStakeAndCountsTheWinAndALossAddsNothing)
{
    struct Case {
        int winners, localTeam;
        int coinsAfter, experienceAfter;
        bool counted;
    };
    // No start is booked here, so 1000 coins and a win at stake 500 give 2000, not 1500. The last
    // case has local team 0, which matches neither side and must count as no win.
    for (const Case& c : {Case{1, 1, 2000, 50, true}, Case{2, 2, 2000, 50, true}, Case{2, 1, 1000, 0, false},
                          Case{1, 0, 1000, 0, false}}) {
        SCOPED_TRACE("winners " + std::to_string(c.winners) + ", local team " + std::to_string(c.localTeam));
        PlayerPreference::setCoins(1000);
        PlayerProfile::setPlayerXP(0);
        // All cases share one fixture, so the recorders are emptied before each booking.
        statistics.submitted.clear();
        achievements.steps.clear();
        book.bookResult(result(c.winners, c.localTeam, 500));
        EXPECT_EQ(PlayerProfile::totalCoins(), c.coinsAfter);
        EXPECT_EQ(PlayerProfile::playerXP(), c.experienceAfter);
        if (c.counted) {
            EXPECT_EQ(statistics.submitted, (Steps{{"WeeklyLeaderboard", 1}, {"HighScoreLeaderboard", 1}}));
            EXPECT_EQ(achievements.only({"win1game", "win5games", "win10games", "win20games"}),
                      (Steps{{"win1game", 1}, {"win5games", 1}, {"win10games", 1}, {"win20games", 1}}));
        } else {
            EXPECT_TRUE(statistics.submitted.empty());
            // Checked without the name filter: a lost game may not step even an experience
            // achievement.
            EXPECT_TRUE(achievements.steps.empty());
        }
    }
}

} // namespace
