/*
 * Runs delayed calls and coroutines on a clock that advanceTo() moves forward: first the
 * zero-delay list, then queued timers by due time, then the routines in mFrameWaiters. Timers and
 * routines draw ids from one counter, which lets mByOwner list both under an owner for stopAll().
 * Cancelling or moving a timer leaves its old queue entry behind, and live() recognises it as
 * stale by its sequence number. A coroutine frame is destroyed only while its resumeDepth is zero,
 * since a running one must not be.
 */
#include "engine/Scheduler.h"

#include "engine/Log.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace mindi {

void Routine::promise_type::unhandled_exception()
{
    // A routine is game code; an escaping exception is a programmer error.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::error(std::string("routine threw: ") + e.what());
    } catch (...) {
        Log::error("routine threw an unknown exception");
    }
    std::terminate();
}

Routine::ChildAwaiter Routine::operator co_await() && { return ChildAwaiter{std::move(*this), {}}; }

// The child runs its first step inside start(), under the same owner as the waiting routine.
// Returning false lets the parent carry on at once; returning true leaves it suspended until
// destroyRoutine() on the child resumes it.
bool Routine::ChildAwaiter::await_suspend(Routine::Handle h)
{
    Scheduler* s = h.promise().scheduler;
    started = s->start(h.promise().state->owner, std::move(child));
    if (!started.running())
        return false; // finished in its first step: carry on without suspending
    s->resumeWhenDone(h.promise().state, started.mState);
    return true;
}

void WaitRoutine::await_suspend(Routine::Handle h) const
{
    h.promise().scheduler->resumeWhenDone(h.promise().state, child.mState);
}

bool RoutineHandle::running() const { return mState && !mState->finished && !mState->cancelled; }
bool RoutineHandle::finished() const { return mState && mState->finished; }
std::uint64_t RoutineHandle::id() const { return mState ? mState->id : 0; }

Scheduler::~Scheduler()
{
    // Works on a copy because destroyRoutine() erases from mRoutines.
    auto routines = mRoutines;
    for (auto& [id, s] : routines) {
        s->cancelled = true;
        if (s->resumeDepth == 0)
            destroyRoutine(s);
    }
}

TimerId Scheduler::addTimer(OwnerKey owner, double due, std::function<void()> fn, bool nextFrameOnly)
{
    TimerId id = ++mNextId;
    auto it = mTimers.emplace(id, Timer{id, owner, due, std::move(fn), 0, mNow}).first;
    mByOwner[owner].insert(id);
    // A held owner's zero-delay call goes into the queue instead, and release() later gives it a
    // new due time.
    if (nextFrameOnly && !mHeld.count(owner)) {
        mNextFrameTimers.push_back(id);
    } else {
        it->second.seq = ++mSeq;
        mQueue.push(QueueItem{due, it->second.seq, id});
    }
    return id;
}

// Even a zero or negative delay does not run fn inside this call; it waits for a coming
// advanceTo().
TimerId Scheduler::after(OwnerKey owner, double seconds, std::function<void()> fn)
{
    if (seconds <= 0)
        return addTimer(owner, mNow, std::move(fn), true);
    return addTimer(owner, mNow + seconds, std::move(fn), false);
}

TimerId Scheduler::at(OwnerKey owner, double time, std::function<void()> fn)
{
    if (time <= mNow)
        return addTimer(owner, mNow, std::move(fn), true);
    return addTimer(owner, time, std::move(fn), false);
}

void Scheduler::removeTimer(TimerId id)
{
    auto it = mTimers.find(id);
    if (it == mTimers.end())
        return;
    auto oit = mByOwner.find(it->second.owner);
    if (oit != mByOwner.end()) {
        oit->second.erase(id);
        if (oit->second.empty())
            mByOwner.erase(oit);
    }
    mTimers.erase(it);
}

void Scheduler::cancel(TimerId id) { removeTimer(id); }

