/*
 * Generates and shapes sound one sample at a time, from oscillator phases and envelopes through
 * filters and noise to a reverb. The envelopes depend on nothing but the time passed in, while
 * Phasor, the filters, Noise and Reverb carry state from call to call, so each signal needs its
 * own instance and its samples in order. Setting a filter replaces its coefficients and keeps its
 * state.
 */
#include "synth/Dsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mindi::synth {

namespace {

std::array<float, SINE_TABLE_SIZE + 1> makeSineTable()
{
    std::array<float, SINE_TABLE_SIZE + 1> table{};
    // Includes the last index, so sine() can read index + 1 from entry 4095 without wrapping.
    for (int i = 0; i <= SINE_TABLE_SIZE; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * PI * i / SINE_TABLE_SIZE));
    return table;
}

// Using floor keeps negative phases in range too: -0.25 becomes 0.75.
double wrap(double phase) { return phase - std::floor(phase); }

} // namespace

// Filled at run time during static initialisation, so static initialisers in other source files
// must not rely on sine().
const std::array<float, SINE_TABLE_SIZE + 1> SINE_TABLE = makeSineTable();

double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Zero has no logarithm, so silence is given a fixed, very low level.
double gainToDb(double gain) { return gain > 0.0 ? 20.0 * std::log10(gain) : -200.0; }

double Phasor::next(double hz)
{
    double current = mPhase;
    mPhase = wrap(mPhase + hz / SAMPLE_RATE);
    return current;
}

double Adsr::heldLevel(double t) const
{
    if (t < attack)
        return t / attack;
    // A zero decay goes straight to the sustain level instead of dividing by zero.
    double u = decay > 0.0 ? std::min((t - attack) / decay, 1.0) : 1.0;
    // With sustain 0.7, halfway through the decay gives 0.7 + 0.3 * 0.25 = 0.775.
    return sustain + (1.0 - sustain) * (1.0 - u) * (1.0 - u);
}

double Adsr::level(double t, double held) const
{
    if (t < 0.0)
        return 0.0;
    if (t < held)
        return heldLevel(t);
    if (release <= 0.0 || t >= held + release)
        return 0.0;
    // Falls from the level reached at release, not from sustain, so a note let go halfway through
    // its attack starts down from 0.5 without a jump.
    return heldLevel(held) * (1.0 - (t - held) / release);
}

double ramp(double t, double length)
{
    if (t <= 0.0)
        return 0.0;
    // A zero length always returns by here, before the division below.
    if (t >= length)
        return 1.0;
    return 0.5 - 0.5 * std::cos(PI * t / length);
}

double strike(double t, double attack, double tau)
{
    if (t < 0.0)
        return 0.0;
    return ramp(t, attack) * std::exp(-t / tau);
}

void OnePoleLowPass::setCutoff(double hz) { mCoeff = static_cast<float>(1.0 - std::exp(-2.0 * PI * hz / SAMPLE_RATE)); }

float OnePoleLowPass::process(float x)
{
    mState += mCoeff * (x - mState);
    return mState;
}

void Biquad::set(Type type, double hz, double q)
{
    // Keeps the frequency above zero and below half the sample rate, at most 19845 Hz; q must not
    // be zero.
    double w0 = 2.0 * PI * std::clamp(hz, 10.0, 0.45 * SAMPLE_RATE) / SAMPLE_RATE;
    double cosW = std::cos(w0);
    double alpha = std::sin(w0) / (2.0 * q);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    switch (type) {
    case Type::LowPass:
        b0 = (1.0 - cosW) / 2.0;
        b1 = 1.0 - cosW;
        b2 = b0;
        break;
    case Type::HighPass:
        b0 = (1.0 + cosW) / 2.0;
        b1 = -(1.0 + cosW);
        b2 = b0;
        break;
    case Type::BandPass: // 0 dB peak gain
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    }
    // Dividing everything by a0 makes the output's own coefficient 1, so process() needs no
    // division.
    double a0 = 1.0 + alpha;
    mB0 = b0 / a0;
    mB1 = b1 / a0;
    mB2 = b2 / a0;
    mA1 = -2.0 * cosW / a0;
    mA2 = (1.0 - alpha) / a0;
}

float Biquad::process(float x)
{
    // Transposed direct form II: well behaved when the coefficients move.
    double in = x;
    double out = mB0 * in + mZ1;
    // Needs mZ2 from the previous sample, so it has to run before the next line replaces it.
    mZ1 = mB1 * in - mA1 * out + mZ2;
    mZ2 = mB2 * in - mA2 * out;
    return static_cast<float>(out);
}

std::uint64_t Noise::nextBits()
{
    std::uint64_t z = (mState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result stays just below
// 1.
double Noise::uniform() { return static_cast<double>(nextBits() >> 11) * 0x1.0p-53; }

float Noise::white() { return static_cast<float>(2.0 * uniform() - 1.0); }

} // namespace mindi::synth

namespace mindi::synth {

namespace {

constexpr std::array<std::size_t, 8> COMB_LENGTHS = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<std::size_t, 4> ALL_PASS_LENGTHS = {556, 441, 341, 225};
constexpr std::size_t STEREO_SPREAD = 23; // right channel lengths differ so the sides decorrelate
constexpr float COMB_FEEDBACK = 0.83F;
constexpr float COMB_DAMP = 0.35F;
constexpr float INPUT_GAIN = 0.03F;

} // namespace

float Reverb::Comb::process(float x, float feedback, float damp)
{
    // The oldest sample is read before its slot is overwritten, so the delay equals the buffer's
    // length: 1116 samples are about 25 ms.
    float out = buffer[index];
    // Smooths what is fed back, so high frequencies die away sooner than low ones.
    store = out * (1.0F - damp) + store * damp;
    buffer[index] = x + store * feedback;
    if (++index == buffer.size())
        index = 0;
    return out;
}

float Reverb::AllPass::process(float x)
{
    float delayed = buffer[index];
    buffer[index] = x + delayed * 0.5F;
    if (++index == buffer.size())
        index = 0;
    return delayed - x;
}

Reverb::Reverb()
{
    for (std::size_t side = 0; side < 2; ++side) {
        // The right side's buffers are longer by the spread: 1139 samples against 1116 for the
        // first comb.
        for (std::size_t length : COMB_LENGTHS)
            mCombs[side].push_back(Comb{std::vector<float>(length + side * STEREO_SPREAD, 0.0F)});
        for (std::size_t length : ALL_PASS_LENGTHS)
            mAllPasses[side].push_back(AllPass{std::vector<float>(length + side * STEREO_SPREAD, 0.0F)});
    }
}

void Reverb::process(float inLeft, float inRight, float& outLeft, float& outRight)
{
    // Both sides get the same mono input; the stereo width comes from their different buffer
    // lengths alone.
    float input = (inLeft + inRight) * INPUT_GAIN;
    float out[2] = {0.0F, 0.0F};
    for (std::size_t side = 0; side < 2; ++side) {
        for (Comb& comb : mCombs[side])
            out[side] += comb.process(input, COMB_FEEDBACK, COMB_DAMP);
        for (AllPass& allPass : mAllPasses[side])
            out[side] = allPass.process(out[side]);
    }
    outLeft = out[0];
    outRight = out[1];
}

} // namespace mindi::synth
