// How far to move a manual clock for the next frame so idle time is skipped: straight to the
// next due call when nothing animates, in small steps while tweens run or routines wait for
// frames, never past a limit (a script's wait).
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

} // namespace mindi
