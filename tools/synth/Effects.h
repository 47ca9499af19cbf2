// The interface's sound effects, one function per clip. Each returns a mono sound that starts
// and ends at silence and peaks at EFFECT_PEAK_DB.
#pragma once

#include "synth/Sound.h"

#include <span>
#include <string_view>

namespace mindi::synth {

constexpr double EFFECT_PEAK_DB = -3.0;

Sound renderButtonTap();
Sound renderCoinJingle();
Sound renderCoinSlide();
Sound renderCoinTick();
Sound renderLevelLose();
Sound renderLevelWin();
Sound renderMessagePing();
Sound renderSlide();

struct EffectClip {
    // The file's base name; the game looks clips up by exactly these names.
    std::string_view name;
    Sound (*render)();
};

// Every effect, in the order of the game's clip numbers.
std::span<const EffectClip> effectClips();

} // namespace mindi::synth
