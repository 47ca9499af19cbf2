/*
 * Checks the synthesiser's signal building blocks numerically: waveforms, pitch and decibel
 * conversion, envelopes, filters, noise and reverb. Most expected values come from closed formulas
 * or from the standard library's sin and exp, within a tolerance. Filters are judged by measured
 * gain: gainAt runs a sine through a configured filter and compares output energy with input
 * energy once the filter has settled. Noise is judged by repeatability and statistics, the reverb
 * by its response to a single impulse.
 */
#include "synth/Dsp.h"
#include "synth/Sound.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace mindi::synth {
namespace {

TEST(SynthWaveforms, SineMatchesLibraryOverWholeRange)
{
    // Negative and large phases included: the table lookup has to wrap both ways.
    double worst = 0.0;
    // Phase counts whole cycles, not radians. The step does not divide a cycle evenly, so each
    // cycle is sampled at slightly different points.
    for (double phase = -3.0; phase < 3.0; phase += 0.000731)
        worst = std::max(worst, std::fabs(sine(phase) - std::sin(2.0 * PI * phase)));
    for (double phase = 30000.0; phase < 30002.0; phase += 0.00913)
        worst = std::max(worst, std::fabs(sine(phase) - std::sin(2.0 * PI * phase)));
    EXPECT_LT(worst, 1e-5);
}

TEST(SynthWaveforms, TriangleCorners)
{
    struct Case {
        double phase;
        float expected;
    };
    // Whole cycles drop out: -0.25 is the same point as 0.75, and both 2.125 and -1.875 reduce to
    // 0.125, half way up the first rise.
    for (Case c : {Case{0.0, 0.0F}, Case{0.25, 1.0F}, Case{0.5, 0.0F}, Case{0.75, -1.0F}, Case{-0.25, -1.0F},
                   Case{2.125, 0.5F}, Case{-1.875, 0.5F}}) {
        EXPECT_NEAR(triangle(c.phase), c.expected, 1e-6) << "phase " << c.phase;
    }
}

TEST(SynthWaveforms, MidiAndDecibels)
{
    // Twelve notes double the frequency: 81 is an octave above 69, and 60 is nine notes below it,
    // 440 * 2^(-9/12) = 261.6256.
    EXPECT_DOUBLE_EQ(midiToHz(69.0), 440.0);
    EXPECT_NEAR(midiToHz(60.0), 261.6256, 1e-3);
    EXPECT_NEAR(midiToHz(81.0), 880.0, 1e-9);
    EXPECT_NEAR(dbToGain(-6.0), 0.501187, 1e-6);
    EXPECT_NEAR(gainToDb(dbToGain(-3.0)), -3.0, 1e-12);
}

TEST(SynthEnvelope, AdsrLevels)
{
    // Attack, decay and release are in seconds; the third value, sustain, is a level.
    const Adsr env{0.1, 0.2, 0.5, 0.4};
    struct Case {
        double t;
        double held;
        double expected;
    };
    const Case cases[] = {
        {-0.01, 1.0, 0.0},                    // before the note
        {0.0, 1.0, 0.0},   {0.05, 1.0, 0.5},  // half way up
        {0.1, 1.0, 1.0},                      // top of the attack
        {0.3, 1.0, 0.5},                      // decayed to sustain
        {0.9, 1.0, 0.5},                      // sustaining
        {1.2, 1.0, 0.25},                     // half way through the release
        {1.4, 1.0, 0.0},                      // released
        {2.0, 1.0, 0.0},   {0.24, 0.04, 0.2}, // let go during the attack: releases from where it got to (0.4)
    };
    for (const Case& c : cases)
        EXPECT_NEAR(env.level(c.t, c.held), c.expected, 1e-9) << "t " << c.t << " held " << c.held;
    // The release starts when the note is let go: 1.0 held + 0.4 release.
    EXPECT_DOUBLE_EQ(env.length(1.0), 1.4);
}

TEST(SynthEnvelope, StrikeRisesSmoothlyThenDecays)
{
    EXPECT_EQ(strike(0.0, 0.001, 0.1), 0.0);
    // A tenth of the way into the attack a straight ramp would already be near 0.1, so this bound
    // demands a softer start.
    EXPECT_LT(strike(0.0001, 0.001, 0.1), 0.05);
    // The decay is timed from the strike itself, not from the end of the attack: exp(-0.001 / 0.1)
    // = exp(-0.01).
    EXPECT_NEAR(strike(0.001, 0.001, 0.1), std::exp(-0.01), 1e-12);
    EXPECT_NEAR(strike(0.1, 0.001, 0.1), std::exp(-1.0), 1e-12);
}

// Steady-state gain of a filter for a sine at `hz`.
template <typename Filter>
double gainAt(Filter filter, double hz)
{
    // The first 8192 samples run through the filter uncounted, so its start-up transient does not
    // colour the measurement.
    const std::size_t settle = 8192;
    const std::size_t measure = 8192;
    double in = 0.0;
    double out = 0.0;
    for (std::size_t i = 0; i < settle + measure; ++i) {
        float x = sine(hz * static_cast<double>(i) / SAMPLE_RATE);
        float y = filter.process(x);
        if (i >= settle) {
            in += static_cast<double>(x) * x;
            out += static_cast<double>(y) * y;
        }
    }
    // Both sums cover the same samples, so their ratio is a power ratio and the root turns it into
    // an amplitude gain.
    return std::sqrt(out / in);
}

TEST(SynthFilters, BiquadResponses)
{
    using Type = Biquad::Type;
    struct Case {
        Type type;
        double cutoff;
        double probe;
        double minGain;
        double maxGain;
    };
    // Probes sit at the corner, a decade below it and three octaves above it.
    const Case cases[] = {
        {Type::LowPass, 1000.0, 100.0, 0.97, 1.03},
        {Type::LowPass, 1000.0, 1000.0, 0.65, 0.76}, // -3 dB at the corner with Q = 1/sqrt(2)
        {Type::LowPass, 1000.0, 8000.0, 0.0, 0.03},
        {Type::HighPass, 1000.0, 100.0, 0.0, 0.02},
        {Type::HighPass, 1000.0, 8000.0, 0.97, 1.03},
        {Type::BandPass, 1000.0, 1000.0, 0.97, 1.03},
        {Type::BandPass, 1000.0, 100.0, 0.0, 0.2},
        {Type::BandPass, 1000.0, 8000.0, 0.0, 0.2},
    };
    for (const Case& c : cases) {
        Biquad filter;
        filter.set(c.type, c.cutoff, 1.0 / std::sqrt(2.0));
        double gain = gainAt(filter, c.probe);
        EXPECT_GE(gain, c.minGain) << static_cast<int>(c.type) << " at " << c.probe << " Hz";
        EXPECT_LE(gain, c.maxGain) << static_cast<int>(c.type) << " at " << c.probe << " Hz";
    }
}

TEST(SynthFilters, OnePoleLowPass)
{
    OnePoleLowPass filter;
    filter.setCutoff(500.0);
    // A first-order low-pass has gain 1 / sqrt(1 + (f / fc)^2): about 0.998 at 30 Hz and 0.05 at
    // 10 kHz.
    EXPECT_GT(gainAt(filter, 30.0), 0.99);
    EXPECT_LT(gainAt(filter, 10000.0), 0.07);
}

TEST(SynthNoise, SameSeedSameNoiseOtherSeedOtherNoise)
{
    Noise a(42);
    Noise b(42);
    Noise c(43);
    int differ = 0;
    for (int i = 0; i < 1000; ++i) {
        float x = a.white();
        EXPECT_EQ(x, b.white());
        // Each generator is drawn exactly once per pass, which keeps the three in step. Up to nine
        // chance matches are tolerated.
        differ += x != c.white() ? 1 : 0;
    }
    EXPECT_GT(differ, 990);
}

TEST(SynthNoise, WhiteIsCentredAndUniform)
{
    Noise noise(7);
    const int count = 200000;
    double sum = 0.0;
    double squares = 0.0;
    // The extremes start at the opposite ends of the range, so the samples pull them outwards.
    float lo = 1.0F;
    float hi = -1.0F;
    for (int i = 0; i < count; ++i) {
        float x = noise.white();
        sum += x;
        squares += static_cast<double>(x) * x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_GE(lo, -1.0F);
    EXPECT_LT(hi, 1.0F);
    EXPECT_NEAR(sum / count, 0.0, 0.01);
    // A uniform spread over [-1, 1) has a mean square of 1/3. With 200000 samples the mean itself
    // strays by only about 0.0013, well inside the tolerance.
    EXPECT_NEAR(squares / count, 1.0 / 3.0, 0.01);
}

TEST(SynthReverb, DecaysBelowSixteenBitsWithinWarmUp)
{
    // The music primes the reverb with six seconds of the loop's end; anything still ringing
    // after that would be missing from the loop's start.
    Reverb reverb;
    float left = 0.0F;
    float right = 0.0F;
    float early = 0.0F;
    float late = 0.0F;
    const std::size_t frames = secondsToFrames(6.0);
    for (std::size_t i = 0; i < frames; ++i) {
        // A unit impulse in the first frame; all later output is the reverb's own tail.
        float in = i == 0 ? 1.0F : 0.0F;
        reverb.process(in, in, left, right);
        float level = std::max(std::fabs(left), std::fabs(right));
        if (i < secondsToFrames(0.5))
            early = std::max(early, level);
        // Adding to i instead of subtracting from frames keeps the unsigned arithmetic from
        // wrapping.
        if (i + secondsToFrames(0.5) >= frames)
            late = std::max(late, level);
    }
    EXPECT_GT(early, 0.0F);
    // 1e-5 is -100 dB, below one 16-bit step of 1/32767, about 3e-5.
    EXPECT_LT(late, early * 1e-5F);
}

} // namespace
} // namespace mindi::synth
