// Frame pacing. How far to move a manual clock for the next frame so idle time is skipped:
// straight to the next due call when nothing animates, in small steps while tweens run or
// routines wait for frames, never past a limit (a script's wait). And, on the real clock, how
// often to draw a screen whose only motion is ambient: as often as that motion needs. And how
// far a manual clock may run ahead of real time while other programs keep pace with it.
#pragma once

#include <algorithm>
#include <optional>

#include "engine/AppContext.h"

namespace mindi {

inline double nextManualStep(AppContext& ctx, std::optional<double> limit, double frameStep = 1.0 / 60.0)
{
    double now = ctx.scheduler().now();
    // Input waiting to be handled is handled at the moment it was given.
    if (ctx.input().hasPending())
        return 0;
    double target = limit ? *limit : now + frameStep;
    if (ctx.tweens().animating() || ctx.scheduler().hasFrameWaiters() || ctx.lastFrameWasBusy() ||
        ctx.scenes().hasPending()) {
        target = std::min(target, now + frameStep);
    } else if (auto due = ctx.scheduler().nextDueTime()) {
        target = std::min(target, *due);
    }
    return std::max(0.0, target - now);
}

// While only ambient tweens run: after each frame built, how far its changes moved on screen
// gives the motion's speed, and the next frame comes when that motion has gone most of a pixel
// (a drift of a few pixels a second needs a handful of frames, not sixty; an image drawn
// upright in software lands on whole pixels anyway). Changes with no measurable motion (a
// colour pulse) get half the normal rate.
class AmbientPacer {
public:
    static constexpr double STEP_PIXELS = 0.75;
    static constexpr double LONGEST = 0.25; // keeps even the slowest drift flowing

    explicit AmbientPacer(double frameStep = 1.0 / 60.0) : mFrameStep(frameStep), mInterval(frameStep) {}

    // A frame was built at `now`; `movedPixels` is how far its changes moved since the one
    // before (0: nothing changed, below 0: not known).
    void built(double now, float movedPixels)
    {
        double dt = now - mLast;
        mLast = now;
        if (dt <= 0 || dt > 2 * LONGEST) {
            mInterval = mFrameStep; // the first ambient frame after other motion
            return;
        }
        if (movedPixels < 0)
            mInterval = 2 * mFrameStep;
        else if (movedPixels == 0)
            mInterval = LONGEST;
        else
            mInterval = std::clamp(STEP_PIXELS * dt / movedPixels, mFrameStep, LONGEST);
    }
    double nextFrameAt() const { return mLast + mInterval; }
    double interval() const { return mInterval; }

private:
    double mFrameStep;
    double mInterval;
    double mLast = -1e9;
};

// A manual clock that talks to other programs (the players of one online table) may not leap
// at will: their answers come in real time, a wait such as the 24 s one for people to arrive
// must leave them time to arrive, and a keep-alive sent every couple of seconds of game time
// must not flood the relay. While leashed, game time runs at most RATE times real time, with
// a little credit for bursts; unleashed, it runs free and the credit is forgotten.
class RealTimeLeash {
public:
    static constexpr double RATE = 20;
    static constexpr double CREDIT = 0.25; // seconds of game time that may be spent at once

    // Of `step` seconds wanted at game time `now` and real time `real`, how many may pass.
    double allow(double now, double real, double step, bool leashed)
    {
        if (!leashed) {
            mHeld = false;
            return step;
        }
        if (!mHeld) {
            mHeld = true;
            mAllowed = now;
        } else {
            mAllowed += RATE * std::max(0.0, real - mReal);
        }
        mReal = real;
        mAllowed = std::min(mAllowed, now + CREDIT);
        return std::clamp(mAllowed - now, 0.0, step);
    }

private:
    bool mHeld = false;
    double mAllowed = 0; // game time that may have been reached by now
    double mReal = 0;
};

} // namespace mindi