RoutineHandle Scheduler::start(OwnerKey owner, Routine routine)
{
    auto h = routine.release();
    if (!h)
        return {};
    auto s = std::make_shared<detail::RoutineState>();
    s->id = ++mNextId;
    s->owner = owner;
    s->handle = h;
    h.promise().scheduler = this;
    h.promise().state = s;
    // Registered before the first step, which may already stop the routine or wait on a timer.
    // That step runs now, even for a held owner.
    mRoutines.emplace(s->id, s);
    mByOwner[owner].insert(s->id);
    RoutineHandle handle(s);
    resume(s);
    return handle;
}

void Scheduler::resume(const std::shared_ptr<detail::RoutineState>& s)
{
    if (s->finished || s->cancelled || !s->handle)
        return;
    s->pendingTimer = 0;
    ++s->resumeDepth;
    s->handle.resume();
    --s->resumeDepth;
    // A routine stopped during its own step ends here: stop() only marked it, and the frame is
    // freed once it has suspended.
    if (s->handle.done())
        finishRoutine(s);
    else if (s->cancelled && s->resumeDepth == 0)
        destroyRoutine(s);
}

void Scheduler::finishRoutine(const std::shared_ptr<detail::RoutineState>& s)
{
    s->finished = true;
    destroyRoutine(s);
}

void Scheduler::destroyRoutine(const std::shared_ptr<detail::RoutineState>& s)
{
    if (s->pendingTimer)
        removeTimer(s->pendingTimer);
    s->pendingTimer = 0;
    if (s->handle) {
        auto h = s->handle;
        // Cleared before destroy(), because destructors in the frame may call back into the
        // scheduler and must find no handle to resume.
        s->handle = nullptr;
        h.destroy();
    }
    auto oit = mByOwner.find(s->owner);
    if (oit != mByOwner.end()) {
        oit->second.erase(s->id);
        if (oit->second.empty())
            mByOwner.erase(oit);
    }
    mRoutines.erase(s->id);
    // Routines waiting on this one carry on, whether it finished or was stopped.
    auto waiters = std::move(s->waiters);
    s->waiters.clear();
    for (auto& w : waiters)
        resume(w);
}

void Scheduler::stop(const RoutineHandle& handle)
{
    auto s = handle.mState;
    if (!s || s->finished || s->cancelled)
        return;
    s->cancelled = true;
    if (s->resumeDepth == 0)
        destroyRoutine(s);
}

void Scheduler::stopAll(OwnerKey owner)
{
    auto oit = mByOwner.find(owner);
    if (oit == mByOwner.end())
        return;
    // Copied, since each removal changes the owner's set. An id may be gone by its turn, such as
    // the timer of a routine just destroyed; removeTimer() ignores it.
    std::vector<std::uint64_t> ids(oit->second.begin(), oit->second.end());
    for (auto id : ids) {
        auto rit = mRoutines.find(id);
        if (rit != mRoutines.end()) {
            auto s = rit->second;
            if (!s->cancelled) {
                s->cancelled = true;
                if (s->resumeDepth == 0)
                    destroyRoutine(s);
            }
        } else {
            removeTimer(id);
        }
    }
}

// Holding twice keeps the first start time, and one release() ends it.
void Scheduler::hold(OwnerKey owner)
{
    // Entries stay where they are; the frame loop skips them while the owner is held.
    mHeld.emplace(owner, mNow);
}

void Scheduler::release(OwnerKey owner)
{
    auto hit = mHeld.find(owner);
    if (hit == mHeld.end())
        return;
    const double since = hit->second;
    mHeld.erase(hit);
    auto oit = mByOwner.find(owner);
    if (oit == mByOwner.end())
        return;
    // Every delayed call of the owner comes due as much later as the hold lasted, in its
    // old order; one made during the hold counts its wait from the release.
    std::vector<Timer*> timers;
    for (auto id : oit->second)
        if (auto it = mTimers.find(id); it != mTimers.end())
            timers.push_back(&it->second);
    std::sort(timers.begin(), timers.end(),
              [](const Timer* a, const Timer* b) { return a->due != b->due ? a->due < b->due : a->seq < b->seq; });
    for (Timer* t : timers) {
        // Held at 10 and released at 16: a call made at 8 for 12 moves by 6 to 18, and one made at
        // 13 for 15 moves by 3, also to 18. The sort gives the first the lower sequence number.
        t->due += mNow - std::max(t->made, since);
        // The new number also makes an entry already queued stale, so the call cannot run twice.
        t->seq = ++mSeq;
        mQueue.push(QueueItem{t->due, t->seq, t->id});
    }
}

