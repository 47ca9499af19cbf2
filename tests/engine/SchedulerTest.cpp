/*
 * Moves a Scheduler's time by hand and logs what runs, in which order and at what time. Work is
 * either a delayed call given to after() or a coroutine given to start(), and both are filed under
 * an owner's address, which stopAll(), hold() and release() use to reach all of it at once.
 * Several tests cover seconds in a single advanceTo() and others go in small frames, since timed
 * work must not depend on the frame rate.
 */
#include "engine/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mindi;

namespace {

struct SchedulerTest : ::testing::Test {
    Scheduler s;
    std::vector<std::string> log;
    // Their addresses serve as owner keys; the values are not used.
    int ownerA = 0, ownerB = 0;

    // Moves time in frames of `step` seconds up to `until`.
    void run(double until, double step = 0.016)
    {
        double t = s.now();
        while (t < until - 1e-9) {
            // Cutting the last step short makes the time end exactly on `until`. The small margin
            // in the loop condition avoids one more tiny frame when the added steps fall just
            // short of it through rounding.
            t = std::min(until, t + step);
            s.advanceTo(t);
        }
    }
};

// The name is taken by value so that the coroutine keeps its own copy while suspended; the
// scheduler and the log are references and must outlive it. Cutting the time to four characters
// leaves two decimals, 0.500000 becoming "0.50", which holds for times below 10.
Routine steps(Scheduler& s, std::vector<std::string>& log, std::string name)
{
    log.push_back(name + "0@" + std::to_string(s.now()).substr(0, 4));
    co_await wait(0.5);
    log.push_back(name + "1@" + std::to_string(s.now()).substr(0, 4));
    co_await wait(0.6);
    log.push_back(name + "2@" + std::to_string(s.now()).substr(0, 4));
}

} // namespace

TEST_F(SchedulerTest, DelayedCallsRunInDueOrderThenStartOrder)
{
    // Started first but due last. The two calls due at 0.1 keep their start order although they
    // have different owners.
    s.after(&ownerA, 0.3, [&] { log.push_back("c"); });
    s.after(&ownerA, 0.1, [&] { log.push_back("a"); });
    s.after(&ownerB, 0.1, [&] { log.push_back("b"); });
    s.advanceTo(1.0); // one long frame still keeps the order
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SchedulerTest, CallbackSeesItsDueTimeAndChainsExactly)
{
    double seen = -1, chained = -1;
    s.after(&ownerA, 0.25, [&] {
        // During a callback now() is the time it was due, 0.25, and not the end of the frame, 2.0.
        // The chained call is therefore due at 0.75 and still runs within the same advanceTo().
        seen = s.now();
        s.after(&ownerA, 0.5, [&] { chained = s.now(); });
    });
    s.advanceTo(2.0);
    EXPECT_DOUBLE_EQ(seen, 0.25);
    EXPECT_DOUBLE_EQ(chained, 0.75);
}

TEST_F(SchedulerTest, ZeroDelayRunsOnTheNextFrameOnly)
{
    int count = 0;
    std::function<void()> again = [&] {
        ++count;
        // Asked for during a frame, so it has to wait for the next one; were it run at once,
        // advanceTo() would not return. Three frames give three runs, even though the time stays
        // at 0.
        s.after(&ownerA, 0, again);
    };
    s.after(&ownerA, 0, again);
    s.advanceTo(0.0);
    s.advanceTo(0.0);
    s.advanceTo(0.0);
    EXPECT_EQ(count, 3);
}

