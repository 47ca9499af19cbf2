/*
 * Checks that updating a kept frame piece by piece gives exactly the pixels of a full redraw. A
 * fixture builds a layered scene; a test changes it, lets drawChanges update the kept frame, reads
 * the output back, then draws the same scene from nothing and compares the two surfaces. Both ways
 * paint to the same renderer output, so the kept pixels must be read before the full draw replaces
 * them. The renderer's statistics then tell how much was redrawn and how far things moved.
 */
#include "SdlTestSupport.h"

#include <SDL.h>

#include <functional>

using namespace mindi;
using namespace mindi::test;

namespace {

// The svg delimiter is needed because url(#g) followed by a quote would end a plain raw string.
// The gradient gives neighbouring areas different colours, so a patch redrawn in the wrong place
// shows up in the comparison.
const char* BACKDROP = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="90" viewBox="0 0 160 90">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#1a6040"/><stop offset="1" stop-color="#e0c060"/></linearGradient></defs>
<rect width="160" height="90" fill="url(#g)"/><circle cx="30" cy="20" r="14" fill="#ffffff" fill-opacity="0.3"/></svg>)svg";
// The ellipse is translucent: redrawing it without first restoring what lies beneath would blend
// it over itself and darken it.
const char* LOGO = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="44" viewBox="0 0 120 44">
<ellipse cx="60" cy="22" rx="58" ry="20" fill="#c03030" fill-opacity="0.85"/><rect x="20" y="14" width="80" height="16" rx="6" fill="#ffe0a0"/></svg>)svg";

SurfacePtr readOutput(SDL_Renderer* r)
{
    int w = 0, h = 0;
    // The size is asked for on each call, so the surface also fits after the window was resized.
    SDL_GetRendererOutputSize(r, &w, &h);
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch);
    return s;
}

// Differing pixels, and where the first one is.
std::string difference(SDL_Surface* a, SDL_Surface* b)
{
    int count = 0, fx = -1, fy = -1;
    // The bounds come from the first surface, so the second must be at least as large.
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (!(pixelAt(a, x, y) == pixelAt(b, x, y)) && count++ == 0) {
                // count++ is reached only for differing pixels, so this runs once, for the first
                // of them in row order.
                fx = x;
                fy = y;
            }
    // Equal surfaces give an empty string, so a test comparing with "" prints the count and place
    // when it fails.
    if (count == 0)
        return {};
    return std::to_string(count) + " pixels differ, first at " + std::to_string(fx) + "," + std::to_string(fy);
}

// A menu-like screen: a scaled backdrop, soft shapes, text, a clipped panel and a logo over it.
struct SdlPartialRedraw : ::testing::Test {
    OffscreenDevice dev{960, 540, {}, true};
    // These point into the world owned by dev and are set in the constructor; the steps use them
    // to change the scene.
    Node* logo = nullptr;
    Node* panel = nullptr;
    Node* chip = nullptr;
    Label* caption = nullptr;

    SdlPartialRedraw()
    {
        dev.assets.write("svg/backdrop.svg", BACKDROP);
        dev.assets.write("svg/logo.svg", LOGO);
        Node& world = dev.ctx->world();
        dev.box(world, "Backdrop", {0, 0, 1280, 720}).add<Sprite>("svg/backdrop.svg").setPreserveAspect(false);
        dev.shape(world, "Band", {0, 500, 1280, 90}, {0.1f, 0.1f, 0.3f, 0.6f});
        panel = &dev.box(world, "Panel", {700, 120, 400, 300});
        panel->setClipChildren(true);
        panel->add<Shape>(ShapeKind::RoundedRect, Color{0.9f, 0.9f, 0.8f, 0.9f});
        // Sticks out 40 units to the left of the panel, so the clip cuts it from the start.
        chip = &dev.box(*panel, "Chip", {-40, 40, 180, 120});
        chip->add<Shape>(ShapeKind::RoundedRect, Color{0.2f, 0.5f, 0.9f, 1});
        Node& text = dev.box(world, "Caption", {100, 520, 600, 60});
        caption = &text.add<Label>("Play offline", 34);
        caption->setColor({1, 1, 1, 1});
        // Covers x 340 to 940 and so overlaps the panel, which starts at 700; redrawing the logo's
        // area means redrawing part of the panel and chip too.
        logo = &dev.box(world, "Logo", {340, 80, 600, 220});
        logo->add<Sprite>("svg/logo.svg");
    }

    SdlRenderer& renderer() { return dev.window->renderer(); }
    SDL_Renderer* sdl() { return dev.window->sdlRenderer(); }

    // The kept frame brought up to date, as it reaches the output.
    SurfacePtr changes(SdlRenderer::Drawn& drawn)
    {
        drawn = renderer().drawChanges(dev.ctx->world(), dev.window->letterbox(), false);
        return readOutput(sdl());
    }
    // Everything drawn from nothing.
    SurfacePtr fresh()
    {
        renderer().draw(dev.ctx->world(), dev.window->letterbox());
        return readOutput(sdl());
    }
};

} // namespace

