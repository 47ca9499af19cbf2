/*
 * Checks how the window fits its 1280×720 canvas into any size and how it turns SDL events into
 * input. The letterbox test draws coloured corners, reads the pixels back and runs the mapping in
 * reverse. The event tests push made-up SDL events, let pumpEvents collect them and then run a
 * device frame, after which recorders on the nodes have written what they received to a shared
 * log. All windows draw on SDL's one event queue, so the input and window events carry the id of
 * their window.
 */
#include "SdlTestSupport.h"

#include "engine/Input.h"

#include <SDL.h>

#include <functional>

using namespace mindi;
using namespace mindi::test;

TEST(SdlLetterbox, FitsTheCanvasIntoAnyWindow)
{
    struct Case {
        int w, h;
        float scale, offsetX, offsetY;
        std::vector<std::pair<int, int>> bars; // window pixels outside the canvas
    };
    // The scale is the smaller of width / 1280 and height / 720, and the rest is split into two
    // bars. For 1000x1000 that is 0.78125, a picture 562.5 high and 437.5 left over; half of it,
    // 218.75, is expected as 218, a whole pixel. For 2000x720 the scale is 1 and the side bars are
    // (2000 - 1280) / 2 = 360.
    Case cases[] = {
        {1280, 720, 1, 0, 0, {}},
        {1920, 1080, 1.5f, 0, 0, {}},
        {1000, 1000, 0.78125f, 0, 218, {{500, 100}, {500, 900}, {0, 0}, {999, 999}}},
        {2000, 720, 1, 360, 0, {{100, 360}, {1900, 360}}},
    };
    SdlWindowOptions options;
    // Blue is used nowhere else in the scene, so bars cannot be mistaken for the black canvas or
    // the two shapes.
    options.barColor = Color{0, 0, 1, 1};
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        OffscreenDevice dev(c.w, c.h, options);
        ASSERT_TRUE(dev.window);
        Letterbox box = dev.window->letterbox();
        EXPECT_FLOAT_EQ(box.scale, c.scale);
        EXPECT_FLOAT_EQ(box.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(box.offsetY, c.offsetY);

        dev.shape(dev.ctx->world(), "top-left", {0, 0, 100, 100}, {1, 0, 0, 1});
        // This square ends exactly at 1280, 720, so a wrong scale or offset shifts it away from
        // the sampled point.
        dev.shape(dev.ctx->world(), "bottom-right", {1180, 620, 100, 100}, {0, 1, 0, 1});
        dev.capture(ScreenshotArea::Window);
        EXPECT_EQ(dev.shot->w, c.w);
        // Turns a canvas point into a window pixel, dropping the fraction. In the 1000x1000 window
        // {50, 50} becomes 39.06, 257.06 and so pixel 39, 257. The sampled points lie 50 units
        // inside their shapes, so the rounding cannot leave them.
        auto windowPixel = [&](Vec2 canvas) {
            Vec2 p = box.toPixels(canvas);
            return dev.at(static_cast<int>(p.x), static_cast<int>(p.y));
        };
        EXPECT_TRUE(near(windowPixel({50, 50}), RED));
        EXPECT_TRUE(near(windowPixel({1230, 670}), GREEN));
        EXPECT_TRUE(near(windowPixel({640, 360}), BLACK));
        for (auto [x, y] : c.bars)
            EXPECT_TRUE(near(dev.at(x, y), BLUE)) << x << "," << y;

        // Pointer positions map back onto the canvas (the offscreen window has no HiDPI scale).
        for (Vec2 canvas : {Vec2{0, 0}, Vec2{640, 360}, Vec2{1279, 719}}) {
            // No rounding to whole pixels happens on this round trip, hence the narrow limit of
            // 0.01.
            Vec2 back = dev.window->windowToCanvas(box.toPixels(canvas));
            EXPECT_NEAR(back.x, canvas.x, 0.01);
            EXPECT_NEAR(back.y, canvas.y, 0.01);
        }

        // The canvas screenshot is 1280×720 whatever the window.
        dev.capture(ScreenshotArea::Canvas);
        EXPECT_EQ(dev.shot->w, 1280);
        EXPECT_EQ(dev.shot->h, 720);
        // This picture has been rescaled, so the colours may be off by 6 steps instead of the
        // usual 3.
        EXPECT_TRUE(near(dev.at(50, 50), RED, 6));
        EXPECT_TRUE(near(dev.at(1230, 670), GREEN, 6));
    }
}

