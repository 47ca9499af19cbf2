#include "synth/Effects.h"

#include "synth/Dsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace mindi::synth {

namespace {

// One sine component of a struck or blown sound.
struct Partial {
    double ratio; // of the fundamental
    double gain;
    double tau; // seconds for the amplitude to fall to 1/e
};

Sound finish(Sound sound, double fadeOut)
{
    fadeEdges(sound, 0.0005, fadeOut);
    normalizePeak(sound, EFFECT_PEAK_DB);
    return sound;
}

double timeOf(std::size_t frame) { return static_cast<double>(frame) / SAMPLE_RATE; }

// A struck metal or glass body: partials at fixed ratios, each decaying on its own.
void addStrike(std::vector<float>& out, double start, double hz, std::span<const Partial> partials, double gain,
               double attack)
{
    std::size_t first = secondsToFrames(start);
    for (std::size_t i = first; i < out.size(); ++i) {
        double t = timeOf(i - first);
        double sum = 0.0;
        for (const Partial& p : partials)
            sum += p.gain * sine(p.ratio * hz * t) * strike(t, attack, p.tau);
        out[i] += static_cast<float>(gain * sum);
    }
}

// A short burst of high-passed noise: the contact of a strike.
void addContact(std::vector<float>& out, double start, double cutoff, double tau, double gain, Noise& noise)
{
    Biquad filter;
    filter.set(Biquad::Type::HighPass, cutoff, 0.7);
    std::size_t first = secondsToFrames(start);
    std::size_t last = std::min(out.size(), first + secondsToFrames(tau * 8.0));
    for (std::size_t i = first; i < last; ++i)
        out[i] += static_cast<float>(gain * filter.process(noise.white()) * strike(timeOf(i - first), 0.0003, tau));
}

struct HornNote {
    double start;
    double length;
    double note;
    double gain;
};

// A blown tone built from harmonics at 1/n^harmonicPower; `tilt(t)` darkens the upper ones
// (0 leaves them as they are), `bendCents(t)` moves the pitch.
template <typename Tilt, typename Bend>
void addHorn(std::vector<float>& out, const HornNote& n, const Adsr& envelope, double harmonicPower, Tilt tilt,
             Bend bendCents)
{
    constexpr int HARMONICS = 8;
    std::size_t first = secondsToFrames(n.start);
    std::size_t frames = secondsToFrames(envelope.length(n.length));
    double hz = midiToHz(n.note);
    Phasor phasor;
    for (std::size_t i = 0; i < frames && first + i < out.size(); ++i) {
        double t = timeOf(i);
        double phase = phasor.next(hz * std::pow(2.0, bendCents(t) / 1200.0));
        double darkness = tilt(t);
        double sum = 0.0;
        for (int h = 1; h <= HARMONICS; ++h)
            sum += std::exp(-(h - 1) * darkness) / std::pow(h, harmonicPower) * sine(h * phase);
        out[first + i] += static_cast<float>(n.gain * envelope.level(t, n.length) * sum);
    }
}

} // namespace

Sound renderButtonTap()
{
    // A soft wooden "tock": a low sine that drops quickly in pitch, with a breath of
    // band-passed noise for the contact. The ramp of `strike` keeps the onset free of a click.
    Sound sound = Sound::silenceSeconds(1, 0.075);
    Noise noise(0xB077047A9ULL);
    Biquad contact;
    contact.set(Biquad::Type::BandPass, 2200.0, 0.8);
    Phasor body;
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        double t = timeOf(i);
        double hz = 650.0 + 600.0 * std::exp(-t / 0.006);
        double tone = 0.8 * sine(body.next(hz)) * strike(t, 0.0015, 0.013);
        double breath = 0.5 * contact.process(noise.white()) * strike(t, 0.001, 0.004);
        sound.samples[i] = static_cast<float>(tone + breath);
    }
    return finish(std::move(sound), 0.012);
}

