// The one place where a game changes the player's account: the stake and the game counted
// when a game starts (games played, the game's experience, the games-played achievements),
// the stake handed back when a game that was only being set up is left, and a result's
// payout, win experience, leaderboards and win achievements. Nothing else at the table or
// in its interface touches coins, experience, statistics or achievements.
#pragma once

#include "protocol/Account.h"
#include "table/GameResult.h"

namespace mindi {

class GameBook {
public:
    static constexpr int GAME_EXPERIENCE = 50;

    // The backend's statistics; null leaves wins unreported. The achievements go where the
    // profile reports them (PlayerProfile::connectAchievements).
    StatisticsService* statistics = nullptr;

    // A game starts: takes the stake and counts the game. False, with nothing booked, when
    // the coins cannot pay the stake.
    bool bookStart(int stake);
    // The game started last is left before it was played: its stake goes back. Once only;
    // nothing after a result.
    void refundStart();
    // The stake of the game under way, 0 when none is held.
    int stakeHeld() const { return mStakeHeld; }
    // Applies a game's result once: the payout and experience of a win, both leaderboards
    // and the win achievements. A loss adds nothing (its stake went at the start).
    void bookResult(const GameResult& result);

    // The current device's book.
    static GameBook& current();

private:
    int mStakeHeld = 0;
};

} // namespace mindi