TEST_F(SchedulerTest, RoutineFirstStepRunsInsideStart)
{
    s.start(&ownerA, steps(s, log, "r"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "r0@0.00");
}

TEST_F(SchedulerTest, RoutineTimelineIsTheSameAtAnyFrameRate)
{
    std::vector<std::string> fine, coarse;
    {
        // 0.5 falls between two frames of 0.016, the next one ending at 0.512. Logging "0.50" here
        // shows that a routine resumes at its due time and counts its next wait from there, so
        // delays do not add up.
        Scheduler a;
        a.start(&ownerA, steps(a, fine, "r"));
        for (int i = 1; i <= 200; ++i)
            a.advanceTo(i * 0.016);
    }
    {
        Scheduler b;
        b.start(&ownerA, steps(b, coarse, "r"));
        b.advanceTo(5.0);
    }
    EXPECT_EQ(fine, coarse);
    EXPECT_EQ(fine, (std::vector<std::string>{"r0@0.00", "r1@0.50", "r2@1.10"}));
}

namespace {
Routine child(std::vector<std::string>& log)
{
    log.push_back("child-start");
    co_await wait(1.0);
    log.push_back("child-end");
}

Routine parent(Scheduler& s, std::vector<std::string>& log, int* owner)
{
    log.push_back("parent-start");
    // start() sets off a child that runs on by itself, while the co_await below suspends the
    // parent until its own child has ended. That is why "child-start" is logged twice before any
    // time has passed.
    s.start(owner, child(log));
    log.push_back("parent-after-start");
    co_await child(log);
    log.push_back("parent-end");
}
} // namespace

TEST_F(SchedulerTest, NestedRoutineRunsFirstStepAtOnceAndAwaitedChildResumesParent)
{
    s.start(&ownerA, parent(s, log, &ownerA));
    EXPECT_EQ(log, (std::vector<std::string>{"parent-start", "child-start", "parent-after-start", "child-start"}));
    s.advanceTo(1.0);
    EXPECT_EQ(log.back(), "parent-end");
}

TEST_F(SchedulerTest, StopAllCancelsRoutinesAndCallsOfThatOwnerOnly)
{
    s.start(&ownerA, steps(s, log, "a"));
    s.start(&ownerB, steps(s, log, "b"));
    s.after(&ownerA, 0.2, [&] { log.push_back("callA"); });
    s.after(&ownerB, 0.2, [&] { log.push_back("callB"); });
    s.stopAll(&ownerA);
    EXPECT_EQ(s.routineCount(), 1u);
    run(2.0);
    // "a0" stays in the log because it ran inside start(), before the stop. The rest of that
    // owner's work is gone, and the other owner's times are not shifted.
    EXPECT_EQ(log, (std::vector<std::string>{"a0@0.00", "b0@0.00", "callB", "b1@0.50", "b2@1.10"}));
}

namespace {
Routine selfStopping(Scheduler& s, std::vector<std::string>& log, int* owner)
{
    log.push_back("before");
    co_await wait(0.1);
    s.stopAll(owner); // stops this very routine: the step finishes, nothing after it runs
    log.push_back("same-step");
    co_await wait(0.1);
    log.push_back("never");
}
} // namespace

TEST_F(SchedulerTest, RoutineMayStopItsOwnOwner)
{
    s.start(&ownerA, selfStopping(s, log, &ownerA));
    run(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "same-step"}));
    // The wait asked for after the stop must leave nothing behind either, neither the routine nor
    // a timer that would wake it.
    EXPECT_EQ(s.routineCount(), 0u);
    EXPECT_EQ(s.timerCount(), 0u);
}