namespace {

// Appends the node's name and the event to a log it does not own. Sharing one log among several
// recorders shows both which node was hit and in what order.
struct Recorder : PointerTarget {
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    void onPointerDown() override { log->push_back(node().name() + ":down"); }
    void onPointerUp() override { log->push_back(node().name() + ":up"); }
};

// SDL copies the event into its queue, so passing a local is fine. The function returns void
// because ASSERT_EQ needs that, and a failure ends this helper, not the calling test.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

SDL_Event mouse(Uint32 type, SDL_Window* w, Vec2 windowPoint)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(w);
    // An id of 0 stands for an ordinary mouse; SDL marks clicks it makes up from touches with
    // SDL_TOUCH_MOUSEID instead.
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<Sint32>(windowPoint.x);
    e.button.y = static_cast<Sint32>(windowPoint.y);
    return e;
}

SDL_Event key(Uint32 type, SDL_Window* w, SDL_Keycode k)
{
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(w);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    // Only the key code is filled in; the scan code stays 0, so the mapping has to work from the
    // code alone.
    e.key.keysym.sym = k;
    return e;
}

SDL_Event windowEvent(SDL_Window* w, Uint8 what)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(w);
    e.window.event = what;
    return e;
}

struct SdlWindowEvents : ::testing::Test {
    OffscreenDevice dev{1000, 1000}; // letterboxed, so mapping matters
    std::vector<std::string> log;
    SDL_Window* sdl() { return dev.window->sdlWindow(); }
    // With scale 0.78125 and a top bar of 218, canvas {250, 250} lands at about 195, 413. Events
    // that skipped the mapping would hit the wrong node.
    Vec2 toWindow(Vec2 canvas) { return dev.window->letterbox().toPixels(canvas); }
};

} // namespace

