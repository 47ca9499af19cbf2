// Helpers shared by the synthesiser's tests: an independent WAV parser (so the writer is
// checked against what a reader expects, not against itself), a scratch folder, and simple
// spectral measurements.
#pragma once

#include "synth/Sound.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mindi::synth::test {

struct ParsedWav {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::int16_t> samples;
};

// Walks the RIFF chunks as a tolerant reader would; nullopt with `error` set on anything a
// reader would reject.
std::optional<ParsedWav> parseWav(const std::vector<std::uint8_t>& bytes, std::string& error);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// Mono mix of frames [from, to) of a sound, in seconds.
std::vector<float> excerpt(const Sound& sound, double from, double to);
// Magnitude of one frequency in a Hann-windowed excerpt.
double magnitudeAt(const std::vector<float>& samples, double hz);
// The strongest frequency between lo and hi, searched on a fine grid.
double dominantHz(const std::vector<float>& samples, double lo, double hi);
// Power-weighted mean frequency between lo and hi.
double spectralCentroid(const std::vector<float>& samples, double lo, double hi);

} // namespace mindi::synth::test
