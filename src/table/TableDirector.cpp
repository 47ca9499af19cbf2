/*
 * Puts the table's waits on a scheduler under one owner key, so they can be stopped or held
 * together. attach() must come before run() and after(), which assert it; the stopping and holding
 * calls do nothing until then.
 */
#include "table/TableDirector.h"

#include "cards/CardRandom.h"
#include "cards/Constants.h"
#include "table/Timer.h"

#include <cassert>

namespace mindi {

void TableDirector::attach(Scheduler& scheduler, OwnerKey owner)
{
    mScheduler = &scheduler;
    mOwner = owner;
}

RoutineHandle TableDirector::run(Routine routine)
{
    assert(mScheduler);
    return mScheduler->start(mOwner, std::move(routine));
}

TimerId TableDirector::after(double seconds, std::function<void()> fn)
{
    assert(mScheduler);
    return mScheduler->after(mOwner, seconds, std::move(fn));
}

void TableDirector::stop(const RoutineHandle& routine)
{
    if (mScheduler)
        mScheduler->stop(routine);
}

void TableDirector::stopAll()
{
    if (mScheduler)
        mScheduler->stopAll(mOwner);
}

void TableDirector::hold()
{
    // Holds don't nest: a second hold() changes nothing, and one release() ends them all.
    if (mHeld || !mScheduler)
        return;
    mHeld = true;
    mScheduler->hold(mOwner);
    // The turn timers are held one by one beside the scheduler, and a seat's slot may be null.
    for (Timer* t : mTimers)
        if (t)
            t->hold();
}

void TableDirector::release()
{
    if (!mHeld || !mScheduler)
        return;
    mHeld = false;
    mScheduler->release(mOwner);
    for (Timer* t : mTimers)
        if (t)
            t->release();
}

TableDirector::ThinkDelay TableDirector::thinkDelay(int tableType, double interval, std::mt19937& gen)
{
    // This case keeps a 0.3 s lead-in and returns without drawing from the generator.
    if (interval == 0)
        return {0.3, 0};
    if (tableType != Constants::OFFLINE)
        return {1.5, uniformInt(gen, 1, 5)};
    return {0.2, uniformInt(gen, 1, 2)};
}

} // namespace mindi
