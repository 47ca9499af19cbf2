/*
 * Puts sprites into the world of an offscreen device, captures a frame and probes single pixels to
 * see what was painted. Assets are written to the device's asset folder before each test body
 * runs, so each path used there resolves to known content or to a known failure. Tests that loop
 * over cases destroy their nodes and run a frame between cases, because all cases share one world.
 * The last tests look past the pixels, at the raster sizes in the image cache and at pointer hits
 * decided by an image's alpha.
 */
#include "SdlTestSupport.h"

#include "engine/Input.h"

#include <SDL_image.h>

using namespace mindi;
using namespace mindi::test;

namespace {

const char* RED_SQUARE = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
<rect width="64" height="64" fill="#ff0000"/></svg>)";
// White, so a multiplied tint comes out as the tint itself; twice as wide as high, so keeping the
// aspect leaves gaps in a square node.
const char* WHITE_WIDE = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">
<rect width="100" height="50" fill="#ffffff"/></svg>)";
const char* DISC = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<circle cx="50" cy="50" r="50" fill="#00ff00"/></svg>)";

struct SdlImage : ::testing::Test {
    OffscreenDevice dev;
    SdlImage()
    {
        dev.assets.write("svg/test/red.svg", RED_SQUARE);
        dev.assets.write("svg/test/wide.svg", WHITE_WIDE);
        dev.assets.write("svg/test/disc.svg", DISC);
        dev.assets.write("svg/test/broken.svg", "<svg this is not");
        // Starts with the first four bytes of a PNG signature and then turns to text, so it cannot
        // be decoded.
        dev.assets.write("png/test/broken.png", "\x89PNG garbage");
        SurfacePtr blue(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888));
        SDL_FillRect(blue.get(), nullptr, SDL_MapRGBA(blue->format, 0, 0, 255, 255));
        // IMG_SavePNG creates no folders, so the folder must exist before the save; an existing
        // one is no error here.
        std::filesystem::create_directories(dev.assets.root() / "png/test");
        IMG_SavePNG(blue.get(), (dev.assets.root() / "png/test/blue.png").string().c_str());
    }
    // The image path doubles as the node's name. The sprite belongs to its node, so tests clean up
    // through s.node().destroy().
    Sprite& sprite(Rect r, const std::string& image) { return dev.box(dev.ctx->world(), image, r).add<Sprite>(image); }
};

} // namespace

TEST_F(SdlImage, SvgAndPngAssetsDrawInTheirRectangles)
{
    sprite({100, 100, 100, 100}, "svg/test/red.svg");
    sprite({300, 100, 100, 100}, "png/test/blue.png");
    sprite({500, 100, 100, 100}, "png/test/blue.png");
    dev.capture();
    EXPECT_TRUE(near(dev.at(150, 150), RED));
    // Two units in from the corner, to show that the image reaches the edges of its rectangle and
    // not just the middle.
    EXPECT_TRUE(near(dev.at(102, 102), RED));
    EXPECT_TRUE(near(dev.at(210, 150), BLACK));
    EXPECT_TRUE(near(dev.at(350, 150), BLUE));
    EXPECT_TRUE(near(dev.at(550, 150), BLUE));
    EXPECT_EQ(dev.window->renderer().images().textureCount(), 2u); // the PNG is loaded once
}

TEST_F(SdlImage, ShippedSvgAssetRenders)
{
    auto icons = dev.ctx->assets().list("svg/ui", ".svg");
    if (icons.empty())
        GTEST_SKIP() << "no shipped icons";
    std::string name = "svg/ui/" + icons.front().filename().string();
    sprite({0, 0, 200, 200}, name);
    dev.capture();
    // The icon is whichever is listed first, so no colour can be expected at a given point; enough
    // painted pixels is all that is asked.
    EXPECT_GT(inkIn(dev.shot.get(), BLACK, 20).count, 100) << name;
}

TEST_F(SdlImage, TintAndAspect)
{
    struct Case {
        bool preserveAspect;
        Rgb top, middle; // probes at (150,110) and (150,150) of a 100×100 node at (100,100)
    };
    // With the aspect kept, the 100×50 image covers y 125 to 175 of the node, so the probe at y
    // 110 sees the background. Stretched, it covers both probes.
    for (Case c : {Case{true, BLACK, GREEN}, Case{false, GREEN, GREEN}}) {
        SCOPED_TRACE(c.preserveAspect ? "aspect kept" : "stretched");
        Sprite& s = sprite({100, 100, 100, 100}, "svg/test/wide.svg");
        s.setColor({0, 1, 0, 1});
        s.setPreserveAspect(c.preserveAspect);
        dev.capture();
        EXPECT_TRUE(near(dev.at(150, 110), c.top));
        EXPECT_TRUE(near(dev.at(150, 150), c.middle));
        s.node().destroy();
        dev.frame();
    }
}

