/*
 * Builds an avatar tile as a small node tree, a background shape with a picture above it. The
 * button and the component go on the tile's root, so button() can find the UIButton on the
 * component's own node.
 */
#include "ui/intro/UIGuestAvatar.h"

#include "framework/Theme.h"
#include "framework/UIButton.h"
#include "framework/Widgets.h"

#include <cstdio>

namespace mindi {

UIButton* UIGuestAvatar::button() const { return node().get<UIButton>(); }

UIGuestAvatar& makeGuestAvatarTile(Node& parent, int index, const std::string& image, Vec2 pos, float size,
                                   Color background)
{
    char name[16];
    std::snprintf(name, sizeof name, "Avatar_%02d", index);
    Node& tile = widgets::box(parent, name, pos, {size, size});
    Node& bg = widgets::box(tile, "Bg", {0, 0}, {size, size});
    Shape& bgShape = widgets::fill(bg, background, background, size * 0.24f);
    bg.setTag("NonButtonChild");
    // The picture is 14 smaller than the tile, so 7 of the background shows on each side: a tile
    // of 100 gets a picture of 86.
    Node& picture = widgets::box(tile, "Avatar", {0, 0}, {size - 14, size - 14});
    picture.setTag("NonButtonChild");
    Sprite& sprite = picture.add<Sprite>(image);
    tile.add<UIButton>();
    auto& avatar = tile.add<UIGuestAvatar>();
    avatar.avatarSprite = &sprite;
    avatar.bgSprite = &bgShape;
    avatar.index = index;
    return avatar;
}

} // namespace mindi