Sound renderCoinJingle()
{
    // Coins are stiff discs: their modes are far from harmonic, which is what reads as "metal".
    static constexpr std::array<Partial, 5> COIN = {{
        {1.000, 1.00, 0.170},
        {1.483, 0.60, 0.120},
        {2.215, 0.45, 0.085},
        {2.879, 0.30, 0.060},
        {3.702, 0.20, 0.045},
    }};
    struct Hit {
        double start;
        double hz;
        double gain;
    };
    static constexpr std::array<Hit, 3> HITS = {{{0.000, 2100.0, 0.75}, {0.075, 2360.0, 0.85}, {0.160, 2800.0, 1.0}}};

    Sound sound = Sound::silenceSeconds(1, 0.55);
    Noise noise(0xC01A5ULL);
    for (const Hit& hit : HITS) {
        addStrike(sound.samples, hit.start, hit.hz, COIN, hit.gain, 0.0006);
        addContact(sound.samples, hit.start, 5000.0, 0.0025, 0.5 * hit.gain, noise);
    }
    return finish(std::move(sound), 0.06);
}

Sound renderCoinSlide()
{
    // A bed of band-passed noise rising in pitch as the coins move, with small metal ticks
    // scattered over it where coins knock together.
    static constexpr std::array<Partial, 3> TICK = {{{1.0, 1.0, 0.004}, {1.52, 0.6, 0.003}, {2.37, 0.35, 0.002}}};
    constexpr double LENGTH = 0.45;
    constexpr int TICKS = 14;

    Sound sound = Sound::silenceSeconds(1, LENGTH);
    Noise noise(0x5111DEULL);
    Biquad band;
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        double t = timeOf(i);
        if (i % 32 == 0)
            band.set(Biquad::Type::BandPass, 1500.0 * std::pow(4000.0 / 1500.0, t / LENGTH), 2.0);
        double envelope = ramp(t, 0.03) * ramp(LENGTH - t, 0.2);
        sound.samples[i] = static_cast<float>(0.9 * band.process(noise.white()) * envelope);
    }
    Noise scatter(0x7C4ULL);
    for (int k = 0; k < TICKS; ++k) {
        double start = scatter.uniform(0.01, LENGTH - 0.12);
        double hz = scatter.uniform(3000.0, 5500.0);
        double gain = scatter.uniform(0.08, 0.2);
        addStrike(sound.samples, start, hz, TICK, gain, 0.0004);
    }
    return finish(std::move(sound), 0.02);
}

Sound renderCoinTick()
{
    static constexpr std::array<Partial, 3> TICK = {{{1.0, 1.0, 0.006}, {1.46, 0.6, 0.004}, {2.21, 0.35, 0.003}}};
    Sound sound = Sound::silenceSeconds(1, 0.04);
    Noise noise(0x71C4ULL);
    addStrike(sound.samples, 0.0, 3800.0, TICK, 1.0, 0.0003);
    addContact(sound.samples, 0.0, 6000.0, 0.001, 0.3, noise);
    return finish(std::move(sound), 0.008);
}

Sound renderLevelLose()
{
    // The falling "wah wah wah waah": three chromatic steps down, then a long note that wobbles
    // and sags. Each note opens and closes its tone colour like a muted horn.
    static constexpr std::array<HornNote, 4> NOTES = {{
        {0.00, 0.25, 67.0, 1.0},
        {0.30, 0.25, 66.0, 1.0},
        {0.60, 0.25, 65.0, 1.0},
        {0.90, 0.62, 64.0, 1.0},
    }};
    const Adsr envelope{0.03, 0.15, 0.8, 0.05};
    Sound sound = Sound::silenceSeconds(1, 1.7);
    for (std::size_t k = 0; k < NOTES.size(); ++k) {
        const HornNote& n = NOTES[k];
        bool last = k + 1 == NOTES.size();
        auto tilt = [&n](double t) { return 0.9 - 0.55 * std::sin(PI * std::min(t / n.length, 1.0)); };
        auto bend = [&n, last](double t) {
            if (!last)
                return 0.0;
            double depth = 25.0 * ramp(t - 0.15, 0.3);
            double sag = -45.0 * ramp(t - 0.25, n.length - 0.1);
            return sag + depth * std::sin(2.0 * PI * 5.5 * t);
        };
        addHorn(sound.samples, n, envelope, 1.2, tilt, bend);
    }
    return finish(std::move(sound), 0.05);
}