TEST_F(SchedulerTest, CancelledCallNeverRuns)
{
    bool ran = false;
    TimerId id = s.after(&ownerA, 0.5, [&] { ran = true; });
    EXPECT_TRUE(s.isPending(id));
    s.cancel(id);
    s.advanceTo(1.0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(s.nextDueTime().has_value());
}

namespace {
Routine frames(std::vector<int>& frameLog, Scheduler& s)
{
    for (int i = 0; i < 3; ++i) {
        // The first value is logged inside start(), before any frame, hence 0. The two frames then
        // add 1 and 2.
        frameLog.push_back(static_cast<int>(s.frameCount()));
        co_await nextFrame();
    }
}
} // namespace

TEST_F(SchedulerTest, NextFrameResumesOncePerFrame)
{
    std::vector<int> frameLog;
    s.start(&ownerA, frames(frameLog, s));
    EXPECT_TRUE(s.hasFrameWaiters());
    s.advanceTo(0.01);
    s.advanceTo(0.02);
    EXPECT_EQ(frameLog, (std::vector<int>{0, 1, 2}));
}

TEST_F(SchedulerTest, NextDueTimeSkipsCancelledEntries)
{
    TimerId early = s.after(&ownerA, 0.1, [] {});
    s.after(&ownerA, 0.7, [] {});
    s.cancel(early);
    ASSERT_TRUE(s.nextDueTime().has_value());
    EXPECT_DOUBLE_EQ(*s.nextDueTime(), 0.7);
}

namespace {
// Counts how often a coroutine's local variables are destroyed. The wait of 10 seconds is not
// reached in the test, so the count can rise only when the suspended frame itself is freed.
struct FrameGuard {
    int* destroyed;
    ~FrameGuard() { ++*destroyed; }
};

Routine holdsGuard(int* destroyed)
{
    FrameGuard guard{destroyed};
    co_await wait(10);
}
} // namespace

TEST_F(SchedulerTest, SuspendedRoutinesAreFreedByStopAndByTheSchedulerGoing)
{
    int destroyed = 0;
    s.start(&ownerA, holdsGuard(&destroyed));
    s.stopAll(&ownerA);
    EXPECT_EQ(destroyed, 1);
    {
        Scheduler other;
        other.start(&ownerA, holdsGuard(&destroyed));
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2); // the suspended frame went with its scheduler
}

TEST_F(SchedulerTest, AHeldOwnerWaitsAsLongAsTheHoldLastedAndOthersRunOn)
{
    s.after(&ownerA, 1.0, [&] { log.push_back("a1@" + std::to_string(s.now()).substr(0, 4)); });
    s.after(&ownerA, 1.0, [&] { log.push_back("a2@" + std::to_string(s.now()).substr(0, 4)); });
    s.after(&ownerB, 1.0, [&] { log.push_back("b@" + std::to_string(s.now()).substr(0, 4)); });
    s.start(&ownerA, steps(s, log, "r"));
    run(0.25);
    s.hold(&ownerA);
    EXPECT_TRUE(s.isHeld(&ownerA));
    // Asked for during the hold: its wait counts from the release.
    s.after(&ownerA, 0.5, [&] { log.push_back("late@" + std::to_string(s.now()).substr(0, 4)); });
    s.after(&ownerA, 0, [&] { log.push_back("next@" + std::to_string(s.now()).substr(0, 4)); });
    run(3.0);
    // Only the other owner ran, and nothing of the held one is due.
    EXPECT_EQ(log, (std::vector<std::string>{"r0@0.00", "b@1.00"}));
    EXPECT_FALSE(s.nextDueTime().has_value());
    s.hold(&ownerA); // again: the first hold's start counts
    // The hold lasted from 0.25 to 3.0, so what was pending moves by 2.75: the routine from 0.5 to
    // 3.25 and the two calls from 1.0 to 3.75. Calls asked for during the hold count from 3.0,
    // which gives 3.00 and 3.50. The routine's last step follows 0.6 after its own, at 3.85.
    s.release(&ownerA);
    EXPECT_FALSE(s.isHeld(&ownerA));
    run(6.0, 0.05);
    EXPECT_EQ(log, (std::vector<std::string>{"r0@0.00", "b@1.00", "next@3.00", "r1@3.25", "late@3.50", "a1@3.75",
                                             "a2@3.75", "r2@3.85"}));
    s.release(&ownerA); // not held: nothing happens
}

TEST_F(SchedulerTest, StoppingAHeldOwnerCancelsWhatItHeld)
{
    s.after(&ownerA, 0.5, [&] { log.push_back("a"); });
    s.start(&ownerA, steps(s, log, "r"));
    s.hold(&ownerA);
    run(1.0);
    s.stopAll(&ownerA);
    // The stop has already dropped the held work, so the release must not bring any of it back.
    s.release(&ownerA);
    run(3.0);
    EXPECT_EQ(log, (std::vector<std::string>{"r0@0.00"}));
    EXPECT_EQ(s.routineCount(), 0u);
}
