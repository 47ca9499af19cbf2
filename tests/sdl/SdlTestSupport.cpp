/*
 * Supplies what the SDL tests share: environment settings that need no display or sound card,
 * temporary asset folders, an offscreen window on top of an application context, and helpers that
 * read and compare pixels. An OffscreenDevice creates its context first and then opens the window
 * on it; tests add nodes, call capture() to obtain a surface and probe that. Time moves only when
 * frame() advances the manual clock.
 */
#include "SdlTestSupport.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include <unistd.h>

namespace mindi::test {

namespace fs = std::filesystem;

namespace {
// Before anything touches SDL: no display, no sound card.
const bool gEnvironment = [] {
    // This runs during static initialisation, ahead of main, and the last argument replaces values
    // inherited from the shell.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}();
// Combined with the process id in folder names, so that several devices in one test, or several
// test processes, do not collide.
std::atomic<int> gFolderCount{0};
} // namespace

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

::testing::AssertionResult near(Rgb a, Rgb e, int tol)
{
    if (std::abs(a.r - e.r) <= tol && std::abs(a.g - e.g) <= tol && std::abs(a.b - e.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got rgb(" << a.r << "," << a.g << "," << a.b << ") wanted rgb(" << e.r
                                         << "," << e.g << "," << e.b << ")";
}

Rgb pixelAt(SDL_Surface* s, int x, int y)
{
    // A null surface or a point outside it gives -1 in each channel, which no real pixel can hold.
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h)
        return {-1, -1, -1};
    // The surface must have 32-bit pixels. The pitch is counted in bytes, so the row is found
    // through a byte pointer before the cast.
    Uint32 p = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
    Uint8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return {r, g, b};
}

Ink inkIn(SDL_Surface* s, Rgb bg, int threshold)
{
    Ink ink;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            Rgb c = pixelAt(s, x, y);
            // The threshold applies to the three channel differences added together, unlike
            // near(), which checks each channel alone.
            if (std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) < threshold)
                continue;
            ++ink.count;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x);
            ink.y1 = std::max(ink.y1, y);
        }
    // The box includes its last column and row. If no pixel differs enough, the count stays as
    // initialised and so do the corners.
    return ink;
}

TempAssets::TempAssets()
{
    mRoot = fs::temp_directory_path() /
            ("mindi-sdl-test-" + std::to_string(::getpid()) + "-" + std::to_string(gFolderCount++));
    // A process id can be reused, so files from an earlier run may still be there.
    fs::remove_all(mRoot);
    fs::create_directories(mRoot);
}

TempAssets::~TempAssets()
{
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(mRoot, ec);
}

void TempAssets::write(const std::string& relative, const std::string& content) const
{
    fs::path p = mRoot / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

OffscreenDevice::OffscreenDevice(int width, int height, SdlWindowOptions options, bool antiAlias)
{
    AppOptions o = AppOptions::manual();
    // The temporary folder comes first in the list, with the shipped assets after it if the
    // variable is set.
    o.assetRoots = {assets.root()};
    if (const char* shipped = std::getenv("MINDI_ASSETS"))
        o.assetRoots.push_back(shipped);
    ctx = std::make_unique<AppContext>(o);
    options.offscreen = true;
    options.width = width;
    options.height = height;
    options.antiAlias = antiAlias;
    auto opened = SdlWindow::open(*ctx, options);
    if (!opened.ok()) {
        // A constructor cannot return the error, so it is recorded as a test failure and window
        // stays empty.
        ADD_FAILURE() << opened.error();
        return;
    }
    window = std::move(opened.value());
    window->pumpEvents(); // creation events
}

Node& OffscreenDevice::box(Node& parent, const std::string& name, Rect r)
{
    Node& n = parent.addChild(name);
    n.setPivot({0, 0});
    n.setPosition({r.x, r.y});
    n.setSize({r.w, r.h});
    return n;
}

Shape& OffscreenDevice::shape(Node& parent, const std::string& name, Rect r, Color c)
{
    return box(parent, name, r).add<Shape>(ShapeKind::RoundedRect, c);
}

SDL_Surface* OffscreenDevice::capture(ScreenshotArea area)
{
    // The device keeps the surface, so the returned pointer is good only until the next capture or
    // the end of the device.
    shot = window->capture(area);
    return shot.get();
}

void OffscreenDevice::frame()
{
    ctx->manualClock()->advance(0.016);
    ctx->frame();
}

// Builds a 44-byte WAV header followed by a 16-bit mono tone of 440 Hz. One second at 8000 Hz
// gives 16000 data bytes and 16044 in all.
std::string wavBytes(double seconds, int rate)
{
    int samples = static_cast<int>(seconds * rate);
    std::string out;
    auto u32 = [&out](Uint32 v) {
        // WAV numbers are little-endian, so the lowest byte goes first whatever the host's byte
        // order.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&out](Uint16 v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    };
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 − 8 = 36, plus two bytes for each sample.
    u32(36 + samples * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(samples * 2);
    for (int i = 0; i < samples; ++i)
        u16(static_cast<Uint16>(static_cast<Sint16>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate))));
    return out;
}

} // namespace mindi::test
