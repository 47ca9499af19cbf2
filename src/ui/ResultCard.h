// The pieces of the result card built in code: one player's entry (picture, name band in the
// player's or the rival team's colour, score line), the win celebration (two crowns, a
// trophy and a blast of sparks) and the clips that animate them with our keyframe player.
// Every clip's first frame shows nothing, so an animation put back to its first frame is
// out of sight.
#pragma once

#include "framework/KeyframePlayer.h"

#include <string>

namespace mindi {

class Node;

namespace ResultEntryParts {
inline constexpr const char* PROFILE_MASK = "profileMask";
inline constexpr const char* PROFILE = "profile";
inline constexpr const char* PROFILE_PATH = "profileMask/profile";
inline constexpr const char* INITIAL = "initial";
inline constexpr const char* NAME_BG = "namebg";
inline constexpr const char* NAME_BG_RED = "namebgred";
inline constexpr const char* NAME = "NAME";
inline constexpr const char* SCORE_BG = "scorebg";
inline constexpr const char* SCORE_PATH = "scorebg/score";
} // namespace ResultEntryParts

// Size of an entry before the card scales it.
inline constexpr float RESULT_ENTRY_WIDTH = 150;
inline constexpr float RESULT_ENTRY_HEIGHT = 128;

// One player's entry under `container`: a round picture frame with the name's first letter
// until a picture comes, the name band (both colours, the own team's showing), the score line.
Node& buildResultEntry(Node& container);
// The first letter of the name on the empty picture frame.
void setResultEntryInitial(Node& entry, const std::string& name);
// Puts a picture into the frame and hides the letter.
void setResultEntryPicture(Node& entry, const std::string& image);
// The rival band's bar picture (none for an empty name: the band's own colours show).
void setResultEntryRedBar(Node& entry, const std::string& picture);

// The animated pieces; each carries a KeyframePlayer with its clip, on its first frame.
KeyframePlayer& buildCrown(Node& parent, const std::string& name, Vec2 position);
KeyframePlayer& buildTrophy(Node& parent, const std::string& name, Vec2 position);
KeyframePlayer& buildBlast(Node& parent, const std::string& name, Vec2 position);

// Sequences "Crown", "Trophy" and "Blast".
ClipRef celebrationClip();

} // namespace mindi
