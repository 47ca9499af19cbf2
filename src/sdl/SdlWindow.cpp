/*
 * Opens an SDL window, passes its events to the app's input and platform, and shows the app's node
 * tree in it. open() builds the object and create() does the steps that can fail, adding the
 * window to gWindows last. pumpEvents() empties SDL's single event queue for all open windows and
 * hands each event to handle(). Whatever spoils the picture sets mWindowDirty, which render()
 * reads together with the context's own dirty flag to skip the frame, redraw the changed parts or
 * redraw it whole. capture() instead draws a full frame and reads it back before presenting it.
 */
#include "sdl/SdlWindow.h"

#include "engine/AppContext.h"
#include "engine/Log.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace mindi {

namespace {

// Every open window, so one pump hands each event to the window it belongs to.
std::vector<SdlWindow*> gWindows;

// The counters are unsigned, so from must be the earlier one.
double secondsBetween(Uint64 from, Uint64 to)
{
    return static_cast<double>(to - from) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Keys that are not listed give no value and are ignored by handle(); typed characters arrive
// separately as text input events. Android's back button and Escape are the same key to the app.
std::optional<Key> keyOf(SDL_Keycode k)
{
    switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Back;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_F1: return Key::F1;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_TAB: return Key::Tab;
    default: return std::nullopt;
    }
}

// The window an event is for; 0 for events of the whole program.
Uint32 windowOf(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: return e.tfinger.windowID;
    // Quit, background and render reset events end up here, so pumpEvents() gives them to every
    // open window.
    default: return 0;
    }
}

// Whether the renderer is GL implemented on the CPU.
bool rasterisesInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    // Tests for the prefix, so "opengl" and "opengles2" both pass, while other backends and SDL's
    // own software renderer are turned away before any GL call.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::string(info.name).rfind("opengl", 0) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    // Looked up at run time, so the program need not link against GL. The call needs a current GL
    // context, which is why create() asks right after making the renderer.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int GL_RENDERER_NAME = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(GL_RENDERER_NAME)) : nullptr;
    if (!name)
        return false;
    std::string n(name);
    return n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos ||
           n.find("Software Rasterizer") != std::string::npos || n.find("SWR") != std::string::npos;
}

} // namespace

SdlWindow::SdlWindow(AppContext& ctx, SdlWindowOptions options) : mCtx(ctx), mOptions(std::move(options)) {}

// When create() fails, w is destroyed on return, and the destructor releases whatever had been
// made up to that point.
Result<std::unique_ptr<SdlWindow>> SdlWindow::open(AppContext& ctx, SdlWindowOptions options)
{
    std::unique_ptr<SdlWindow> w(new SdlWindow(ctx, std::move(options)));
    if (auto made = w->create(); !made)
        return Error{made.error()};
    return w;
}

// The order matters: hints, video, window, renderer, callbacks, registration. SDL reads the hints
// while starting video and creating the renderer, so setting them later would have no effect on
// those steps.
Result<void> SdlWindow::create()
{
    if (mOptions.offscreen) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // Offscreen frames are drawn in software; without these SDL would still load and probe
        // the GL driver (a hidden test window) to decide how to back the window's surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    }
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Android's back button then arrives as a key event, which keyOf() maps, instead of closing
    // the app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The click that brings the window to the front also counts as a press in the app.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Error{std::string("cannot start SDL video: ") + SDL_GetError()};
    // Set after success, so the destructor does not stop a subsystem that this window failed to
    // start.
    mVideoInit = true;
    IMG_Init(IMG_INIT_PNG);

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    mWindow = SDL_CreateWindow(mOptions.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(1, mOptions.width), std::max(1, mOptions.height), flags);
    if (!mWindow)
        return Error{std::string("cannot open a window: ") + SDL_GetError()};
    if (!mOptions.offscreen) {
        SDL_SetWindowMinimumSize(mWindow, 320, 180);
        Uint32 rflags = SDL_RENDERER_ACCELERATED | (mOptions.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        // A renderer that turns out to be GL on the CPU is given up below, unless a render driver
        // was named by hint or environment, in which case that choice stands.
        mSdlRenderer = SDL_CreateRenderer(mWindow, -1, rflags);
        if (!mSdlRenderer)
            Log::warning(std::string("no accelerated renderer, drawing in software: ") + SDL_GetError());
        else if (rasterisesInSoftware(mSdlRenderer) && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
            // GL drawn by the CPU (llvmpipe and kin) costs far more than SDL's own software
            // renderer, which also presents through shared memory without GL.
            Log::info("the GL driver draws in software; drawing with SDL's software renderer instead");
            SDL_DestroyRenderer(mSdlRenderer);
            mSdlRenderer = nullptr;
            // Keeps SDL from using GL to put the window's surface on the screen, so it has to be
            // set before the software renderer is created.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
    }
    // Reached without a renderer in three cases: an offscreen window, a failed accelerated one, or
    // one just given up.
    if (!mSdlRenderer)
        mSdlRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!mSdlRenderer)
        return Error{std::string("cannot create a renderer: ") + SDL_GetError()};

    mRenderer = std::make_unique<SdlRenderer>(mSdlRenderer, mCtx);
    mRenderer->setAntiAlias(mOptions.antiAlias);
    mRenderer->setColors(mOptions.barColor, mOptions.canvasColor);
    // An empty path leaves the images without a disk cache.
    if (!mOptions.artCache.empty())
        mRenderer->images().setDiskCache(RasterCache(mOptions.artCache));

    // These callbacks exist on the desktop platform; on any other the cast gives null and nothing
    // is installed.
    if (auto desktop = dynamic_cast<DesktopPlatform*>(&mCtx.platform())) {
        desktop->clipboardWriter = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };
        // An offscreen run (tests) records links but starts no browser.
        if (!mOptions.offscreen)
            desktop->urlOpener = [](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; };
    }
    // Text entry is on only while an input field has the focus (it brings up the on-screen
    // keyboard on a phone).
    SDL_StopTextInput();
    mCtx.input().textEntryHook = [](bool on) { on ? SDL_StartTextInput() : SDL_StopTextInput(); };
    // Last, so that a window whose creation failed is not in the list and receives no events.
    gWindows.push_back(this);
    return {};
}

