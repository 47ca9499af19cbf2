// The interface's effect clips; a member's name is also its asset name under "FX/".
#pragma once

namespace mindi {

enum class AudioClips : int {
    ButtonTap = 0,
    CoinJingle = 1,
    coinSlide = 2,
    CoinTick = 3,
    LevelLose = 4,
    LevelWin = 5,
    MessagePing = 6,
    Slide = 7,
};

const char* audioClipName(AudioClips c);

} // namespace mindi
