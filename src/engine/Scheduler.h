// Delayed calls and timed routines of one device, advanced by the frame loop.
//
// Time is virtual: while a delayed call or a routine step runs, now() answers the moment it
// was due, not the frame's time. So "wait 0.5 s, then wait 0.6 s" lands at exactly +1.1 s
// whether the clock moves in 16 ms frames or jumps from one due time to the next, and a run
// replays identically at any frame rate. Entries due at the same moment run in start order.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mindi {

using OwnerKey = const void*;
using TimerId = std::uint64_t;

class Scheduler;
class Routine;

namespace detail {
struct RoutineState;
}

// Observes a started routine; stays valid after the routine ends.
struct WaitRoutine;

class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<detail::RoutineState> s) : mState(std::move(s)) {}
    bool valid() const { return mState != nullptr; }
    bool running() const;
    bool finished() const;
    std::uint64_t id() const;

private:
    friend class Scheduler;
    friend struct WaitRoutine;
    friend class Routine;
    std::shared_ptr<detail::RoutineState> mState;
};

class Routine {
public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        std::shared_ptr<detail::RoutineState> state;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : mHandle(h) {}
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    Routine(Routine&& o) noexcept : mHandle(o.mHandle) { o.mHandle = nullptr; }
    Routine& operator=(Routine&& o) noexcept
    {
        if (this != &o) {
            if (mHandle)
                mHandle.destroy();
            mHandle = o.mHandle;
            o.mHandle = nullptr;
        }
        return *this;
    }
    ~Routine()
    {
        if (mHandle)
            mHandle.destroy();
    }
    Handle release()
    {
        Handle h = mHandle;
        mHandle = nullptr;
        return h;
    }

    // `co_await child()` inside a routine starts the child under the same owner and waits for it.
    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

private:
    Handle mHandle;
};

namespace detail {
struct RoutineState {
    std::uint64_t id = 0;
    OwnerKey owner = nullptr;
    Routine::Handle handle;
    TimerId pendingTimer = 0;
    bool finished = false;
    bool cancelled = false;
    int resumeDepth = 0;
    std::vector<std::shared_ptr<RoutineState>> waiters;
};
} // namespace detail

class Scheduler {
public:
    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    double now() const { return mNow; }
    std::uint64_t frameCount() const { return mFrame; }

    // Runs fn after `seconds` (at the next frame when seconds <= 0). Cancelled with the owner.
    TimerId after(OwnerKey owner, double seconds, std::function<void()> fn);
    // Runs fn at the given moment (at the next frame when it is not in the future).
    TimerId at(OwnerKey owner, double time, std::function<void()> fn);
    void cancel(TimerId id);
    bool isPending(TimerId id) const { return mTimers.count(id) != 0; }

    // Starts a routine; its first step runs at once, inside this call.
    RoutineHandle start(OwnerKey owner, Routine routine);
    void stop(const RoutineHandle& handle);
    // Stops every routine and cancels every delayed call of the owner.
    void stopAll(OwnerKey owner);
    // Stops the owner's clock: its delayed calls and routine steps, those already made and
    // those made meanwhile, wait until release(), then come due as much later as the hold
    // lasted. Nothing else of the device stops. Holding a held owner does nothing.
    void hold(OwnerKey owner);
    void release(OwnerKey owner);
    bool isHeld(OwnerKey owner) const { return mHeld.count(owner) != 0; }

    // One frame: due calls and routine steps in time order up to `time`, then the routines
    // waiting for the next frame.
    void advanceTo(double time);

    // Earliest moment something is due, for skipping idle time.
    std::optional<double> nextDueTime();
    bool hasFrameWaiters() const { return !mFrameWaiters.empty() || !mNextFrameTimers.empty(); }
    std::size_t timerCount() const { return mTimers.size(); }
    std::size_t routineCount() const { return mRoutines.size(); }

    // Used by the awaitables.
    void resumeAfter(const std::shared_ptr<detail::RoutineState>& s, double seconds);
    void resumeNextFrame(const std::shared_ptr<detail::RoutineState>& s);
    void resumeWhenDone(const std::shared_ptr<detail::RoutineState>& waiter,
                        const std::shared_ptr<detail::RoutineState>& child);
    void resumeWhen(const std::shared_ptr<detail::RoutineState>& s, std::function<bool()> pred);

private:
    struct Timer {
        TimerId id;
        OwnerKey owner;
        double due;
        std::function<void()> fn;
        std::uint64_t seq = 0; // of its live queue entry
        double made = 0;       // when it was asked for
    };
    struct QueueItem {
        double due;
        std::uint64_t seq;
        TimerId id;
        bool operator>(const QueueItem& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };

    TimerId addTimer(OwnerKey owner, double due, std::function<void()> fn, bool nextFrame);
    void removeTimer(TimerId id);
    void resume(const std::shared_ptr<detail::RoutineState>& s);
    void finishRoutine(const std::shared_ptr<detail::RoutineState>& s);
    void destroyRoutine(const std::shared_ptr<detail::RoutineState>& s);

    double mNow = 0;
    std::uint64_t mFrame = 0;
    std::uint64_t mNextId = 0;
    std::uint64_t mSeq = 0;
    std::unordered_map<TimerId, Timer> mTimers;
    std::priority_queue<QueueItem, std::vector<QueueItem>, std::greater<>> mQueue;
    std::vector<TimerId> mNextFrameTimers;
    std::unordered_map<OwnerKey, std::unordered_set<std::uint64_t>> mByOwner;
    std::unordered_map<std::uint64_t, std::shared_ptr<detail::RoutineState>> mRoutines;
    struct FrameWaiter {
        std::shared_ptr<detail::RoutineState> state;
        std::function<bool()> pred;
    };
    std::vector<FrameWaiter> mFrameWaiters;
    // Held owners and the moment each hold began.
    std::unordered_map<OwnerKey, double> mHeld;
    // Whether a timer is due to run now: not cancelled, not re-queued, its owner not held.
    bool live(const QueueItem& item) const;
};

// Awaitables for routines.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { h.promise().scheduler->resumeAfter(h.promise().state, seconds); }
    void await_resume() const noexcept {}
};
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { h.promise().scheduler->resumeNextFrame(h.promise().state); }
    void await_resume() const noexcept {}
};
struct WaitUntil {
    std::function<bool()> pred;
    bool await_ready() const { return pred(); }
    void await_suspend(Routine::Handle h) const { h.promise().scheduler->resumeWhen(h.promise().state, pred); }
    void await_resume() const noexcept {}
};
struct WaitRoutine {
    RoutineHandle child;
    bool await_ready() const { return !child.running(); }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

inline WaitSeconds wait(double seconds) { return WaitSeconds{seconds}; }
inline NextFrame nextFrame() { return NextFrame{}; }
inline WaitUntil waitUntil(std::function<bool()> pred) { return WaitUntil{std::move(pred)}; }
inline WaitRoutine waitFor(RoutineHandle child) { return WaitRoutine{std::move(child)}; }

struct Routine::ChildAwaiter {
    Routine child;
    RoutineHandle started;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

} // namespace mindi
