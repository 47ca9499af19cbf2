// The art path of a frame: drawing an SVG at its on-screen size against reading the same
// pixels back from the art cache, and a menu frame whose logo drifts drawn whole against
// drawn in part over the kept frame (software renderer, offscreen, 1280×720).
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "sdl/RasterCache.h"
#include "sdl/SdlWindow.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace mindi;
namespace fs = std::filesystem;

namespace {

// A file that cannot be read and an empty file both come back as an empty string, so callers need
// only one check before they start timing.
std::string shipped(const std::string& relative)
{
    Assets assets(Assets::defaultRoots());
    auto text = assets.readText(relative);
    return text ? *text : std::string();
}

// Times turning SVG text into pixels and nothing else: the source is read once before the loop, so
// disk access stays out of the figure. Only the width is given; a height of 0 lets SDL_image
// derive it from the picture's own proportions.
void BM_SvgRasterised(benchmark::State& state, const char* relative, int width)
{
    std::string svg = shipped(relative);
    if (svg.empty()) {
        state.SkipWithError("art not found (set MINDI_ASSETS)");
        return;
    }
    for (auto _ : state) {
        // The stream is a view over svg's bytes, not a copy, so svg has to outlive it. A new
        // stream is opened on each pass because loading moves the read position.
        SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
        SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, width, 0);
        SDL_RWclose(rw);
        benchmark::DoNotOptimize(s);
        SDL_FreeSurface(s);
    }
}

// Rasterises the picture once, stores it, and then times reads of that one entry. The write and
// the timed reads must use the same key, tag 'r' and width, or the loop would time misses instead
// of hits.
void BM_SvgFromCache(benchmark::State& state, const char* relative, int width)
{
    std::string svg = shipped(relative);
    if (svg.empty()) {
        state.SkipWithError("art not found (set MINDI_ASSETS)");
        return;
    }
    fs::path folder = fs::temp_directory_path() / "mindi-art-bench";
    RasterCache cache(folder);
    auto key = RasterCache::keyOf(svg);
    {
        SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
        SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, width, 0);
        SDL_RWclose(rw);
        RasterCache::Pixels px;
        px.width = s->w;
        px.height = s->h;
        px.format = s->format->format;
        // Rows are copied one by one because a surface's pitch may be larger than its visible row.
        // The stored bytes are packed at four per pixel, so a 1280-pixel row takes 5120 bytes
        // whatever the pitch.
        for (int y = 0; y < s->h; ++y) {
            auto row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
            px.bytes.insert(px.bytes.end(), row, row + s->w * 4);
        }
        SDL_FreeSurface(s);
        cache.write(key, 'r', width, px);
    }
    for (auto _ : state) {
        // What a launch does per picture: key the source, then read and check the entry.
        auto px = cache.read(RasterCache::keyOf(svg), 'r', width);
        benchmark::DoNotOptimize(px);
    }
    fs::remove_all(folder);
}

// Each picture is registered twice with the same path and width, so the two times can be compared
// directly.
BENCHMARK_CAPTURE(BM_SvgRasterised, menu_background, "svg/ui/menu_bg.svg", 1280)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgFromCache, menu_background, "svg/ui/menu_bg.svg", 1280)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgRasterised, logo, "svg/ui/logo.svg", 620)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SvgFromCache, logo, "svg/ui/logo.svg", 620)->Unit(benchmark::kMillisecond);

// A backdrop and a logo drifting by a fraction of a pixel each frame.
void BM_DriftFrame(benchmark::State& state)
{
    bool whole = state.range(0) != 0;
    // SDL picks its video driver when video starts, so this has to be set before the window is
    // opened.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    AppOptions o = AppOptions::manual();
    AppContext ctx(o);
    ContextScope scope(ctx);
    SdlWindowOptions wo;
    wo.offscreen = true;
    auto window = SdlWindow::open(ctx, wo);
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    SdlWindow& win = *window.value();
    Node& bg = ctx.world().addChild("Background");
    bg.setPivot({0, 0});
    bg.setSize({CANVAS_WIDTH, CANVAS_HEIGHT});
    bg.add<Sprite>("svg/ui/menu_bg.svg").setPreserveAspect(false);
    Node& logo = ctx.world().addChild("Logo");
    logo.setPosition({640, 230});
    // Integer arithmetic: 620 * 220 / 600 is 136400 / 600, giving a height of 227.
    logo.setSize({620, 620 * 220 / 600});
    logo.add<Sprite>("svg/ui/logo.svg");
    // Draws one whole frame before timing starts, so the partial case has a kept frame to draw
    // over from its first pass.
    win.render(true);
    float y = 230;
    for (auto _ : state) {
        // The logo moves on every pass, so no two successive frames are the same. From 230 it
        // passes 240 on the 34th step and starts again at 230.
        y += 0.3f;
        if (y > 240)
            y = 230;
        logo.setPosition({640, y});
        win.render(whole);
    }
    state.counters["pixels"] = static_cast<double>(win.stats().pixelsDrawn);
}
BENCHMARK(BM_DriftFrame)->Arg(1)->Arg(0)->ArgName("whole")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
