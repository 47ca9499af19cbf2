// The look of the interface in one place: the card-table palette (felt greens, gold, cream,
// card red), the type sizes on the 1280x720 canvas and the common metrics of panels and
// buttons. Builders and the default styles read these, so a change here re-skins everything
// that is not driven by a style asset.
#pragma once

#include "engine/Math.h"

namespace mindi::theme {

// Canvas.
inline constexpr float CANVAS_WIDTH = 1280;
inline constexpr float CANVAS_HEIGHT = 720;

// Palette.
inline constexpr Color FELT = Color::rgb(0x0f, 0x5c, 0x3a);
inline constexpr Color FELT_DARK = Color::rgb(0x0b, 0x4a, 0x2e);
inline constexpr Color FELT_DEEP = Color::rgb(0x07, 0x33, 0x20);
inline constexpr Color FELT_LIGHT = Color::rgb(0x1c, 0x7a, 0x50);
inline constexpr Color GOLD = Color::rgb(0xf2, 0xc1, 0x4e);
inline constexpr Color GOLD_DARK = Color::rgb(0xd9, 0xa2, 0x1b);
inline constexpr Color GOLD_LIGHT = Color::rgb(0xff, 0xdc, 0x85);
inline constexpr Color CREAM = Color::rgb(0xff, 0xf6, 0xe0);
inline constexpr Color CREAM_DARK = Color::rgb(0xef, 0xe1, 0xbd);
inline constexpr Color CARD_RED = Color::rgb(201, 0, 15);
inline constexpr Color CARD_RED_DARK = Color::rgb(140, 0, 10);
inline constexpr Color INK = Color::rgb(0x1a, 0x1a, 0x1a);
inline constexpr Color INK_SOFT = Color::rgb(0x3b, 0x3b, 0x3b);
inline constexpr Color SHADOW = Color::rgb(0, 0, 0, 90);
inline constexpr Color BACKDROP = Color::rgb(0, 0, 0, 150);

// Type.
inline constexpr const char* FONT = "DejaVu Sans";
inline constexpr float TITLE_SIZE = 40;
inline constexpr float BODY_SIZE = 28;
inline constexpr float BUTTON_SIZE = 30;
inline constexpr float CAPTION_SIZE = 22;
inline constexpr float HERO_SIZE = 64;

// Metrics.
inline constexpr float PANEL_RADIUS = 26;
inline constexpr float PANEL_BORDER = 3;
inline constexpr float BUTTON_RADIUS = 18;
inline constexpr float BUTTON_HEIGHT = 72;
inline constexpr float BUTTON_EDGE = 6; // the darker lip under a button's face
inline constexpr float SHADOW_OFFSET = 8;
inline constexpr float DIALOG_WIDTH = 640;
inline constexpr float DIALOG_HEIGHT = 360;
inline constexpr float DIALOG_TITLE_BAND = 76;
inline constexpr float TOAST_HEIGHT = 64;

// Lighter or darker shade of a colour, keeping its alpha; amount in -1..1.
constexpr Color shade(Color c, float amount)
{
    auto mix = [](float v, float target, float t) { return v + (target - v) * t; };
    float target = amount >= 0 ? 1.0f : 0.0f;
    float t = amount >= 0 ? amount : -amount;
    return {mix(c.r, target, t), mix(c.g, target, t), mix(c.b, target, t), c.a};
}

} // namespace mindi::theme
