#include "synth/Music.h"
#include "synth/Dsp.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace mindi::synth {
namespace {

class BackgroundMusic : public ::testing::Test {
protected:
    // Rendered once for the suite: it is the slowest thing the tests do.
    static void SetUpTestSuite() { sMusic = new Sound(renderBackgroundMusic()); }
    static void TearDownTestSuite()
    {
        delete sMusic;
        sMusic = nullptr;
    }
    static const Sound& music() { return *sMusic; }

    // The value at `rank` (0..1) of a sorted copy.
    static double percentile(std::vector<double> values, double rank)
    {
        std::sort(values.begin(), values.end());
        return values[static_cast<std::size_t>(rank * static_cast<double>(values.size() - 1))];
    }

private:
    static inline Sound* sMusic = nullptr;
};

TEST_F(BackgroundMusic, WholeBarsOfStereo)
{
    const Sound& m = music();
    EXPECT_EQ(m.channels, 2);
    EXPECT_EQ(m.frames(), MUSIC_LOOP_FRAMES);
    EXPECT_EQ(m.frames() % MUSIC_BAR_FRAMES, 0U);
    EXPECT_EQ(MUSIC_BAR_FRAMES * static_cast<std::size_t>(MUSIC_BEATS_PER_MINUTE),
              static_cast<std::size_t>(SAMPLE_RATE) * 60 * MUSIC_BEATS_PER_BAR);
    EXPECT_GE(m.seconds(), 24.0);
    EXPECT_LE(m.seconds(), 40.0);
}

TEST_F(BackgroundMusic, PeakAndLoudness)
{
    const Sound& m = music();
    for (float s : m.samples)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_LT(peak(m), 1.0F);
    EXPECT_NEAR(gainToDb(peak(m)), MUSIC_PEAK_DB, 0.5);
    EXPECT_GT(gainToDb(rms(m)), -30.0);
}

TEST_F(BackgroundMusic, NoBarFallsSilent)
{
    const Sound& m = music();
    const auto barSamples = static_cast<std::ptrdiff_t>(MUSIC_BAR_FRAMES * 2);
    for (int bar = 0; bar < MUSIC_BARS; ++bar) {
        auto first = m.samples.begin() + bar * barSamples;
        Sound part{2, std::vector<float>(first, first + barSamples)};
        EXPECT_GT(gainToDb(rms(part)), gainToDb(rms(m)) - 6.0) << "bar " << bar + 1;
    }
}

TEST_F(BackgroundMusic, LoopSeamIsContinuous)
{
    // Played on repeat, the last frame is followed by the first. Across that join both the
    // step and the change of slope must look like any other pair of frames in the loop; a
    // tail cut off at the end (or missing at the start) shows as an outlier here.
    const Sound& m = music();
    const std::size_t n = m.frames();
    for (int c = 0; c < 2; ++c) {
        auto x = [&](std::size_t i) { return static_cast<double>(m.at(i % n, c)); };
        std::vector<double> steps;
        std::vector<double> bends;
        for (std::size_t i = 0; i + 2 < n; ++i) {
            steps.push_back(std::fabs(x(i + 1) - x(i)));
            bends.push_back(std::fabs(x(i + 2) - 2.0 * x(i + 1) + x(i)));
        }
        double seamStep = std::fabs(x(0) - x(n - 1));
        double seamBend = std::max(std::fabs(x(0) - 2.0 * x(n - 1) + x(n - 2)),
                                   std::fabs(x(1) - 2.0 * x(0) + x(n - 1)));
        EXPECT_LE(seamStep, percentile(steps, 0.99)) << "channel " << c;
        EXPECT_LE(seamBend, percentile(bends, 0.99)) << "channel " << c;
    }
}

TEST_F(BackgroundMusic, Deterministic) { EXPECT_TRUE(renderBackgroundMusic().samples == music().samples); }

} // namespace
} // namespace mindi::synth