// Also runs for a window that create() left half made, so SDL objects are checked before being
// released. They go in reverse order of creation: renderer, window, video.
SdlWindow::~SdlWindow()
{
    gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), this), gWindows.end());
    // Without a window create() had not reached the point of installing these, so they are left
    // alone.
    if (auto desktop = dynamic_cast<DesktopPlatform*>(&mCtx.platform()); desktop && mWindow) {
        desktop->clipboardWriter = nullptr;
        desktop->urlOpener = nullptr;
    }
    mCtx.input().textEntryHook = nullptr;
    mRenderer.reset(); // its textures belong to the SDL renderer
    if (mSdlRenderer)
        SDL_DestroyRenderer(mSdlRenderer);
    if (mWindow)
        SDL_DestroyWindow(mWindow);
    if (mVideoInit)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Worked out anew from the output size on each call, so a resize needs no update elsewhere.
Letterbox SdlWindow::letterbox() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(mSdlRenderer, &w, &h);
    return Letterbox::fit(static_cast<float>(w), static_cast<float>(h));
}

// With a window 1280 units wide and an output of 2560 pixels, sx is 2 and a click at x = 100 lies
// at pixel 200 before the letterbox is taken off. A size of 0 falls back to a factor of 1 to avoid
// dividing by zero.
Vec2 SdlWindow::windowToCanvas(Vec2 p) const
{
    // Events come in window units, which differ from pixels on high-density screens.
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(mWindow, &ww, &wh);
    SDL_GetRendererOutputSize(mSdlRenderer, &ow, &oh);
    float sx = ww > 0 ? static_cast<float>(ow) / ww : 1;
    float sy = wh > 0 ? static_cast<float>(oh) / wh : 1;
    return letterbox().toCanvas({p.x * sx, p.y * sy});
}

// SDL gives finger positions as fractions of the window, so they are scaled straight to pixels:
// 0.5 of 2560 is 1280.
Vec2 SdlWindow::fingerToCanvas(float nx, float ny) const
{
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(mSdlRenderer, &ow, &oh);
    return letterbox().toCanvas({nx * ow, ny * oh});
}

// Marked dirty here so that the next render() redraws even before SDL reports the new size.
void SdlWindow::setSize(int width, int height)
{
    SDL_SetWindowSize(mWindow, std::max(1, width), std::max(1, height));
    mWindowDirty = true;
}

// Waits for the first event at most, then takes the rest without waiting. It serves all windows,
// but the result speaks for this one: false once it was closed or its platform was asked to quit.
bool SdlWindow::pumpEvents(double waitSeconds)
{
    SDL_Event e;
    // Rounded up so that a very short wait stays a wait: 0.0004 s becomes 1 ms, where cutting off
    // would give 0.
    int have = waitSeconds > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(waitSeconds * 1000)))
                               : SDL_PollEvent(&e);
    while (have) {
        Uint32 id = windowOf(e);
        // A handler may close a window; walk a copy.
        std::vector<SdlWindow*> targets = gWindows;
        for (SdlWindow* w : targets) {
            // An event whose window is not in the list matches none and is dropped.
            if (id != 0 && SDL_GetWindowID(w->mWindow) != id)
                continue;
            ContextScope scope(w->mCtx);
            w->handle(e);
        }
        have = SDL_PollEvent(&e);
    }
    return !mQuit && !mCtx.platform().quitRequested();
}

