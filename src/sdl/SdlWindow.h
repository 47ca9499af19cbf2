// The program's window over SDL2: a resizable window titled "Mindi" showing the 1280×720
// canvas letterboxed, its events turned into the device's input and platform notices, and the
// node tree drawn when something changed. Offscreen mode uses SDL's "offscreen" video driver
// and a software renderer, for tests, screenshots and machines without a display.
#pragma once

#include "engine/Result.h"
#include "sdl/Letterbox.h"
#include "sdl/SdlRenderer.h"
#include "sdl/SdlSurface.h"

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

namespace mindi {

class AppContext;

struct SdlWindowOptions {
    std::string title = "Mindi";
    int width = 1280;
    int height = 720;
    bool offscreen = false;
    bool vsync = true;
    bool antiAlias = true;
    Color barColor = Color::rgb(12, 12, 16);
    Color canvasColor = Color::black();
    // Where rasterised art is kept between runs; empty: nowhere.
    std::filesystem::path artCache;
};

enum class ScreenshotArea { Canvas, Window };

class SdlWindow {
public:
    // Fails with SDL's reason when no window can be made (no display, no driver).
    static Result<std::unique_ptr<SdlWindow>> open(AppContext& ctx, SdlWindowOptions options = {});
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Feeds pending events to the device (waiting up to waitSeconds for the first when > 0).
    // False once the program should quit.
    bool pumpEvents(double waitSeconds = 0);

    // Draws and presents when the tree changed since the last frame, or when forced; returns
    // whether it drew.
    bool render(bool force = false);

    // Draws the current tree and reads it back: the canvas scaled to 1280×720, or the window.
    SurfacePtr capture(ScreenshotArea area = ScreenshotArea::Canvas);
    Result<void> screenshot(const std::filesystem::path& file, ScreenshotArea area = ScreenshotArea::Canvas);

    const FrameStats& stats() const { return mRenderer->stats(); }
    Letterbox letterbox() const;
    // From window coordinates (those of mouse events) to the canvas.
    Vec2 windowToCanvas(Vec2 windowPoint) const;
    void setSize(int width, int height);
    bool offscreen() const { return mOptions.offscreen; }

    SDL_Window* sdlWindow() const { return mWindow; }
    SDL_Renderer* sdlRenderer() const { return mSdlRenderer; }
    SdlRenderer& renderer() { return *mRenderer; }

private:
    SdlWindow(AppContext& ctx, SdlWindowOptions options);
    Result<void> create();
    void handle(const SDL_Event& e);
    void setPaused(bool paused);
    void drawFrame();
    void present();
    Vec2 fingerToCanvas(float nx, float ny) const;

    AppContext& mCtx;
    SdlWindowOptions mOptions;
    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mSdlRenderer = nullptr;
    std::unique_ptr<SdlRenderer> mRenderer;
    bool mVideoInit = false;
    bool mImageInit = false;
    bool mWindowDirty = true;
    bool mPaused = false;
    bool mQuit = false;
    bool mMouseDown = false;
    SDL_FingerID mFinger = 0;
    bool mFingerDown = false;
};

} // namespace mindi
