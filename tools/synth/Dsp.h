// Building blocks of the sound synthesiser: oscillators, envelopes, filters and noise.
//
// Everything here is deterministic: no clock, no global random state. Phases are in cycles
// (one cycle = 1.0) so a caller can compute a phase exactly from a frame index instead of
// accumulating rounding errors; accumulating oscillators are there for glides and vibrato.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mindi::synth {

constexpr int SAMPLE_RATE = 44100;
constexpr double PI = 3.14159265358979323846;

double midiToHz(double note);
double dbToGain(double db);
double gainToDb(double gain);

// One cycle of a sine with a guard entry; a table lookup is several times faster than std::sin
// and its error (below 1e-6) is far under the 16-bit step. The music renders tens of millions.
constexpr int SINE_TABLE_SIZE = 4096;
extern const std::array<float, SINE_TABLE_SIZE + 1> SINE_TABLE;

// Waveforms of a phase in cycles; any real phase is accepted.
inline float sine(double phase)
{
    double scaled = phase * SINE_TABLE_SIZE;
    auto whole = static_cast<std::int64_t>(scaled);
    if (scaled < static_cast<double>(whole)) // truncation went up: negative phase
        --whole;
    auto frac = static_cast<float>(scaled - static_cast<double>(whole));
    auto index = static_cast<std::size_t>(whole & (SINE_TABLE_SIZE - 1));
    return SINE_TABLE[index] + frac * (SINE_TABLE[index + 1] - SINE_TABLE[index]);
}

inline float triangle(double phase)
{
    double shifted = phase + 0.25;
    auto whole = static_cast<std::int64_t>(shifted);
    if (shifted < static_cast<double>(whole))
        --whole;
    double p = shifted - static_cast<double>(whole);
    return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
}

// Phase accumulator for oscillators whose frequency changes while they run.
class Phasor {
public:
    explicit Phasor(double startPhase = 0.0) : mPhase(startPhase) {}
    // Current phase, then advances by one frame at `hz`.
    double next(double hz);
    double phase() const { return mPhase; }

private:
    double mPhase;
};

// Attack, decay, sustain, release. Attack and release are linear; the decay follows a squared
// curve to the sustain level, fast at first like a natural decay.
struct Adsr {
    double attack = 0.01;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.2;

    // Level at `t` seconds after the note started, for a note held `held` seconds.
    double level(double t, double held) const;
    // Seconds until the level is back at zero for a note held `held` seconds.
    double length(double held) const { return held + release; }

private:
    double heldLevel(double t) const;
};

// exp(-t / tau) with a raised-cosine ramp over `attack` seconds, so nothing starts with a step.
double strike(double t, double attack, double tau);

// Raised-cosine ramp from 0 at t = 0 to 1 at t = length.
double ramp(double t, double length);

class OnePoleLowPass {
public:
    void setCutoff(double hz);
    float process(float x);

private:
    float mCoeff = 1.0F;
    float mState = 0.0F;
};

// Second-order filter after the audio-EQ cookbook; coefficients may be changed while running,
// which is how the sweeps are made.
class Biquad {
public:
    enum class Type { LowPass, HighPass, BandPass };

    void set(Type type, double hz, double q);
    float process(float x);

private:
    double mB0 = 1.0, mB1 = 0.0, mB2 = 0.0, mA1 = 0.0, mA2 = 0.0;
    double mZ1 = 0.0, mZ2 = 0.0;
};

// Seeded pseudo-random source (SplitMix64): the same seed gives the same noise on every machine.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : mState(seed) {}

    std::uint64_t nextBits();
    // Uniform in [0, 1).
    double uniform();
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // White noise sample, uniform in [-1, 1).
    float white();

private:
    std::uint64_t mState;
};

// Small stereo room (parallel damped combs into series all-passes, the classic Schroeder
// layout). Stateful: feeding the end of a loop first and then the whole loop gives the loop's
// tail at its start.
class Reverb {
public:
    Reverb();
    // One stereo frame in, the wet signal out (no dry part).
    void process(float inLeft, float inRight, float& outLeft, float& outRight);

private:
    struct Comb {
        std::vector<float> buffer;
        std::size_t index = 0;
        float store = 0.0F;
        float process(float x, float feedback, float damp);
    };
    struct AllPass {
        std::vector<float> buffer;
        std::size_t index = 0;
        float process(float x);
    };
    std::vector<Comb> mCombs[2];
    std::vector<AllPass> mAllPasses[2];
};

} // namespace mindi::synth
