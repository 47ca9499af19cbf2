// Who acts at the table, and when: every wait of the game flow (the pick phase, the deal
// rounds, the pauses before a result), the computer players' think delays and the turn
// timers' deadlines go through the director, which keeps them on one clock of the table's
// own. That clock can be held: offline and at a fake-multiplayer table the pause screen
// stops it, and with it every wait, computer turn and turn timer, until the screen closes.
// Card flights and other animations are the view's and play on.
//
// The director decides nothing about the rules; it only says when the table's next step runs.
#pragma once

#include "engine/Scheduler.h"

#include <array>
#include <functional>
#include <random>

namespace mindi {

class Timer;

class TableDirector {
public:
    // A computer player's think delay: the lead-in before its turn's own wait, and that wait.
    struct ThinkDelay {
        double lead = 0;
        int wait = 0;
    };

    // The table's waits run on `scheduler`, owned by `owner` (the table).
    void attach(Scheduler& scheduler, OwnerKey owner);
    void setTimers(const std::array<Timer*, 4>& timers) { mTimers = timers; }

    // A timed routine of the table; its first step runs at once.
    RoutineHandle run(Routine routine);
    // A call `seconds` from now on the table's clock.
    TimerId after(double seconds, std::function<void()> fn);
    // One routine of the table goes (nothing when it already ended).
    void stop(const RoutineHandle& routine);
    // Every wait and routine of the table goes.
    void stopAll();
    double now() const { return mScheduler ? mScheduler->now() : 0; }

    // Stops the table's clock (waits, computer turns, turn timers) until release().
    void hold();
    void release();
    bool held() const { return mHeld; }

    // The think delay of a computer turn, drawn from the table's generator as the table has
    // always drawn it: none before a turn given without delay, 1 to 4 s after a 1.5 s lead-in
    // at a fake or online table, 1 s after 0.2 s offline.
    static ThinkDelay thinkDelay(int tableType, double interval, std::mt19937& gen);

private:
    Scheduler* mScheduler = nullptr;
    OwnerKey mOwner = nullptr;
    std::array<Timer*, 4> mTimers{};
    bool mHeld = false;
};

} // namespace mindi