Sound renderLevelWin()
{
    // A rising major arpeggio into a held chord, brass-like: each note starts dark and opens
    // up, then a glint of bell on the top note.
    static constexpr std::array<HornNote, 6> NOTES = {{
        {0.00, 0.11, 72.0, 0.8},
        {0.12, 0.11, 76.0, 0.85},
        {0.24, 0.11, 79.0, 0.9},
        {0.36, 0.70, 84.0, 1.0},
        {0.36, 0.70, 76.0, 0.4},
        {0.36, 0.70, 79.0, 0.4},
    }};
    static constexpr std::array<Partial, 3> GLINT = {{{1.0, 1.0, 0.25}, {2.76, 0.4, 0.12}, {5.40, 0.2, 0.06}}};
    const Adsr envelope{0.012, 0.1, 0.75, 0.12};
    Sound sound = Sound::silenceSeconds(1, 1.25);
    for (const HornNote& n : NOTES) {
        bool held = n.length > 0.5;
        auto tilt = [](double t) { return 0.12 + 0.7 * std::exp(-t / 0.05); };
        auto bend = [held](double t) { return held ? 12.0 * ramp(t - 0.25, 0.2) * std::sin(2.0 * PI * 5.0 * t) : 0.0; };
        addHorn(sound.samples, n, envelope, 1.0, tilt, bend);
    }
    addStrike(sound.samples, 0.36, midiToHz(96.0), GLINT, 0.25, 0.002);
    return finish(std::move(sound), 0.05);
}

Sound renderMessagePing()
{
    // A clear bell-like ping: a sine with a couple of quickly fading harmonics for the edge.
    static constexpr std::array<Partial, 4> PING = {{
        {1.0, 1.00, 0.160},
        {2.0, 0.22, 0.080},
        {3.0, 0.07, 0.050},
        {4.2, 0.03, 0.020},
    }};
    Sound sound = Sound::silenceSeconds(1, 0.55);
    addStrike(sound.samples, 0.0, midiToHz(86.0), PING, 1.0, 0.003);
    return finish(std::move(sound), 0.08);
}

Sound renderSlide()
{
    // A soft whoosh: noise through a band-pass that sweeps upwards, swelling then fading out.
    constexpr double LENGTH = 0.25;
    constexpr double PEAK_AT = 0.35; // fraction of the length where the swell is loudest
    Sound sound = Sound::silenceSeconds(1, LENGTH);
    Noise noise(0x511DEULL);
    Biquad band;
    OnePoleLowPass body;
    body.setCutoff(700.0);
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        double u = timeOf(i) / LENGTH;
        if (i % 32 == 0)
            band.set(Biquad::Type::BandPass, 450.0 * std::pow(2200.0 / 450.0, u), 1.6);
        double warped = u < PEAK_AT ? 0.5 * u / PEAK_AT : 0.5 + 0.5 * (u - PEAK_AT) / (1.0 - PEAK_AT);
        double swell = std::sin(PI * warped);
        float white = noise.white();
        double air = band.process(white) + 0.35 * body.process(white);
        sound.samples[i] = static_cast<float>(air * swell * swell);
    }
    return finish(std::move(sound), 0.01);
}

std::span<const EffectClip> effectClips()
{
    static constexpr std::array<EffectClip, 8> CLIPS = {{
        {"ButtonTap", renderButtonTap},
        {"CoinJingle", renderCoinJingle},
        {"coinSlide", renderCoinSlide},
        {"CoinTick", renderCoinTick},
        {"LevelLose", renderLevelLose},
        {"LevelWin", renderLevelWin},
        {"MessagePing", renderMessagePing},
        {"Slide", renderSlide},
    }};
    return CLIPS;
}

} // namespace mindi::synth
