/*
 * Pins down mixing and level arithmetic on buffers mostly small enough to work out by hand.
 * mixWrapped and mixAt both add a source at a frame offset, but the first carries any overrun
 * round to the loop's start while the second discards it. Each is tried with mono samples placed
 * by Pan gains and with a stereo Sound scaled by one gain. Stereo samples are interleaved, so
 * expected vectors read left, right, left, right.
 */
#include "synth/Sound.h"
#include "synth/Dsp.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace mindi::synth {
namespace {

TEST(SynthMixing, WrappedSourceContinuesAtLoopStart)
{
    Sound loop = Sound::silence(2, 10);
    mixWrapped(loop, std::vector<float>{1, 2, 3, 4, 5}, 7, Pan{1.0F, 0.5F});
    // From frame 7 of 10, the values 1, 2, 3 fill frames 7 to 9, and 4, 5 wrap to frames 0 and 1.
    const std::vector<float> left = {4, 5, 0, 0, 0, 0, 0, 1, 2, 3};
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(loop.at(i, 0), left[i]) << i;
        EXPECT_EQ(loop.at(i, 1), left[i] * 0.5F) << i;
    }
}

TEST(SynthMixing, WrappedStartBeyondLoopAndLongerThanLoop)
{
    Sound loop = Sound::silence(1, 4);
    mixWrapped(loop, std::vector<float>(10, 1.0F), 6, Pan{1.0F, 1.0F});
    // Ten frames from frame 6 (= 2): frames 2, 3 get three layers, 0, 1 two.
    EXPECT_EQ(loop.samples, (std::vector<float>{2, 2, 3, 3}));

    Sound stereo = Sound::silence(2, 3);
    Sound source{2, {1, 10, 2, 20}};
    // Frame pair (1, 10) lands on the last frame and (2, 20) wraps to the first; pairs must stay
    // together.
    mixWrapped(stereo, source, 2, 1.0F);
    EXPECT_EQ(stereo.samples, (std::vector<float>{2, 20, 0, 0, 1, 10}));
}

TEST(SynthMixing, MixAtDropsWhatFallsPastTheEnd)
{
    Sound target = Sound::silence(1, 4);
    // The third value would land on frame 4 of a four-frame target and is dropped.
    mixAt(target, std::vector<float>{1, 2, 3}, 2, Pan{2.0F, 0.0F});
    EXPECT_EQ(target.samples, (std::vector<float>{0, 0, 2, 4}));

    Sound stereo = Sound::silence(2, 2);
    mixAt(stereo, Sound{2, {1, 2, 3, 4}}, 1, 0.5F);
    EXPECT_EQ(stereo.samples, (std::vector<float>{0, 0, 0.5F, 1.0F}));
}

TEST(SynthMixing, PanIsEqualPower)
{
    for (double pan : {-1.0, -0.3, 0.0, 0.6, 1.0}) {
        Pan g = panGains(pan);
        EXPECT_NEAR(g.left * g.left + g.right * g.right, 1.0, 1e-6) << pan;
    }
    EXPECT_NEAR(panGains(-1.0).right, 0.0, 1e-6);
    EXPECT_NEAR(panGains(1.0).left, 0.0, 1e-6);
    EXPECT_NEAR(panGains(0.0).left, panGains(0.0).right, 1e-6);
}

TEST(SynthLevels, NormalizeAndMeasure)
{
    Sound sound{1, {0.1F, -0.4F, 0.2F, 0.0F}};
    // The peak is a magnitude, so -0.4 sets the gain: 0.501 / 0.4, about 1.25.
    normalizePeak(sound, -6.0);
    EXPECT_NEAR(peak(sound), dbToGain(-6.0), 1e-6);
    EXPECT_NEAR(sound.samples[0], -sound.samples[1] / 4.0F, 1e-6); // shape kept

    Sound silent = Sound::silence(1, 8);
    // Silence has no peak to scale from and must stay zero rather than turn into NaN.
    normalizePeak(silent, -3.0);
    EXPECT_EQ(peak(silent), 0.0F);
    EXPECT_EQ(rms(silent), 0.0);
    EXPECT_NEAR(rms(Sound{1, {1.0F, -1.0F, 1.0F, -1.0F}}), 1.0, 1e-12);
}

TEST(SynthLevels, FadeEdgesReachesZeroAndLeavesTheMiddle)
{
    Sound sound{2, std::vector<float>(2 * 1000, 1.0F)};
    fadeEdges(sound, 0.001, 0.002); // 44 and 88 frames
    EXPECT_EQ(sound.at(0, 0), 0.0F);
    EXPECT_EQ(sound.at(0, 1), 0.0F);
    EXPECT_EQ(sound.at(999, 0), 0.0F);
    EXPECT_EQ(sound.at(999, 1), 0.0F);
    // Frame 22 is half way through the 44-frame fade; the wide bounds leave the exact curve open.
    EXPECT_GT(sound.at(22, 0), 0.3F);
    EXPECT_LT(sound.at(22, 0), 0.7F);
    EXPECT_EQ(sound.at(500, 0), 1.0F);
    for (std::size_t i = 1; i < 44; ++i)
        EXPECT_GE(sound.at(i, 0), sound.at(i - 1, 0)) << "fade-in not monotonic at " << i;
}

} // namespace
} // namespace mindi::synth
