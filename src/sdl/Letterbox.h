// Fits the 1280×720 design canvas into a window of any size: one uniform scale, centred on
// whole pixels, the rest of the window left as bars. Pointer positions are mapped back.
#pragma once

#include "engine/Math.h"

#include <algorithm>
#include <cmath>

namespace mindi {

constexpr float CANVAS_WIDTH = 1280;
constexpr float CANVAS_HEIGHT = 720;

struct Letterbox {
    float scale = 1;
    float offsetX = 0;
    float offsetY = 0;

    // For a drawable area of pixelWidth × pixelHeight.
    static Letterbox fit(float pixelWidth, float pixelHeight)
    {
        Letterbox box;
        if (pixelWidth <= 0 || pixelHeight <= 0)
            return box;
        box.scale = std::min(pixelWidth / CANVAS_WIDTH, pixelHeight / CANVAS_HEIGHT);
        // Whole-pixel offsets keep the canvas edges and text sharp.
        box.offsetX = std::floor((pixelWidth - CANVAS_WIDTH * box.scale) / 2);
        box.offsetY = std::floor((pixelHeight - CANVAS_HEIGHT * box.scale) / 2);
        return box;
    }

    Vec2 toPixels(Vec2 canvas) const { return {canvas.x * scale + offsetX, canvas.y * scale + offsetY}; }
    Vec2 toCanvas(Vec2 pixels) const { return {(pixels.x - offsetX) / scale, (pixels.y - offsetY) / scale}; }
    // The canvas area in pixels.
    Rect viewport() const { return {offsetX, offsetY, CANVAS_WIDTH * scale, CANVAS_HEIGHT * scale}; }
    Affine transform() const { return {scale, 0, 0, scale, offsetX, offsetY}; }
};

} // namespace mindi
