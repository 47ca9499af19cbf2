/*
 * Checks the easing curves as plain functions, and the tween system against a clock that moves
 * only when told to. The fixture tests follow one path: start a tween on a node of the context's
 * world, advance the manual clock, run one frame, then read back the node or a variable that a
 * callback wrote. The clock has to move before the frame, since the frame is what carries the new
 * time to the tweens. One frame may cover several seconds, so the tests also pin down what happens
 * when a delay, a loop or a completion falls in the middle of it.
 */
#include "engine/Tween.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace mindi;

TEST(EaseTest, CurvesStartAtZeroEndAtOneAndHaveTheirShape)
{
    struct Case {
        Ease ease;
        float atHalf; // value at t = 0.5
    };
    // OutBounce at 0.5 lies in the second bounce: 7.5625 * (0.5 - 1.5/2.75)^2 + 0.75 = 0.015625 +
    // 0.75. InBack is 2.70158 t^3 - 1.70158 t^2, which is already negative at the half, about
    // -0.088.
    const Case cases[] = {
        {Ease::Linear, 0.5f},
        {Ease::InCirc, 1 - std::sqrt(0.75f)},
        {Ease::OutCirc, std::sqrt(0.75f)},
        {Ease::InOutCirc, 0.5f},
        {Ease::InCubic, 0.125f},
        {Ease::OutCubic, 0.875f},
        {Ease::SmootherStep, 0.5f},
        {Ease::InBack, 0.125f * 2.70158f - 0.25f * 1.70158f},
        {Ease::OutBounce, 0.765625f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(applyEase(c.ease, 0), 0, 1e-5);
        EXPECT_NEAR(applyEase(c.ease, 1), 1, 1e-5);
        EXPECT_NEAR(applyEase(c.ease, 0.5f), c.atHalf, 1e-4);
    }
    EXPECT_LT(applyEase(Ease::InBack, 0.2f), 0); // back curves overshoot below the start
    // 6t^5 - 15t^4 + 10t^3 at 0.25 is 0.005859375 - 0.05859375 + 0.15625. The value at the half is
    // 0.5 for a plain line too, so this point is what tells the curve apart.
    EXPECT_NEAR(applyEase(Ease::SmootherStep, 0.25f), 0.103515625f, 1e-6);
}

namespace {
struct TweenFixture : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    void step(double dt)
    {
        ctx.manualClock()->advance(dt);
        ctx.frame();
    }
};
} // namespace

TEST_F(TweenFixture, MoveInterpolatesAndCompletesExactlyOnce)
{
    Node& n = ctx.world().addChild("n");
    int completed = 0;
    ctx.tweens().move(n, {100, 0}, 1.0).ease(Ease::Linear).onComplete([&] { ++completed; });
    step(0.25);
    EXPECT_NEAR(n.position().x, 25, 1e-3);
    step(0.5);
    EXPECT_NEAR(n.position().x, 75, 1e-3);
    step(5.0); // a long frame lands on the end value
    EXPECT_FLOAT_EQ(n.position().x, 100);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(ctx.tweens().activeCount(), 0u);
}

TEST_F(TweenFixture, CompletionChainsWithoutDriftAtAnyFrameRate)
{
    // Two 0.3 s tweens chained through the callback, then a 0.4 s call: the final moment is
    // 1.0 s whatever the frame length.
    for (double frameLen : {0.016, 0.1, 0.35, 2.0}) {
        // A fresh context for each frame length starts its clock anew, so nothing carries over
        // from the pass before.
        AppContext c{AppOptions::manual()};
        Node& n = c.world().addChild("n");
        double doneAt = -1;
        c.tweens().move(n, {1, 0}, 0.3).onComplete([&] {
            c.tweens().move(n, {2, 0}, 0.3).onComplete([&] {
                // now() has to give the moment the callback was due, not the end of the frame.
                // With 2.0 s frames the whole chain runs inside the first one, at 0.3, 0.6 and
                // 1.0; reading the frame's end would give 2.0.
                c.scheduler().after(&n, 0.4, [&] { doneAt = c.scheduler().now(); });
            });
        });
        // The cap ends the loop if the chain never finishes. At the shortest frame, 200 passes
        // cover 3.2 s, well past the 1.0 s needed.
        for (int i = 0; i < 200 && doneAt < 0; ++i) {
            c.manualClock()->advance(frameLen);
            c.frame();
        }
        EXPECT_NEAR(doneAt, 1.0, 1e-9) << "frame " << frameLen;
    }
}

