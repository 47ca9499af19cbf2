/*
 * Builds, mixes and measures interleaved float buffers. Times in seconds become frame counts
 * through one rounding helper, and the mixers add sources into a target that already has its full
 * length, so they never resize it. Mono sources take a gain per channel, while whole sounds must
 * match the target's channel count and take a single gain. Mixing doesn't clip, so sums may pass
 * 1.0 until normalizePeak rescales them.
 */
#include "synth/Sound.h"

#include "synth/Dsp.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace mindi::synth {

Sound Sound::silence(int channels, std::size_t frames)
{
    assert(channels == 1 || channels == 2);
    return Sound{channels, std::vector<float>(frames * static_cast<std::size_t>(channels), 0.0F)};
}

Sound Sound::silenceSeconds(int channels, double seconds) { return silence(channels, secondsToFrames(seconds)); }

double Sound::seconds() const { return static_cast<double>(frames()) / SAMPLE_RATE; }

// Negative times are clamped to zero before the cast, since a negative value would wrap to a huge
// unsigned count.
std::size_t secondsToFrames(double seconds)
{
    return static_cast<std::size_t>(std::lround(std::max(seconds, 0.0) * SAMPLE_RATE));
}

// Maps pan -1..1 to an angle of 0..PI/2, so the squares of the two gains sum to gain squared at
// any position. Centre gives PI/4, about 0.707 of the gain on each side.
Pan panGains(double pan, double gain)
{
    double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * PI / 4.0;
    return Pan{static_cast<float>(gain * std::cos(angle)), static_cast<float>(gain * std::sin(angle))};
}

void mixAt(Sound& target, const std::vector<float>& source, std::size_t frame, Pan gains)
{
    std::size_t frames = target.frames();
    for (std::size_t i = 0; i < source.size() && frame + i < frames; ++i) {
        target.at(frame + i, 0) += source[i] * gains.left;
        if (target.channels == 2)
            target.at(frame + i, 1) += source[i] * gains.right;
    }
}

void mixAt(Sound& target, const Sound& source, std::size_t frame, float gain)
{
    assert(source.channels == target.channels);
    // Frame to sample index: in stereo, frame 10 starts at sample 20, so left stays on left.
    std::size_t start = frame * static_cast<std::size_t>(target.channels);
    for (std::size_t i = 0; i < source.samples.size() && start + i < target.samples.size(); ++i)
        target.samples[start + i] += source.samples[i] * gain;
}

void mixWrapped(Sound& loop, const std::vector<float>& source, std::size_t frame, Pan gains)
{
    std::size_t frames = loop.frames();
    if (frames == 0)
        return;
    std::size_t position = frame % frames;
    // A source longer than the loop wraps as often as needed and adds onto itself.
    for (float sample : source) {
        loop.at(position, 0) += sample * gains.left;
        if (loop.channels == 2)
            loop.at(position, 1) += sample * gains.right;
        if (++position == frames)
            position = 0;
    }
}

void mixWrapped(Sound& loop, const Sound& source, std::size_t frame, float gain)
{
    assert(source.channels == loop.channels);
    if (loop.samples.empty())
        return;
    // Counts in samples rather than frames; the buffer holds whole frames, so wrapping at its size
    // lands on channel 0 again.
    std::size_t position = (frame % loop.frames()) * static_cast<std::size_t>(loop.channels);
    for (float sample : source.samples) {
        loop.samples[position] += sample * gain;
        if (++position == loop.samples.size())
            position = 0;
    }
}

float peak(const Sound& sound)
{
    float result = 0.0F;
    for (float s : sound.samples)
        result = std::max(result, std::fabs(s));
    return result;
}

double rms(const Sound& sound)
{
    if (sound.samples.empty())
        return 0.0;
    double sum = 0.0;
    for (float s : sound.samples)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(sound.samples.size()));
}

void normalizePeak(Sound& sound, double db)
{
    float current = peak(sound);
    // Silence has no peak to divide by.
    if (current <= 0.0F)
        return;
    auto gain = static_cast<float>(dbToGain(db) / current);
    for (float& s : sound.samples)
        s *= gain;
}

void fadeEdges(Sound& sound, double fadeInSeconds, double fadeOutSeconds)
{
    std::size_t frames = sound.frames();
    if (frames == 0)
        return;
    // At least one frame, so a zero-length fade still has a non-zero length to divide by and
    // touches only the edge sample.
    double fadeIn = std::max(fadeInSeconds * SAMPLE_RATE, 1.0);
    double fadeOut = std::max(fadeOutSeconds * SAMPLE_RATE, 1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        double fromStart = static_cast<double>(i);
        double fromEnd = static_cast<double>(frames - 1 - i);
        // The two ramps multiply, so fades that overlap in a short sound both apply.
        auto gain = static_cast<float>(ramp(fromStart, fadeIn) * ramp(fromEnd, fadeOut));
        if (gain == 1.0F)
            continue;
        for (int c = 0; c < sound.channels; ++c)
            sound.at(i, c) *= gain;
    }
}

} // namespace mindi::synth
