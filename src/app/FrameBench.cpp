/*
 * Measures what a frame costs by driving the game with a manual clock in fixed steps. After a
 * warm-up it times real frames, then replays the last frame's recorded draw calls straight through
 * SDL, and finally runs frames with the clock standing still. The replay gives a floor to compare
 * the whole frame against. A quit request ends whichever phase is running and skips the later
 * ones, but the figures are still printed.
 */
#include "app/FrameBench.h"

#include "engine/AppContext.h"
#include "sdl/SdlWindow.h"
#include "table/GamePlayManager.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace mindi {

namespace {

using WallClock = std::chrono::steady_clock;

double seconds(WallClock::time_point a, WallClock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

struct Summary {
    double median = 0, p99 = 0;
};

// Takes the samples by value because it sorts them, and turns seconds into milliseconds. The rank
// is rounded to the nearest index: with 100 samples the median is index 50 (49.5 + 0.5) and p99 is
// index 98 (98.51 cut down). No samples give zeros.
Summary summarise(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    auto at = [&v](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))]; };
    return {at(0.5) * 1000, at(0.99) * 1000};
}

void print(const char* what, const Summary& s)
{
    std::printf("%-34s median %7.3f ms   p99 %7.3f ms\n", what, s.median, s.p99);
}

} // namespace

int runFrameBench(AppContext& ctx, SdlWindow& window, int frames)
{
    // Simulated time must advance by exactly one step per frame, however long the frame really
    // takes, so a real-time clock is refused.
    ManualClock* clock = ctx.manualClock();
    if (!clock) {
        std::fprintf(stderr, "mindi: --bench-frames needs the manual clock\n");
        return 2;
    }
    const double step = 1.0 / 60.0;
    // A long run stops on a quit request (SIGINT and SIGTERM arrive as one) like the game:
    // events are read every frame, and the figures cover the frames measured until then.
    bool stopped = false;
    // The answer latches: after one quit request no more events are read and every later loop ends
    // at its first test.
    auto quitRequested = [&] {
        if (!stopped && !window.pumpEvents(0))
            stopped = true;
        return stopped;
    };
    // Warm up through the pick cards and the deal, so tricks are under way when measuring.
    while (ctx.scheduler().now() < 8.0) {
        if (quitRequested())
            break;
        clock->advance(step);
        ctx.frame();
        window.render(true);
    }

    std::vector<double> game, raster, whole;
    std::vector<RecordedBatch> lastFrame;
    if (!stopped) {
        std::printf("measuring %d frames\n", frames);
        std::fflush(stdout);
    }
    for (int i = 0; i < frames && !quitRequested(); ++i) {
        clock->advance(step);
        auto t0 = WallClock::now();
        ctx.frame();
        auto t1 = WallClock::now();
        // Recording covers just the last planned frame, so the copying does not weigh on the other
        // samples. A run stopped earlier leaves lastFrame empty, but then the replay does not run
        // either.
        if (i == frames - 1)
            window.renderer().recordInto(&lastFrame);
        window.render(true);
        // Detaches the recorder so that later renders leave the captured batches alone.
        window.renderer().recordInto(nullptr);
        const FrameStats& st = window.stats();
        // Work is the game's frame plus the building of draw data; presenting is kept apart, so
        // the two sum to the whole frame without the recorder's setup.
        double work = seconds(t0, t1) + st.buildSeconds;
        game.push_back(work);
        raster.push_back(st.presentSeconds);
        whole.push_back(work + st.presentSeconds);
    }

    // The same draw calls again, with nothing of ours in between.
    SDL_Renderer* r = window.sdlRenderer();
    std::vector<double> bare;
    // The replay and the still screen run as many times as frames were really measured, keeping
    // the sample counts comparable.
    const int measured = static_cast<int>(game.size());
    for (int i = 0; i < measured && !quitRequested(); ++i) {
        auto t0 = WallClock::now();
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawColor(r, 12, 12, 16, 255);
        SDL_RenderClear(r);
        for (const auto& b : lastFrame) {
            // A batch with no clip width is drawn unclipped, which also removes the clip left by
            // the batch before it.
            SDL_RenderSetClipRect(r, b.clip.w > 0 ? &b.clip : nullptr);
            SDL_RenderGeometry(r, b.texture, b.vertices.data(), static_cast<int>(b.vertices.size()), b.indices.data(),
                               static_cast<int>(b.indices.size()));
        }
        SDL_RenderPresent(r);
        bare.push_back(seconds(t0, WallClock::now()));
    }

    // A screen where nothing changes: the loop runs but nothing is drawn.
    std::vector<double> idle;
    int drawn = 0;
    for (int i = 0; i < measured && !quitRequested(); ++i) {
        auto t0 = WallClock::now();
        ctx.frame(); // the clock stands still: nothing is due, nothing moves
        // A true result counts as a redraw, so an idle screen should add little or nothing to this
        // count.
        if (window.render())
            ++drawn;
        idle.push_back(seconds(t0, WallClock::now()));
    }

    if (stopped)
        std::printf("stopped by a quit request after %d of %d frames: the replay and still-screen figures "
                    "cover only what ran\n",
                    measured, frames);
    std::printf("frames measured: %d (1280x720, software renderer)\n", measured);
    std::printf("draw calls in a frame: %zu\n", lastFrame.size());
    print("game work (input..draw submission)", summarise(game));
    print("SDL rasterisation (present)", summarise(raster));
    Summary w = summarise(whole), b = summarise(bare);
    print("whole frame", w);
    print("bare SDL, same draw calls", b);
    // A whole frame of 6 ms over a bare one of 4 ms prints 1.50; without replay samples the median
    // is 0 and the division is skipped.
    std::printf("whole / bare (median): %.2f\n", b.median > 0 ? w.median / b.median : 0.0);
    print("still screen, per frame", summarise(idle));
    std::printf("still screen frames redrawn: %d of %zu\n", drawn, idle.size());
    return 0;
}

} // namespace mindi
