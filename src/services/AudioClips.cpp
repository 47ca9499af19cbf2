/*
 * Gives each effect clip the exact spelling SoundManager builds its file name from, so the case of
 * each letter matters.
 */
#include "services/AudioClips.h"

namespace mindi {

const char* audioClipName(AudioClips c)
{
    switch (c) {
    case AudioClips::ButtonTap: return "ButtonTap";
    case AudioClips::CoinJingle: return "CoinJingle";
    case AudioClips::coinSlide: return "coinSlide";
    case AudioClips::CoinTick: return "CoinTick";
    case AudioClips::LevelLose: return "LevelLose";
    case AudioClips::LevelWin: return "LevelWin";
    case AudioClips::MessagePing: return "MessagePing";
    case AudioClips::Slide: return "Slide";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

} // namespace mindi