TEST_F(SdlPartialRedraw, DrawingOnlyWhatChangedGivesTheSamePixelsAsDrawingEverything)
{
    struct Step {
        const char* name;
        std::function<void(SdlPartialRedraw&)> change;
        SdlRenderer::Drawn expected;
    };
    // The steps build on each other: each starts from the scene the one before left, so their
    // order matters. A frame with no changes must still put the complete picture on the output,
    // since it is compared like the others.
    const Step steps[] = {
        {"first frame", [](SdlPartialRedraw&) {}, SdlRenderer::Drawn::Whole},
        {"nothing changed", [](SdlPartialRedraw&) {}, SdlRenderer::Drawn::Nothing},
        {"logo a third of a pixel down",
         [](SdlPartialRedraw& t) {
             t.logo->setPosition(t.logo->position() + Vec2{0, 0.45f});
         },
         SdlRenderer::Drawn::Part},
        {"logo further down",
         [](SdlPartialRedraw& t) {
             t.logo->setPosition(t.logo->position() + Vec2{0.2f, 3.7f});
         },
         SdlRenderer::Drawn::Part},
        {"logo back up",
         [](SdlPartialRedraw& t) {
             // Undoes both moves, 0.45 + 3.7 = 4.15 down and 0.2 across, so the strip uncovered
             // below must get its backdrop back.
             t.logo->setPosition(t.logo->position() - Vec2{0.2f, 4.15f});
         },
         SdlRenderer::Drawn::Part},
        {"logo fades", [](SdlPartialRedraw& t) { t.logo->setAlpha(0.5f); }, SdlRenderer::Drawn::Part},
        {"a clipped child moves across its panel's edge",
         [](SdlPartialRedraw& t) {
             t.chip->setPosition(t.chip->position() + Vec2{-25.5f, 10});
         },
         SdlRenderer::Drawn::Part},
        {"new text", [](SdlPartialRedraw& t) { t.caption->setText("Play with friends"); }, SdlRenderer::Drawn::Part},
        {"logo and chip at once",
         [](SdlPartialRedraw& t) {
             t.logo->setPosition(t.logo->position() + Vec2{0, 1.5f});
             t.chip->setRotation(7);
         },
         SdlRenderer::Drawn::Part},
        {"a node appears",
         [](SdlPartialRedraw& t) {
             t.dev.shape(t.dev.ctx->world(), "New", {10, 10, 50, 50}, {1, 0, 0, 1});
         },
         SdlRenderer::Drawn::Whole},
        {"the panel moves far",
         [](SdlPartialRedraw& t) {
             // The chip moves along with its parent, and both the old place and the new one need
             // repainting.
             t.panel->setPosition({80, 60});
         },
         SdlRenderer::Drawn::Part},
        {"the backdrop darkens",
         [](SdlPartialRedraw& t) {
             // The backdrop fills the whole canvas, so its change leaves nothing to keep.
             t.dev.ctx->world().child("Backdrop")->get<Sprite>()->setColor({0.6f, 0.6f, 0.6f, 1});
         },
         SdlRenderer::Drawn::Whole},
        {"the logo drifts again over the darker backdrop",
         [](SdlPartialRedraw& t) {
             t.logo->setPosition(t.logo->position() + Vec2{0, 0.3f});
         },
         SdlRenderer::Drawn::Part},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*this);
        SdlRenderer::Drawn drawn;
        // Must come before fresh(), which paints over the same output.
        SurfacePtr kept = changes(drawn);
        EXPECT_EQ(drawn, step.expected);
        SurfacePtr all = fresh();
        EXPECT_EQ(difference(kept.get(), all.get()), "");
    }
    // Nine steps expect a partial frame; this asks only that the counter saw at least six.
    EXPECT_GE(renderer().stats().framesPartial, 6u);
}

TEST_F(SdlPartialRedraw, ASlowDriftRedrawsLittleAndTellsHowFarItMoved)
{
    SdlRenderer::Drawn drawn;
    // The first call draws everything and gives the next one a frame to compare with.
    changes(drawn);
    logo->setPosition(logo->position() + Vec2{0, 0.5f});
    changes(drawn);
    ASSERT_EQ(drawn, SdlRenderer::Drawn::Part);
    // The window is at 0.75 of the canvas: half a canvas unit is 0.375 pixels.
    EXPECT_NEAR(renderer().stats().movedPixels, 0.375f, 0.01f);
    EXPECT_LT(renderer().stats().pixelsDrawn, 960 * 540 / 4);
    // The logo's 600×220 units are 450×165 pixels, or 74250. The redrawn area must exceed that but
    // stay below a quarter of the window, 129600.
    EXPECT_GT(renderer().stats().pixelsDrawn, 450 * 165);

    // The logo stays put this time, so the 0.375 of the previous frame must not linger in the
    // statistics.
    caption->setColor({1, 1, 0, 1});
    changes(drawn);
    ASSERT_EQ(drawn, SdlRenderer::Drawn::Part);
    EXPECT_EQ(renderer().stats().movedPixels, -1); // a change of colour has no speed
}

TEST_F(SdlPartialRedraw, TheWindowShowsTheKeptFrameAfterResizing)
{
    // Makes a kept frame at 960×540 first, so the resize has an outdated one to deal with.
    ASSERT_TRUE(dev.window->render());
    dev.window->setSize(640, 360);
    // Lets the window handle the events of the resize before the next render.
    dev.window->pumpEvents();
    logo->setPosition(logo->position() + Vec2{0, 2});
    ASSERT_TRUE(dev.window->render());
    SurfacePtr kept = readOutput(sdl());
    EXPECT_EQ(kept->w, 640);
    // The temporary surface from fresh() lives until the end of the whole expression, so its raw
    // pointer stays valid during the comparison.
    EXPECT_EQ(difference(kept.get(), fresh().get()), "");
}
