// One avatar tile of the guest window: the avatar's picture on a rounded background whose
// colour shows whether the tile is the chosen one. The tile is a button; its click goes to
// whoever made it (the intro controller's SelectAvatar).
#pragma once

#include "engine/Drawables.h"
#include "engine/Node.h"

#include <string>

namespace mindi {

class UIButton;

class UIGuestAvatar : public Component {
public:
    Sprite* avatarSprite = nullptr;
    Shape* bgSprite = nullptr;
    // Index into the title's guest avatars.
    int index = 0;

    UIButton* button() const;
};

// A tile named "Avatar_<index>" (two digits) under `parent`, centred on `pos`.
UIGuestAvatar& makeGuestAvatarTile(Node& parent, int index, const std::string& image, Vec2 pos, float size,
                                   Color background);

} // namespace mindi