TEST_F(TweenFixture, DelayHoldsStartAndStartHookRunsOnTime)
{
    Node& n = ctx.world().addChild("n");
    n.setAlpha(1);
    double startedAt = -1;
    ctx.tweens().fade(n, 0, 0.5).delay(0.2).ease(Ease::Linear).onStart([&] { startedAt = ctx.scheduler().now(); });
    step(0.1);
    EXPECT_FLOAT_EQ(n.alpha(), 1);
    EXPECT_LT(startedAt, 0);
    // The start falls inside this frame, which runs from 0.1 to 0.45, yet the hook must still see
    // 0.2. The alpha has gone half of the way: 1 - 0.25/0.5.
    step(0.35); // 0.45: 0.25 s into the fade
    EXPECT_NEAR(startedAt, 0.2, 1e-9);
    EXPECT_NEAR(n.alpha(), 0.5, 1e-3);
}

TEST_F(TweenFixture, UndelayedStartHookRunsBeforeTheCallReturns)
{
    Node& n = ctx.world().addChild("n");
    bool started = false;
    // The hook is chained on after the tween is made, so it has to run by the end of this
    // statement, with no frame in between.
    ctx.tweens().scale(n, {2, 2}, 0.5).onStart([&] { started = true; });
    EXPECT_TRUE(started);
}

TEST_F(TweenFixture, CancelTargetStopsWithoutCallbackOrCompletesOnRequest)
{
    Node& a = ctx.world().addChild("a");
    Node& b = ctx.world().addChild("b");
    int doneA = 0, doneB = 0;
    ctx.tweens().move(a, {10, 0}, 1).onComplete([&] { ++doneA; });
    ctx.tweens().move(b, {10, 0}, 1).onComplete([&] { ++doneB; });
    step(0.5);
    ctx.tweens().cancelTarget(&a);
    // The true asks for completion: b jumps to its end value and its callback runs inside this
    // call. Without it, a stays where the last frame left it.
    ctx.tweens().cancelTarget(&b, true);
    EXPECT_EQ(doneA, 0);
    EXPECT_EQ(doneB, 1);
    EXPECT_FLOAT_EQ(b.position().x, 10);
    float aStopped = a.position().x;
    step(1);
    EXPECT_FLOAT_EQ(a.position().x, aStopped);
}

TEST_F(TweenFixture, DestroyedNodeTakesItsTweensAlong)
{
    Node& n = ctx.world().addChild("n");
    bool done = false;
    ctx.tweens().move(n, {10, 0}, 1).onComplete([&] { done = true; });
    n.destroy();
    step(0.1);
    EXPECT_EQ(ctx.tweens().activeCount(), 0u);
    step(2);
    EXPECT_FALSE(done);
}

TEST_F(TweenFixture, LoopsRestartYoyoAndForever)
{
    Node& n = ctx.world().addChild("n");
    float v = 0;
    ctx.tweens().value(&n, 0, 1, 1.0, [&](float x) { v = x; }).ease(Ease::Linear).loops(2, LoopType::Yoyo);
    // One full loop takes 1 s, so 0.25 s of the second, backward loop has passed: 1 - 0.25.
    step(1.25);
    EXPECT_NEAR(v, 0.75, 1e-3); // coming back
    step(1.0);
    EXPECT_NEAR(v, 0, 1e-6); // an even number of yoyo loops ends at the start
    float r = 0;
    ctx.tweens().value(&n, 0, 360, 2.0, [&](float x) { r = x; }).ease(Ease::Linear).loops(-1);
    // 5 s are two and a half loops of 2 s, so the third is halfway: 180 of 360. The yoyo tween has
    // ended by now, which leaves one active.
    step(5.0);
    EXPECT_NEAR(r, 180, 1e-2);
    EXPECT_EQ(ctx.tweens().activeCount(), 1u);
}

TEST_F(TweenFixture, OnlyAmbientTweensRunningIsToldApart)
{
    Node& drift = ctx.world().addChild("drift");
    Node& slide = ctx.world().addChild("slide");
    EXPECT_FALSE(ctx.tweens().animatingOnlyAmbient()); // nothing runs at all
    ctx.tweens().move(drift, {0, 10}, 1.8).loops(-1, LoopType::Yoyo).ambient();
    step(0.1);
    EXPECT_TRUE(ctx.tweens().animating());
    EXPECT_TRUE(ctx.tweens().animatingOnlyAmbient());

    ctx.tweens().move(slide, {200, 0}, 0.5).delay(0.2);
    step(0.1); // the slide waits for its delay: still only the drift moves
    EXPECT_TRUE(ctx.tweens().animatingOnlyAmbient());
    // 0.3 s after its call the slide is past its 0.2 s delay and 0.1 s into the move, so it now
    // counts as running.
    step(0.2);
    EXPECT_FALSE(ctx.tweens().animatingOnlyAmbient());
    step(0.6);
    EXPECT_FLOAT_EQ(slide.position().x, 200);
    EXPECT_TRUE(ctx.tweens().animatingOnlyAmbient());

    // With the drift gone nothing runs, and the answer is false again: it needs at least one
    // ambient tween, not just the absence of others.
    ctx.tweens().cancelTarget(&drift);
    EXPECT_FALSE(ctx.tweens().animatingOnlyAmbient());
}
