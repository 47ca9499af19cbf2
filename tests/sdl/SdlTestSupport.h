// A device with an offscreen window and a private asset folder, plus pixel read-back.
#pragma once

#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "sdl/SdlWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace mindi::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb RED{255, 0, 0};
constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb BLUE{0, 0, 255};

// Within a couple of steps per channel (8-bit rounding, blending).
::testing::AssertionResult near(Rgb actual, Rgb expected, int tolerance = 3);

Rgb pixelAt(SDL_Surface* s, int x, int y);

// Bounding box of the pixels differing from the background.
struct Ink {
    int count = 0;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Ink inkIn(SDL_Surface* s, Rgb background, int threshold = 40);

// A fresh folder of assets, removed afterwards.
class TempAssets {
public:
    TempAssets();
    ~TempAssets();
    const std::filesystem::path& root() const { return mRoot; }
    void write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path mRoot;
};

struct OffscreenDevice {
    // Edges are exact (no anti-aliasing) unless asked, for pixel checks.
    explicit OffscreenDevice(int width = 1280, int height = 720, SdlWindowOptions options = {}, bool antiAlias = false);

    TempAssets assets;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<SdlWindow> window;
    SurfacePtr shot;

    // A node with a rectangle from its top-left corner.
    Node& box(Node& parent, const std::string& name, Rect r);
    Shape& shape(Node& parent, const std::string& name, Rect r, Color c);
    // Draws the tree and keeps the window's pixels (or the canvas scaled to 1280×720).
    SDL_Surface* capture(ScreenshotArea area = ScreenshotArea::Window);
    Rgb at(int x, int y) const { return pixelAt(shot.get(), x, y); }
    // A frame of the device: input dispatch, updates.
    void frame();
};

// 16-bit mono PCM, a sine of `seconds`.
std::string wavBytes(double seconds, int rate = 22050);

} // namespace mindi::test
