/*
 * Tracks a stake through one held amount: bookStart takes the coins and remembers them, then
 * either refundStart gives them back or bookResult drops the held amount and pays out a win. Both
 * ways set it to zero, so a stake is refunded at most once and not after a result.
 */
#include "table/GameBook.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "engine/AppContext.h"

#include <array>

namespace mindi {

namespace {
constexpr std::array<const char*, 3> PLAY_ACHIEVEMENTS = {"play1game", "play25games", "play50games"};
constexpr std::array<const char*, 4> WIN_ACHIEVEMENTS = {"win1game", "win5games", "win10games", "win20games"};

// Each id in the list goes up by one per call, so a single win counts towards all four win
// achievements; without a tracker nothing is counted.
void advance(const auto& ids)
{
    if (AchievementTracker* tracker = PlayerProfile::achievements())
        for (const char* id : ids)
            tracker->IncrementAchievement(id, 1);
}
} // namespace

GameBook& GameBook::current() { return AppContext::require().getOrCreate<GameBook>(); }

bool GameBook::bookStart(int stake)
{
    if (stake < 0 || !PlayerProfile::SubtractCoins(stake))
        return false;
    mStakeHeld = stake;
    PlayerProfile::setGamesPlayed(PlayerProfile::gamesPlayed() + 1);
    PlayerProfile::UpdatePlayerXP(GAME_EXPERIENCE, true);
    advance(PLAY_ACHIEVEMENTS);
    return true;
}

void GameBook::refundStart()
{
    if (mStakeHeld <= 0)
        return;
    PlayerProfile::AddCoins(mStakeHeld);
    mStakeHeld = 0;
}

void GameBook::bookResult(const GameResult& result)
{
    mStakeHeld = 0;
    if (!result.localWon())
        return;
    if (result.payout > 0)
        PlayerProfile::AddCoins(result.payout);
    if (statistics) {
        statistics->SubmitStatistic(Game::WEEKLYLEADERBOARD, 1);
        statistics->SubmitStatistic(Game::HIGHSCORELEADERBOARD, 1);
    }
    if (result.experience > 0)
        PlayerProfile::UpdatePlayerXP(result.experience, true);
    advance(WIN_ACHIEVEMENTS);
}

} // namespace mindi
