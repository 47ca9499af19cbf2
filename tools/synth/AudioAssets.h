// The set of audio files the game loads, and writing all of them into an asset folder:
// the effects under FX/ (named as the game's clips) and the music loop under Music/.
#pragma once

#include "synth/Sound.h"
#include "synth/Wav.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mindi::synth {

struct AudioAsset {
    std::string relativePath; // e.g. "FX/ButtonTap.wav"
    Sound (*render)();
};

const std::vector<AudioAsset>& audioAssets();

// Called after each file is written, with its path and what was in it.
using WrittenCallback = std::function<void(const std::filesystem::path&, const Sound&)>;

// Renders and writes every asset below `outDir`, creating the folders it needs. Stops at the
// first failure and reports it.
WriteStatus writeAudioAssets(const std::filesystem::path& outDir, const WrittenCallback& onWritten = {});

} // namespace mindi::synth