TEST_F(SdlWindowEvents, ClicksAndTouchesBecomeTapsOnTheTopMostTarget)
{
    Node& world = dev.ctx->world();
    // "over" lies inside "under" and was added later, so it wins at equal order. At {450, 150}
    // three nodes overlap, and "raised" wins through its order of 1 although "after-but-lower" was
    // added last. {700, 600} is outside them all and must log nothing.
    Node& under = dev.box(world, "under", {100, 100, 400, 400});
    under.add<Recorder>(&log);
    Node& over = dev.box(world, "over", {200, 200, 100, 100});
    over.add<Recorder>(&log);
    Node& raised = dev.box(world, "raised", {400, 100, 100, 100});
    raised.add<Recorder>(&log);
    raised.setOrder(1);
    dev.box(world, "after-but-lower", {400, 100, 100, 100}).add<Recorder>(&log);

    struct Case {
        Vec2 canvas;
        bool touch;
        std::vector<std::string> expected;
    };
    Case cases[] = {
        {{250, 250}, false, {"over:down", "over:up"}},     {{150, 150}, false, {"under:down", "under:up"}},
        {{450, 150}, false, {"raised:down", "raised:up"}}, {{700, 600}, false, {}},
        {{250, 250}, true, {"over:down", "over:up"}},      {{150, 450}, true, {"under:down", "under:up"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.canvas.x << "," << c.canvas.y << (c.touch ? " touch" : " mouse"));
        log.clear();
        Vec2 p = toWindow(c.canvas);
        if (c.touch) {
            SDL_Event e{};
            e.tfinger.windowID = SDL_GetWindowID(sdl());
            e.tfinger.fingerId = 7;
            // SDL gives finger positions as fractions of the window from 0 to 1; 1000 is this
            // window's width and height.
            e.tfinger.x = p.x / 1000;
            e.tfinger.y = p.y / 1000;
            e.type = SDL_FINGERDOWN;
            push(e);
            e.type = SDL_FINGERUP;
            push(e);
        } else {
            push(mouse(SDL_MOUSEBUTTONDOWN, sdl(), p));
            push(mouse(SDL_MOUSEBUTTONUP, sdl(), p));
        }
        EXPECT_TRUE(dev.window->pumpEvents());
        dev.frame();
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(SdlWindowEvents, KeysAndWindowStatesReachTheDevice)
{
    std::vector<bool> pauses, focus;
    dev.ctx->platform().onApplicationPause.add([&](bool p) { pauses.push_back(p); });
    dev.ctx->platform().onApplicationFocus.add([&](bool f) { focus.push_back(f); });

    struct KeyCase {
        SDL_Keycode sdlKey;
        Key key;
    };
    for (KeyCase c :
         {KeyCase{SDLK_ESCAPE, Key::Back}, KeyCase{SDLK_AC_BACK, Key::Back}, KeyCase{SDLK_RETURN, Key::Enter},
          KeyCase{SDLK_SPACE, Key::Space}, KeyCase{SDLK_LEFT, Key::Left}, KeyCase{SDLK_F1, Key::F1}}) {
        SCOPED_TRACE(SDL_GetKeyName(c.sdlKey));
        // Press and release arrive before a single frame runs, so a very short press must still be
        // noticed.
        push(key(SDL_KEYDOWN, sdl(), c.sdlKey));
        push(key(SDL_KEYUP, sdl(), c.sdlKey));
        dev.window->pumpEvents();
        dev.frame();
        EXPECT_TRUE(dev.ctx->input().keyReleased(c.key));
        EXPECT_EQ(dev.ctx->input().backReleased(), c.key == Key::Back);
        dev.frame();
        EXPECT_FALSE(dev.ctx->input().keyReleased(c.key)); // only in the frame of the release
    }

    // Minimise and hide count once; restoring resumes.
    for (Uint8 w : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN,
                    SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED})
        push(windowEvent(sdl(), w));
    EXPECT_TRUE(dev.window->pumpEvents());
    // The vectors are read straight after pumping, with no frame between, so the callbacks have to
    // run inside pumpEvents. Hidden after minimised and shown after restored add nothing, which
    // leaves one true and one false.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(focus, (std::vector<bool>{false, true}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // A false result tells the main loop to stop, and the platform remembers the request as well.
    EXPECT_FALSE(dev.window->pumpEvents());
    EXPECT_TRUE(dev.ctx->platform().quitRequested());
}

TEST_F(SdlWindowEvents, EventsGoToTheWindowTheyBelongTo)
{
    OffscreenDevice other(640, 360);
    // Both nodes fill their canvas, so an event sent to the wrong device would show up as "mine".
    // The other window has scale 0.5, which puts canvas {100, 100} at pixel 50, 50.
    Node& a = dev.box(dev.ctx->world(), "mine", {0, 0, 1280, 720});
    a.add<Recorder>(&log);
    Node& b = other.box(other.ctx->world(), "theirs", {0, 0, 1280, 720});
    b.add<Recorder>(&log);
    Vec2 p = other.window->letterbox().toPixels({100, 100});
    push(mouse(SDL_MOUSEBUTTONDOWN, other.window->sdlWindow(), p));
    push(mouse(SDL_MOUSEBUTTONUP, other.window->sdlWindow(), p));
    dev.window->pumpEvents(); // either window may pump
    // Both devices run a frame, so a stray event would have its chance to be logged.
    dev.frame();
    other.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"theirs:down", "theirs:up"}));
}

TEST_F(SdlWindowEvents, SharingWritesTheClipboard)
{
    dev.ctx->platform().shareText("Mindi", "Join my table: 4821");
    // SDL hands out an allocated copy that the caller must release with SDL_free. Only the message
    // is expected in it, not the title.
    char* text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "Join my table: 4821");
    SDL_free(text);
    dev.ctx->platform().openURL("https://example.org/");
    // A cast to a reference throws if the platform is of another type, so the test fails there
    // instead of reading through a null pointer.
    auto& desktop = dynamic_cast<DesktopPlatform&>(dev.ctx->platform());
    EXPECT_EQ(desktop.openedURLs().size(), 1u); // recorded; offscreen starts no browser
}
