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
