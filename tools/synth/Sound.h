// A rendered sound held in memory, and the mixing and measuring done on it.
//
// Samples are floats, nominally in [-1, 1], interleaved by channel. One-shot effects are mixed
// with `mixAt` (what falls past the end is dropped); the music loop is mixed with `mixWrapped`,
// which folds whatever rings past the loop's end back onto its start so the loop joins up.
#pragma once

#include <cstddef>
#include <vector>

namespace mindi::synth {

struct Sound {
    int channels = 1;
    std::vector<float> samples;

    static Sound silence(int channels, std::size_t frames);
    static Sound silenceSeconds(int channels, double seconds);

    std::size_t frames() const { return channels > 0 ? samples.size() / stride() : 0; }
    double seconds() const;
    float& at(std::size_t frame, int channel) { return samples[frame * stride() + static_cast<std::size_t>(channel)]; }
    float at(std::size_t frame, int channel) const
    {
        return samples[frame * stride() + static_cast<std::size_t>(channel)];
    }

private:
    std::size_t stride() const { return static_cast<std::size_t>(channels); }
};

std::size_t secondsToFrames(double seconds);

// Gains of an equal-power pan; -1 is hard left, 1 hard right.
struct Pan {
    float left;
    float right;
};
Pan panGains(double pan, double gain = 1.0);

// Adds a mono source into `target` starting at `frame`, scaled per channel (a mono target uses
// the left gain). Frames past the end of `target` are dropped.
void mixAt(Sound& target, const std::vector<float>& source, std::size_t frame, Pan gains);
// Adds a source with the target's channel count, scaled by `gain`.
void mixAt(Sound& target, const Sound& source, std::size_t frame, float gain);

// As mixAt, but the target is a loop: frames past its end continue from its start.
void mixWrapped(Sound& loop, const std::vector<float>& source, std::size_t frame, Pan gains);
void mixWrapped(Sound& loop, const Sound& source, std::size_t frame, float gain);

float peak(const Sound& sound);
double rms(const Sound& sound);
// Scales so that the largest magnitude is `db` dBFS. Silence stays silence.
void normalizePeak(Sound& sound, double db);
// Raised-cosine fades that take the first and last samples to exactly zero.
void fadeEdges(Sound& sound, double fadeInSeconds, double fadeOutSeconds);

} // namespace mindi::synth