TEST_F(SdlImage, MissingOrBrokenImagesDrawNothing)
{
    for (const char* path : {"svg/test/none.svg", "svg/test/broken.svg", "png/test/broken.png", "/no/such/file.png",
                             "../outside.svg", ""}) {
        SCOPED_TRACE(path);
        Node& root = dev.box(dev.ctx->world(), "root", {0, 0, 0, 0});
        dev.box(root, "bad", {100, 100, 100, 100}).add<Sprite>(path);
        // Comes after the failing sprite under the same parent, so it shows only if the failure
        // does not end the traversal.
        dev.box(root, "good", {300, 100, 100, 100}).add<Sprite>("svg/test/red.svg");
        dev.capture();
        dev.capture(); // the failure is remembered, not retried into a crash
        EXPECT_TRUE(near(dev.at(150, 150), BLACK));
        EXPECT_TRUE(near(dev.at(350, 150), RED)); // drawing went on
        root.destroy();
        dev.frame();
    }
}

TEST_F(SdlImage, SvgIsRasterisedNearItsScreenSize)
{
    OffscreenDevice big(1920, 1080);
    big.assets.write("svg/test/red.svg", RED_SQUARE);
    Node& n = big.box(big.ctx->world(), "icon", {100, 100, 100, 100});
    n.add<Sprite>("svg/test/red.svg");
    big.window->render(true);
    // The entry is kept across the renders below, so the growth of its raster list can be watched
    // directly.
    auto* image = big.window->renderer().images().find("svg/test/red.svg");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->rasters.size(), 1u);
    EXPECT_GE(image->rasters[0].size, 150); // 100 canvas units at 1.5 pixels each
    EXPECT_LE(image->rasters[0].size, 150 * 1.125 + 1);

    // Small changes of scale and card flips reuse the texture; a large zoom makes a new one.
    n.setScale({1.05f, 1.05f});
    big.window->render();
    // The turn narrows the icon to about a third of its width (cos 70° is 0.34), which must not
    // count as a smaller size.
    n.setRotationY(70);
    big.window->render();
    EXPECT_EQ(image->rasters.size(), 1u);
    EXPECT_EQ(big.window->stats().texturesMade, 0);
    n.setScale({3, 3});
    big.window->render();
    EXPECT_EQ(image->rasters.size(), 2u);
    // 150 pixels times 3 is 450. The node is still turned by 70°, so the size follows the scale
    // and not the narrowed width.
    EXPECT_GE(image->rasters[1].size, 450);
}

TEST_F(SdlImage, FillModesShowPartOfTheImage)
{
    struct Case {
        const char* name;
        FillMode mode;
        float amount;
        bool clockwise;
        std::vector<std::pair<int, int>> shown, hidden; // node at (100,100), 200×200
    };
    // The node's centre is (200,200) and radial fills start at the top. A clockwise quarter is
    // therefore the upper right, around (250,150), and an anticlockwise one the upper left. An
    // eighth ends at 45°: (220,110) lies about 13° from the top and is shown, (280,180) about 76°
    // and is hidden.
    Case cases[] = {
        {"horizontal half", FillMode::Horizontal, 0.5f, true, {{110, 150}, {190, 290}}, {{210, 150}, {290, 290}}},
        {"radial quarter clockwise",
         FillMode::Radial360,
         0.25f,
         true,
         {{250, 150}},
         {{150, 150}, {250, 250}, {150, 250}}},
        {"radial quarter anticlockwise", FillMode::Radial360, 0.25f, false, {{150, 150}}, {{250, 150}, {250, 250}}},
        {"radial three quarters", FillMode::Radial360, 0.75f, true, {{250, 150}, {250, 250}, {150, 250}}, {{150, 150}}},
        {"radial eighth", FillMode::Radial360, 0.125f, true, {{220, 110}}, {{280, 180}, {150, 150}}},
        {"empty", FillMode::Radial360, 0, true, {}, {{150, 150}, {250, 250}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite& s = sprite({100, 100, 200, 200}, "svg/test/red.svg");
        s.setFillMode(c.mode);
        s.setFillAmount(c.amount);
        s.setFillClockwise(c.clockwise);
        dev.capture();
        for (auto [x, y] : c.shown)
            EXPECT_TRUE(near(dev.at(x, y), RED)) << x << "," << y;
        for (auto [x, y] : c.hidden)
            EXPECT_TRUE(near(dev.at(x, y), BLACK)) << x << "," << y;
        // A sprite left over from this case would show red where the next one expects black.
        s.node().destroy();
        dev.frame();
    }
}

namespace {
struct Target : PointerTarget {};
} // namespace

TEST_F(SdlImage, AlphaHitTestsSampleTheImage)
{
    Sprite& s = sprite({100, 100, 200, 200}, "svg/test/disc.svg");
    s.node().add<Target>();
    s.setAlphaHitThreshold(0.5f);
    Input& input = dev.ctx->input();
    ASSERT_TRUE(input.alphaSampler);
    // The disc has radius 100 around (200,200) here. (110,110) is about 127 away and misses,
    // (290,200) is 90 away and hits.
    EXPECT_EQ(input.hit({200, 200}), &s.node());
    EXPECT_EQ(input.hit({110, 110}), nullptr); // inside the rectangle, outside the disc
    EXPECT_EQ(input.hit({290, 200}), &s.node());
    // A threshold of zero makes the whole rectangle count again, transparent corners included.
    s.setAlphaHitThreshold(0);
    EXPECT_EQ(input.hit({110, 110}), &s.node());
}
