// Frame pacing. How far to move a manual clock for the next frame so idle time is skipped:
// straight to the next due call when nothing animates, in small steps while tweens run or
// routines wait for frames, never past a limit (a script's wait). And, on the real clock, how
// often to draw a screen whose only motion is ambient: as often as that motion needs.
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

} // namespace mindi
