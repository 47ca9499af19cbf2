// Builders for the themed pieces of the interface: rounded panels with a soft shadow and a
// lighter rim, pressable buttons with a graded face and a dark lip, labels in the house type,
// and full-canvas backdrops that stop taps from reaching what lies below. Positions are in
// the parent's space (y down), sizes in canvas pixels.
#pragma once

#include "engine/Drawables.h"
#include "engine/Node.h"
#include "framework/Theme.h"

#include <string>

namespace mindi {

class UIButton;

namespace widgets {

// A plain node with a rectangle centred on `pos`.
Node& box(Node& parent, std::string name, Vec2 pos, Vec2 size);

// A scene's "Canvas": the 1280x720 root of its interface with the canvas scaler and the root
// scaler (the desktop camera shows the whole canvas).
Node& sceneCanvas(Node& sceneRoot);
// The scene's "DialogBox" layer on top of everything drawn before it.
Node& dialogLayer(Node& canvas);

// Rounded rectangle drawn on `n` itself, graded from `top` to `bottom`.
Shape& fill(Node& n, Color top, Color bottom, float radius, Color border = {0, 0, 0, 0}, float borderWidth = 0);

// A card: soft shadow below ("ShadowWide", "Shadow"), then the graded "Card" with a lighter rim.
Node& panel(Node& parent, std::string name, Vec2 pos, Vec2 size, Color top, Color bottom,
            float radius = theme::PANEL_RADIUS);

Label& label(Node& parent, std::string name, std::string text, Vec2 pos, Vec2 size, float fontSize, Color color,
             bool bold = false, HAlign align = HAlign::Center);

// A button of the named style ("ButtonStyle_Primary"): base lip, "Face" and "Label".
UIButton& button(Node& parent, std::string name, std::string caption, const std::string& styleName, Vec2 pos,
                 float width, float height = theme::BUTTON_HEIGHT);

// Covers the whole canvas with a colour and takes every tap.
Node& backdrop(Node& parent, std::string name, Color color);

} // namespace widgets
} // namespace mindi
