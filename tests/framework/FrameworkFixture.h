// A device on the manual clock with the headless audio device, made current for the test.
// Its assets are the real ones plus a scratch root holding stand-in effect clips, so sound
// checks do not depend on the generated audio. Frames are stepped by hand.
#pragma once

#include "engine/AppContext.h"
#include "engine/Audio.h"
#include "services/SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mindi::test {

inline std::filesystem::path scratchAssets()
{
    static const std::filesystem::path root = [] {
        auto dir = std::filesystem::temp_directory_path() / "mindi-framework-tests";
        std::filesystem::create_directories(dir / "FX");
        for (const char* clip : {"ButtonTap", "Slide"})
            std::ofstream(dir / "FX" / (std::string(clip) + ".wav")) << "RIFF";
        return dir;
    }();
    return root;
}

inline AppOptions testOptions()
{
    AppOptions o = AppOptions::manual();
    o.assetRoots = Assets::defaultRoots();
    o.assetRoots.insert(o.assetRoots.begin(), scratchAssets());
    return o;
}

struct FrameworkFixture : ::testing::Test {
    AppContext ctx{testOptions()};
    ContextScope scope{ctx};

    // One frame `dt` seconds after the last.
    void step(double dt = 1.0 / 60.0)
    {
        ctx.manualClock()->advance(dt);
        ctx.frame();
    }
    // Frames of at most `frame` seconds until `seconds` have passed.
    void run(double seconds, double frame = 1.0 / 60.0)
    {
        double end = ctx.clock().now() + seconds;
        while (ctx.clock().now() + 1e-9 < end)
            step(std::min(frame, end - ctx.clock().now()));
    }
    // Frames until the device's time reaches `t`.
    void runUntil(double t) { run(t - ctx.clock().now()); }
    double now() { return ctx.scheduler().now(); }

    SoundManager& addSound() { return ctx.world().addChild("SoundManager").add<SoundManager>(); }
    // Effect clips played so far, by name.
    std::vector<std::string> sounds()
    {
        std::vector<std::string> out;
        auto& fx = static_cast<HeadlessAudioDevice&>(ctx.audio()).headlessEffects();
        for (auto& p : fx.journal)
            out.push_back(p.clip);
        return out;
    }
    long soundCount(const std::string& clip)
    {
        auto s = sounds();
        return std::count(s.begin(), s.end(), clip);
    }

    // A press and release at the node's centre, delivered with the next frame. Input is
    // handled before the frame's timers, so what it schedules counts from the previous
    // frame's time: now() before the call.
    void tap(Node& n)
    {
        Vec2 c = n.worldCenter();
        ctx.input().pointerDown(c);
        ctx.input().pointerUp(c);
        step();
    }
    void pressBack()
    {
        ctx.input().keyDown(Key::Back);
        ctx.input().keyUp(Key::Back);
        step();
    }
};

} // namespace mindi::test
