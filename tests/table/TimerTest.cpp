// The turn timer: its time-out is due at start + (duration - elapsed) whatever the frames,
// and the ring's fill follows the clock.
#include "table/Timer.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace mindi;

namespace {

// Runs a Timer and its ring Sprite on one node, under a context whose clock moves only when run()
// sets it. Members initialise in declaration order, so ctx exists before scope is built from it.
struct TimerTest : ::testing::Test {
    std::unique_ptr<AppContext> ctx = std::make_unique<AppContext>(AppOptions::manual());
    std::optional<ContextScope> scope{*ctx};
    Node* node = nullptr;
    Sprite* ring = nullptr;
    Timer* timer = nullptr;
    // One entry per time-out: the timer's id and the scheduler's time at the moment the handler
    // ran.
    std::vector<std::pair<int, double>> timeOuts;
    ScopedHandler<int> watch;

    void SetUp() override
    {
        Node& group = ctx->world().addChild("Group");
        Node& n = group.addChild("Ring");
        ring = &n.add<Sprite>("svg/ui/coin.svg");
        ring->setFillMode(FillMode::Radial360);
        timer = &n.add<Timer>();
        timer->mId = 3;
        node = &n;
        // The handler captures this, so it must be released before the fixture goes; TearDown does
        // that first.
        watch = ScopedHandler<int>(Timer::onTimeOut(),
                                   [this](int id) { timeOuts.emplace_back(id, ctx->scheduler().now()); });
    }
    // Undone in reverse order of set-up: the handler, then the scope that refers to the context,
    // then the context itself.
    void TearDown() override
    {
        watch.reset();
        scope.reset();
        ctx.reset();
    }
    // Frames of `step` seconds up to `until`.
    void run(double until, double step)
    {
        // The 1e-9 slack stops rounding in repeated additions from causing one more tiny frame at
        // the end. The last step is cut to land on until: 7-second frames up to 30 fall at 7, 14,
        // 21, 28 and 30.
        while (ctx->scheduler().now() < until - 1e-9) {
            double next = std::min(until, ctx->scheduler().now() + step);
            ctx->manualClock()->set(next);
            ctx->frame();
        }
    }
};

} // namespace

TEST_F(TimerTest, RunsOutOnceAtItsMomentAtAnyFrameRate)
{
    // With 7-second frames the first frame past the due moment is at t0 + 21, yet the recorded
    // time must still be t0 + 20. Running on to t0 + 30 would also show a second time-out.
    for (double step : {0.016, 0.5, 7.0}) {
        timeOuts.clear();
        double t0 = ctx->scheduler().now();
        timer->start(0);
        run(t0 + 30, step);
        ASSERT_EQ(timeOuts.size(), 1u) << "frames of " << step;
        EXPECT_EQ(timeOuts[0].first, 3);
        EXPECT_NEAR(timeOuts[0].second, t0 + 20, 1e-9) << "frames of " << step;
        EXPECT_FALSE(timer->coolingDown);
        EXPECT_FLOAT_EQ(ring->fillAmount(), 1) << "the ring stays full until stopped";
        EXPECT_TRUE(node->activeSelf());
        timer->stop();
    }
}

TEST_F(TimerTest, StartedWithTimeGoneRunsOutForTheRest)
{
    // 12 of the 20 seconds are already gone, so 8 remain.
    timer->start(12);
    run(7.9, 0.1);
    EXPECT_TRUE(timeOuts.empty());
    run(8.1, 0.1);
    ASSERT_EQ(timeOuts.size(), 1u);
    EXPECT_NEAR(timeOuts[0].second, 8.0, 1e-9);
}

TEST_F(TimerTest, FillAndElapsedFollowTheClock)
{
    timer->start(0);
    EXPECT_TRUE(node->activeSelf());
    EXPECT_FLOAT_EQ(ring->fillAmount(), 0);
    // 5 of 20 seconds gives a fill of 0.25.
    run(5, 5); // one long frame
    EXPECT_NEAR(timer->totalSecs, 5, 1e-4);
    EXPECT_NEAR(ring->fillAmount(), 0.25, 1e-4);
    run(10, 0.25);
    EXPECT_NEAR(timer->totalSecs, 10, 1e-4);
    EXPECT_NEAR(timer->onlineTimer, 9.75, 1e-4) << "as of the previous frame";
    EXPECT_NEAR(timer->stepVal, 0.5, 1e-4);
}

TEST_F(TimerTest, StopHidesAndCancelsAndRestartBeginsAfresh)
{
    timer->start(0);
    run(15, 1);
    timer->stop();
    EXPECT_FALSE(node->activeSelf());
    EXPECT_FALSE(node->parent()->activeSelf()) << "the ring's group goes with it";
    EXPECT_FLOAT_EQ(ring->fillAmount(), 1);
    EXPECT_FLOAT_EQ(timer->totalSecs, 0);
    // Goes well past 20, when the stopped turn would have run out.
    run(40, 1);
    EXPECT_TRUE(timeOuts.empty());

    timer->start(0);
    run(50, 1);
    // The turn started at 40 was due at 60; started again at 50 it is due at 70. Frames fall at
    // 69.5, 70.5 and 71, so the time-out comes between two frames.
    timer->start(0); // restarting a running timer begins the turn again
    run(69.5, 1);
    EXPECT_TRUE(timeOuts.empty());
    run(71, 1);
    ASSERT_EQ(timeOuts.size(), 1u);
    EXPECT_NEAR(timeOuts[0].second, 70, 1e-9);
}

TEST_F(TimerTest, AnotherDurationFromTheScene)
{
    // Set before start: 5 seconds with 1 gone leaves 4.
    timer->duration = 5;
    timer->start(1);
    run(10, 0.3);
    ASSERT_EQ(timeOuts.size(), 1u);
    EXPECT_NEAR(timeOuts[0].second, 4, 1e-9);
}
