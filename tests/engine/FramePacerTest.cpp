#include "engine/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mindi;

TEST(AmbientPacer, WaitsUntilTheMotionHasGoneMostOfAPixel)
{
    const double frame = 1.0 / 60;
    struct Case {
        const char* name;
        double gap;  // seconds since the frame before
        float moved; // pixels the changes moved in that time
        double wait; // until the next frame
    };
    const Case cases[] = {
        {"slow drift: 0.15 px in a frame", frame, 0.15f, AmbientPacer::STEP_PIXELS * frame / 0.15},
        {"drift of 6 px/s seen after a long wait", 0.05, 0.3f, AmbientPacer::STEP_PIXELS / 6},
        {"fast spin: never more often than a frame", frame, 3.0f, frame},
        {"a crawl: never less often than the longest wait", 0.1, 0.02f, AmbientPacer::LONGEST},
        {"nothing moved", 0.05, 0.0f, AmbientPacer::LONGEST},
        {"changes without a speed (colours)", 0.05, -1.0f, 2 * frame},
        {"the first frame after other motion", 3.0, 0.2f, frame},
        {"a fast pulse of colour", 2 * frame, -1.0f, 2 * frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AmbientPacer pacer(frame);
        pacer.built(10.0, 0);
        pacer.built(10.0 + c.gap, c.moved);
        EXPECT_NEAR(pacer.interval(), c.wait, 1e-6);
        EXPECT_NEAR(pacer.nextFrameAt(), 10.0 + c.gap + c.wait, 1e-6);
    }
}

TEST(AmbientPacer, FollowsASpeedThatChanges)
{
    // A sine drift slowing towards its turn: the waits lengthen, then shorten as it speeds up.
    AmbientPacer pacer;
    double t = 0;
    pacer.built(t, 0);
    std::vector<double> waits;
    for (float speed : {8.0f, 6.0f, 3.0f, 1.0f, 3.0f, 8.0f}) {
        double wait = pacer.interval();
        t += wait;
        pacer.built(t, static_cast<float>(speed * wait));
        waits.push_back(pacer.interval());
    }
    EXPECT_LT(waits[0], waits[2]);
    EXPECT_EQ(waits[3], AmbientPacer::LONGEST);
    EXPECT_NEAR(waits[5], AmbientPacer::STEP_PIXELS / 8, 1e-6);
}

// A leashed clock that wants to leap (idle, nothing due for a minute) gets RATE times the real
// time that passed, plus at most the credit after a stall; unleashed it leaps at once.
TEST(RealTimeLeash, GameTimeFollowsRealTimeWhileLeashed)
{
    RealTimeLeash leash;
    double game = 100;
    double real = 5;
    EXPECT_EQ(leash.allow(game, real, 60, false), 60);
    // The first leashed step starts from here: no credit yet.
    EXPECT_EQ(leash.allow(game, real, 60, true), 0);
    // A tenth of a real second later: one game second (the credit caps the lead).
    real += 0.1;
    double got = leash.allow(game, real, 60, true);
    EXPECT_NEAR(got, std::min(RealTimeLeash::RATE * 0.1, RealTimeLeash::CREDIT), 1e-9);
    game += got;
    // Small steps of real time, a leap wanted each time: game time tracks RATE x real time.
    const double startGame = game, startReal = real;
    for (int i = 0; i < 1000; ++i) {
        real += 0.001;
        game += leash.allow(game, real, 60, true);
    }
    EXPECT_NEAR(game - startGame, RealTimeLeash::RATE * (real - startReal), 0.02);
    // A long stall (the program was busy) is not made up for in one leap.
    real += 30;
    EXPECT_NEAR(leash.allow(game, real, 60, true), RealTimeLeash::CREDIT, 1e-9);
    // A step smaller than what is allowed is taken whole; real time going back gives nothing.
    EXPECT_EQ(leash.allow(game, real, 0.01, true), 0.01);
    EXPECT_EQ(leash.allow(game + 0.25, real - 1, 1, true), 0);
    // Unleashed again, then leashed: the old credit is gone.
    EXPECT_EQ(leash.allow(game, real + 100, 5, false), 5);
    EXPECT_EQ(leash.allow(game + 5, real + 100, 5, true), 0);
}