// Several events can report the same state, such as minimised followed by hidden; listeners hear
// just the changes.
void SdlWindow::setPaused(bool paused)
{
    if (paused == mPaused)
        return;
    mPaused = paused;
    mCtx.platform().onApplicationPause.raise(paused);
}

// Positions are turned into canvas coordinates here, so Input does not deal with pixels or window
// units. Anything that makes the shown picture stale sets mWindowDirty, and the drawing itself is
// left to the next render().
void SdlWindow::handle(const SDL_Event& e)
{
    Input& input = mCtx.input();
    switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        mQuit = true;
        mCtx.platform().quit();
        return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // The kept frame's contents are gone.
        mRenderer->invalidate();
        mWindowDirty = true;
        return;
    case SDL_APP_WILLENTERBACKGROUND: setPaused(true); return;
    case SDL_APP_DIDENTERFOREGROUND:
        setPaused(false);
        mWindowDirty = true;
        return;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: setPaused(true); return;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            setPaused(false);
            mWindowDirty = true;
            return;
        // Focus is reported apart from pausing: a window that loses focus but stays visible is not
        // paused.
        case SDL_WINDOWEVENT_FOCUS_GAINED: mCtx.platform().onApplicationFocus.raise(true); return;
        case SDL_WINDOWEVENT_FOCUS_LOST: mCtx.platform().onApplicationFocus.raise(false); return;
        // The whole frame is drawn again after these, since render() passes mWindowDirty on as a
        // request for all of it.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_EXPOSED: mWindowDirty = true; return;
        case SDL_WINDOWEVENT_CLOSE:
            mQuit = true;
            mCtx.platform().quit();
            return;
        default: return;
        }
    case SDL_MOUSEBUTTONDOWN:
        // Touches arrive as finger events; SDL's mouse copies of them are ignored.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
            return;
        // Moves and releases are passed on just while this is set, so Input gets no hovering and
        // no release without a press.
        mMouseDown = true;
        input.pointerDown(windowToCanvas({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
        return;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mMouseDown)
            return;
        input.pointerMove(windowToCanvas({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
        return;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mMouseDown)
            return;
        mMouseDown = false;
        input.pointerUp(windowToCanvas({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
        return;
    case SDL_FINGERDOWN:
        if (mFingerDown) // one pointer at a time, like the mouse
            return;
        mFingerDown = true;
        // The first finger down is the pointer until it lifts; moves and lifts with another id are
        // ignored.
        mFinger = e.tfinger.fingerId;
        input.pointerDown(fingerToCanvas(e.tfinger.x, e.tfinger.y));
        return;
    case SDL_FINGERMOTION:
        if (mFingerDown && e.tfinger.fingerId == mFinger)
            input.pointerMove(fingerToCanvas(e.tfinger.x, e.tfinger.y));
        return;
    case SDL_FINGERUP:
        if (!mFingerDown || e.tfinger.fingerId != mFinger)
            return;
        mFingerDown = false;
        input.pointerUp(fingerToCanvas(e.tfinger.x, e.tfinger.y));
        return;
    case SDL_KEYDOWN:
        if (auto k = keyOf(e.key.keysym.sym)) {
            // Held editing keys repeat; everything else counts once.
            bool editing = *k == Key::Backspace || *k == Key::Delete || *k == Key::Left || *k == Key::Right;
            if (!e.key.repeat || editing)
                input.keyDown(*k);
        }
        return;
    case SDL_TEXTINPUT: input.textInput(e.text.text); return;
    case SDL_KEYUP:
        if (auto k = keyOf(e.key.keysym.sym))
            input.keyUp(*k);
        return;
    default: return;
    }
}

// Draws the full tree straight to the output, past the kept frame, and leaves presenting to the
// caller.
void SdlWindow::drawFrame()
{
    FrameStats& st = mRenderer->stats();
    Uint64 t0 = SDL_GetPerformanceCounter();
    mRenderer->draw(mCtx.world(), letterbox());
    st.buildSeconds = secondsBetween(t0, SDL_GetPerformanceCounter());
    // draw() does not rasterise into the kept frame; a value left from an earlier frame would be
    // added again by present().
    st.rasterSeconds = 0;
    st.totalBuildSeconds += st.buildSeconds;
    ++st.framesDrawn;
    // What the screen shows now is not what the kept frame holds.
    mRenderer->invalidate();
    mCtx.clearRenderDirty();
    mWindowDirty = false;
}

// Must follow the drawing it shows, as it adds that frame's rasterSeconds to its own time.
void SdlWindow::present()
{
    FrameStats& st = mRenderer->stats();
    Uint64 t0 = SDL_GetPerformanceCounter();
    SDL_RenderPresent(mSdlRenderer);
    // SDL's own rasterisation: the drawing into the kept frame, then the presenting.
    st.presentSeconds = st.rasterSeconds + secondsBetween(t0, SDL_GetPerformanceCounter());
    st.totalPresentSeconds += st.presentSeconds;
}

// Returns true when a new picture was presented. With nothing marked dirty it returns before the
// tree is walked.
bool SdlWindow::render(bool force)
{
    FrameStats& st = mRenderer->stats();
    if (!force && !mWindowDirty && !mCtx.renderDirty()) {
        ++st.framesSkipped;
        return false;
    }
    Uint64 t0 = SDL_GetPerformanceCounter();
    auto drawn = mRenderer->drawChanges(mCtx.world(), letterbox(), force || mWindowDirty);
    // Rasterising is taken out here and added in present(), so it counts once: if drawChanges()
    // takes 10 ms, 4 of them rasterising, and presenting takes 2, build and present are 6 ms each.
    st.buildSeconds = secondsBetween(t0, SDL_GetPerformanceCounter()) - st.rasterSeconds;
    st.totalBuildSeconds += st.buildSeconds;
    // Cleared before the early return too, or a change that altered no pixel would have the tree
    // walked again on every call.
    mCtx.clearRenderDirty();
    mWindowDirty = false;
    if (drawn == SdlRenderer::Drawn::Nothing) {
        // Something was touched but every pixel came out the same.
        ++st.framesSkipped;
        return false;
    }
    ++st.framesDrawn;
    present();
    return true;
}

// Draws and presents a full frame as a side effect. The result is null when the pixels cannot be
// read.
SurfacePtr SdlWindow::capture(ScreenshotArea area)
{
    drawFrame();
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(mSdlRenderer, &ow, &oh);
    SDL_Rect rect{0, 0, ow, oh};
    // Leaves out the bars around the canvas.
    if (area == ScreenshotArea::Canvas) {
        Rect vp = letterbox().viewport();
        rect = {static_cast<int>(vp.x), static_cast<int>(vp.y), static_cast<int>(std::lround(vp.w)),
                static_cast<int>(std::lround(vp.h))};
    }
    // Read before presenting: the back buffer is undefined afterwards.
    SurfacePtr shot(
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, rect.w), std::max(1, rect.h), 32, SDL_PIXELFORMAT_ARGB8888));
    if (shot && SDL_RenderReadPixels(mSdlRenderer, &rect, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) != 0) {
        Log::error(std::string("cannot read the frame back: ") + SDL_GetError());
        shot.reset();
    }
    // Done even when the read failed, so the frame just drawn still reaches the screen.
    present();
    if (!shot || area != ScreenshotArea::Canvas ||
        (shot->w == static_cast<int>(CANVAS_WIDTH) && shot->h == static_cast<int>(CANVAS_HEIGHT)))
        return shot;
    // Canvas pictures are brought to the canvas's nominal size, whatever the window's size. Both
    // surfaces share one 32-bit format because SDL's linear stretch does not convert between
    // formats.
    SurfacePtr scaled(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(CANVAS_WIDTH), static_cast<int>(CANVAS_HEIGHT),
                                                     32, SDL_PIXELFORMAT_ARGB8888));
    // If scaling fails the picture is returned at its original size, so callers cannot rely on the
    // nominal one.
    if (!scaled || SDL_SoftStretchLinear(shot.get(), nullptr, scaled.get(), nullptr) != 0)
        return shot;
    return scaled;
}

// The folder has to exist: it is not created here, and a missing one comes back as a write error.
Result<void> SdlWindow::screenshot(const std::filesystem::path& file, ScreenshotArea area)
{
    SurfacePtr shot = capture(area);
    if (!shot)
        return Error{"cannot capture the frame for " + file.string()};
    if (IMG_SavePNG(shot.get(), file.string().c_str()) != 0)
        return Error{"cannot write " + file.string() + ": " + IMG_GetError()};
    return {};
}

} // namespace mindi
