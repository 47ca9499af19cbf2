// The background music: a calm loop for the card table, a whole number of bars long, rendered
// so that playing it over and over joins up without a seam.
#pragma once

#include "synth/Dsp.h"
#include "synth/Sound.h"

#include <cstddef>

namespace mindi::synth {

constexpr int MUSIC_BEATS_PER_MINUTE = 80;
constexpr int MUSIC_BEATS_PER_BAR = 4;
constexpr int MUSIC_BARS = 12;
constexpr double MUSIC_PEAK_DB = -6.0;

// The tempo is chosen so a beat is a whole number of frames; the loop is then exactly
// MUSIC_BARS bars and no rounding drifts the beat across repeats.
constexpr std::size_t MUSIC_BEAT_FRAMES = SAMPLE_RATE * 60 / MUSIC_BEATS_PER_MINUTE;
static_assert(MUSIC_BEAT_FRAMES * MUSIC_BEATS_PER_MINUTE == SAMPLE_RATE * 60);
constexpr std::size_t MUSIC_BAR_FRAMES = MUSIC_BEAT_FRAMES * MUSIC_BEATS_PER_BAR;
constexpr std::size_t MUSIC_LOOP_FRAMES = MUSIC_BAR_FRAMES * MUSIC_BARS;

// Stereo, MUSIC_LOOP_FRAMES long, peaking at MUSIC_PEAK_DB.
Sound renderBackgroundMusic();

} // namespace mindi::synth
