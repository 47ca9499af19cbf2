// Writes sounds as RIFF/WAVE files: 16-bit PCM at 44100 Hz, mono or stereo, the layout every
// audio loader reads.
#pragma once

#include "synth/Sound.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mindi::synth {

// Outcome of writing a file; `error` names the file and the reason.
struct [[nodiscard]] WriteStatus {
    std::string error;
    bool ok() const { return error.empty(); }
};

// Nearest 16-bit value; anything outside [-1, 1] saturates instead of wrapping.
std::int16_t toPcm16(float sample);

// The whole file, header included.
std::vector<std::uint8_t> encodeWav(const Sound& sound);

// Writes beside the destination and renames into place, so a failed run never leaves a
// truncated file that a later build would take as up to date.
WriteStatus writeWav(const std::filesystem::path& path, const Sound& sound);

} // namespace mindi::synth
