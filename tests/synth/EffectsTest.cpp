/*
 * Renders the game's short effect clips and checks them in two ways. A parameterised suite applies
 * the same checks to each clip listed at its instantiation: length, channel count, level, silent
 * edges and repeatability. The EffectCharacter tests then measure what a listener should notice in
 * particular clips, using dominantHz for pitch, spectralCentroid for brightness and rms for onsets
 * and decay. Each test renders its own sound, so none depends on another.
 */
#include "TestSupport.h"

#include "synth/Dsp.h"
#include "synth/Effects.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace mindi::synth {
namespace {

using test::dominantHz;
using test::excerpt;
using test::spectralCentroid;

TEST(EffectList, NamesAreTheClipNamesInOrder)
{
    // The game finds each clip by exactly this name (note the lower-case coinSlide).
    const std::vector<std::string> expected = {"ButtonTap", "CoinJingle", "coinSlide",   "CoinTick",
                                               "LevelLose", "LevelWin",   "MessagePing", "Slide"};
    std::vector<std::string> names;
    for (const EffectClip& clip : effectClips())
        names.emplace_back(clip.name);
    // Comparing whole vectors checks count, order and spelling together. A new clip needs an entry
    // here and a ClipCase below to get the common checks.
    EXPECT_EQ(names, expected);
}

struct ClipCase {
    const char* name;
    double minSeconds;
    double maxSeconds;
};

// GoogleTest finds this by argument-dependent lookup and prints the clip's name in failures
// instead of the struct's raw bytes.
void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

// Used as the suffix of the test name, so clip names must be unique and free of spaces or
// punctuation.
std::string caseName(const ::testing::TestParamInfo<ClipCase>& info) { return info.param.name; }

// The match is case-sensitive. An unknown name throws, so a misspelt ClipCase fails with that name
// instead of dereferencing the end iterator.
const EffectClip& clipNamed(const std::string& name)
{
    auto clips = effectClips();
    auto it = std::find_if(clips.begin(), clips.end(), [&](const EffectClip& c) { return c.name == name; });
    if (it == clips.end())
        throw std::runtime_error("no clip " + name);
    return *it;
}

class EffectClipTest : public ::testing::TestWithParam<ClipCase> {
protected:
    // Renders anew on each call; the Deterministic test relies on this to compare two separate
    // renders.
    Sound render() const { return clipNamed(GetParam().name).render(); }
};

TEST_P(EffectClipTest, LengthAndChannels)
{
    Sound sound = render();
    EXPECT_EQ(sound.channels, 1);
    EXPECT_GE(sound.seconds(), GetParam().minSeconds);
    EXPECT_LE(sound.seconds(), GetParam().maxSeconds);
}

TEST_P(EffectClipTest, AudibleAndNeverClipping)
{
    Sound sound = render();
    // ASSERT stops at the first NaN or infinity, since the level checks below would mean nothing
    // after one.
    for (float s : sound.samples)
        ASSERT_TRUE(std::isfinite(s));
    double peakDb = gainToDb(peak(sound));
    EXPECT_LT(peak(sound), 1.0F);
    EXPECT_NEAR(peakDb, EFFECT_PEAK_DB, 0.5);
    EXPECT_GT(gainToDb(rms(sound)), -30.0) << "hardly audible";
}

TEST_P(EffectClipTest, StartsAndEndsAtSilence)
{
    Sound sound = render();
    // More than eight frames means the four samples inspected at each end exist and do not
    // overlap.
    ASSERT_GT(sound.frames(), 8U);
    float top = peak(sound);
    EXPECT_EQ(sound.samples.front(), 0.0F);
    EXPECT_LT(std::fabs(sound.samples.back()), 1e-4F);
    // The first and last few samples are a ramp, not a step: no click at either end.
    for (std::size_t i = 0; i < 4; ++i) {
        // Both limits scale with the clip's own peak, and the end is held ten times tighter than
        // the start.
        EXPECT_LT(std::fabs(sound.samples[i]), 0.1F * top) << "onset sample " << i;
        EXPECT_LT(std::fabs(sound.samples[sound.samples.size() - 1 - i]), 0.01F * top) << "end sample " << i;
    }
}

TEST_P(EffectClipTest, Deterministic) { EXPECT_EQ(render().samples, render().samples); }

INSTANTIATE_TEST_SUITE_P(Clips, EffectClipTest,
                         ::testing::Values(ClipCase{"ButtonTap", 0.06, 0.09}, ClipCase{"CoinJingle", 0.4, 0.7},
                                           ClipCase{"coinSlide", 0.3, 0.8}, ClipCase{"CoinTick", 0.02, 0.08},
                                           ClipCase{"LevelLose", 0.8, 2.5}, ClipCase{"LevelWin", 0.8, 2.0},
                                           ClipCase{"MessagePing", 0.3, 0.8}, ClipCase{"Slide", 0.2, 0.3}),
                         caseName);

TEST(EffectCharacter, FanfareRisesAndLoseMotifFalls)
{
    Sound win = renderLevelWin();
    double winStart = dominantHz(excerpt(win, 0.01, 0.11), 200.0, 2000.0);
    double winEnd = dominantHz(excerpt(win, 0.5, 0.8), 200.0, 2000.0);
    // A factor of 1.5 is a musical fifth upwards.
    EXPECT_GT(winEnd, winStart * 1.5) << winStart << " Hz -> " << winEnd << " Hz";

    Sound lose = renderLevelLose();
    double loseStart = dominantHz(excerpt(lose, 0.02, 0.22), 150.0, 1500.0);
    double loseEnd = dominantHz(excerpt(lose, 0.95, 1.25), 150.0, 1500.0);
    // One semitone down is a factor of about 0.944, so the fall has to exceed a semitone.
    EXPECT_LT(loseEnd, loseStart * 0.92) << loseStart << " Hz -> " << loseEnd << " Hz";
}

TEST(EffectCharacter, NoiseSweepsRise)
{
    // early and late are the start times, in seconds, of two 50 ms windows.
    struct Case {
        const char* name;
        Sound (*render)();
        double early;
        double late;
    };
    for (const Case& c : {Case{"Slide", renderSlide, 0.03, 0.17}, Case{"coinSlide", renderCoinSlide, 0.05, 0.3}}) {
        Sound sound = c.render();
        double before = spectralCentroid(excerpt(sound, c.early, c.early + 0.05), 200.0, 12000.0);
        // excerpt clamps at the end of the sound: for a Slide of 0.2 s the late window would cover
        // only 0.17 to 0.2 s.
        double after = spectralCentroid(excerpt(sound, c.late, c.late + 0.05), 200.0, 12000.0);
        EXPECT_GT(after, before * 1.2) << c.name << ": " << before << " Hz -> " << after << " Hz";
    }
}

TEST(EffectCharacter, CoinJingleIsSeveralBrightStrikes)
{
    Sound sound = renderCoinJingle();
    // Onsets: 5 ms frames whose level jumps well above the frame before.
    const double frame = 0.005;
    int strikes = 0;
    double previous = 0.0;
    for (double t = 0.0; t + frame <= sound.seconds(); t += frame) {
        std::vector<float> part = excerpt(sound, t, t + frame);
        double level = rms(Sound{1, part});
        // The ratio finds the jump and the floor of 0.05 ignores quiet ripple. Levels 0.02, 0.10,
        // 0.12, 0.08, 0.20 count two strikes, at 0.10 and 0.20. As previous starts at zero, a loud
        // first frame counts too.
        if (level > 1.6 * previous && level > 0.05)
            ++strikes;
        previous = level;
    }
    EXPECT_GE(strikes, 2);
    EXPECT_LE(strikes, 4);
    EXPECT_GT(dominantHz(excerpt(sound, 0.0, 0.2), 300.0, 8000.0), 1500.0) << "a coin rings high";
}

TEST(EffectCharacter, PingDecays)
{
    Sound sound = renderMessagePing();
    double head = rms(Sound{1, excerpt(sound, 0.0, 0.1)});
    double tail = rms(Sound{1, excerpt(sound, sound.seconds() - 0.1, sound.seconds())});
    // 20 dB down means the last 100 ms has less than a tenth of the opening's amplitude.
    EXPECT_LT(gainToDb(tail), gainToDb(head) - 20.0);
}

} // namespace
} // namespace mindi::synth