bool Scheduler::live(const QueueItem& item) const
{
    auto it = mTimers.find(item.id);
    return it != mTimers.end() && it->second.seq == item.seq && !mHeld.count(it->second.owner);
}

void Scheduler::resumeAfter(const std::shared_ptr<detail::RoutineState>& s, double seconds)
{
    // The timer holds the state weakly and is itself noted in pendingTimer, so destroying the
    // routine cancels the wait.
    std::weak_ptr<detail::RoutineState> weak = s;
    s->pendingTimer = after(s->owner, seconds, [this, weak] {
        if (auto st = weak.lock())
            resume(st);
    });
}

void Scheduler::resumeNextFrame(const std::shared_ptr<detail::RoutineState>& s)
{
    mFrameWaiters.push_back(FrameWaiter{s, nullptr});
}

void Scheduler::resumeWhen(const std::shared_ptr<detail::RoutineState>& s, std::function<bool()> pred)
{
    mFrameWaiters.push_back(FrameWaiter{s, std::move(pred)});
}

void Scheduler::resumeWhenDone(const std::shared_ptr<detail::RoutineState>& waiter,
                               const std::shared_ptr<detail::RoutineState>& child)
{
    // Waiters are resumed as the child is destroyed. One that is already over may be past that
    // point, so the waiter joins the frame list instead.
    if (!child || child->finished || child->cancelled) {
        resumeNextFrame(waiter);
        return;
    }
    child->waiters.push_back(waiter);
}

void Scheduler::advanceTo(double time)
{
    ++mFrame;
    // Zero-delay calls made during the previous frame run first, in the order made.
    auto nextFrame = std::move(mNextFrameTimers);
    mNextFrameTimers.clear();
    for (TimerId id : nextFrame) {
        auto it = mTimers.find(id);
        if (it == mTimers.end())
            continue;
        if (mHeld.count(it->second.owner)) {
            // Held: it runs at the first frame after the release.
            it->second.seq = ++mSeq;
            mQueue.push(QueueItem{it->second.due, it->second.seq, id});
            continue;
        }
        // Moved out and removed before the call, so fn may cancel its own id or add timers.
        auto fn = std::move(it->second.fn);
        removeTimer(id);
        fn();
    }

    while (!mQueue.empty()) {
        QueueItem top = mQueue.top();
        if (top.due > time)
            break;
        mQueue.pop();
        if (!live(top))
            continue; // cancelled, moved by a release, or held (a release queues it again)
        auto it = mTimers.find(top.id);
        auto fn = std::move(it->second.fn);
        removeTimer(top.id);
        // The clock steps to each due time, so chained calls do not drift: while advancing to 10,
        // a call due at 9.2 that asks for 0.5 more gets 9.7 and still runs in this loop.
        if (top.due > mNow)
            mNow = top.due;
        fn();
    }
    if (time > mNow)
        mNow = time;

    // Taken out first, so a routine that waits again is looked at in the next advanceTo(), not in
    // this loop.
    auto waiters = std::move(mFrameWaiters);
    mFrameWaiters.clear();
    for (auto& w : waiters) {
        if (w.state->finished || w.state->cancelled)
            continue;
        if (mHeld.count(w.state->owner) || (w.pred && !w.pred())) {
            mFrameWaiters.push_back(std::move(w));
            continue;
        }
        resume(w.state);
    }
}

// Counts timers only: no value can still mean routines waiting in mFrameWaiters. Held entries may
// be dropped here too, since release() queues them again.
std::optional<double> Scheduler::nextDueTime()
{
    if (!mNextFrameTimers.empty())
        return mNow;
    // Cancelled entries stay queued until they reach the top; drop them here.
    while (!mQueue.empty() && !live(mQueue.top()))
        mQueue.pop();
    if (mQueue.empty())
        return std::nullopt;
    return mQueue.top().due;
}

} // namespace mindi
