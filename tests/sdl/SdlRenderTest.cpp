/*
 * Builds small node trees in an offscreen window, renders them and probes single pixels, so that
 * rules on placement, order, alpha and clipping show up as a colour at a known point. The
 * table-driven tests reuse one device for all their rows: a row adds a subtree to the world,
 * captures, probes, destroys the subtree and runs a frame, leaving an empty canvas for the next
 * row. Other tests read the return value of render() and the frame statistics to check redrawing
 * and culling. Probes on the fixture's device use canvas coordinates directly.
 */
#include "SdlTestSupport.h"

#include "engine/Input.h"

#include <SDL_image.h>

#include <functional>

using namespace mindi;
using namespace mindi::test;

namespace {

// GoogleTest builds a new fixture for each test, so nodes and frame counters do not carry over
// from one test to another.
struct SdlRender : ::testing::Test {
    OffscreenDevice dev;
    Node& world() { return dev.ctx->world(); }
};

} // namespace

TEST_F(SdlRender, ShapeFillsItsRectangleWhateverThePivot)
{
    // Both nodes describe the rectangle (200,150)-(300,230).
    struct Case {
        // The position is where the pivot lands, so the top-left corner is position − pivot ×
        // size. For the middle row that is 250 − 0.5 × 100 = 200 and 190 − 0.5 × 80 = 150.
        Vec2 pivot;
        Vec2 position;
    };
    for (Case c : {Case{{0, 0}, {200, 150}}, Case{{0.5f, 0.5f}, {250, 190}}, Case{{1, 1}, {300, 230}}}) {
        SCOPED_TRACE(::testing::Message() << "pivot " << c.pivot.x);
        Node& n = world().addChild("shape");
        n.setPivot(c.pivot);
        n.setPosition(c.position);
        n.setSize({100, 80});
        n.add<Shape>(ShapeKind::RoundedRect, Color{1, 0, 0, 1});
        dev.capture();
        // The right and bottom edges are exclusive: 299 and 229 are the last filled column and
        // row. The outside probes below sit one pixel beyond each side, so a shape shifted by one
        // pixel fails.
        for (auto [x, y] : {std::pair{200, 150}, {299, 150}, {200, 229}, {299, 229}, {250, 190}})
            EXPECT_TRUE(near(dev.at(x, y), RED)) << x << "," << y;
        for (auto [x, y] : {std::pair{199, 150}, {300, 150}, {250, 149}, {250, 230}})
            EXPECT_TRUE(near(dev.at(x, y), BLACK)) << x << "," << y;
        // All rows fill the same rectangle, so a node left over from one row would satisfy the
        // probes of the next.
        n.destroy();
        dev.frame();
    }
}

TEST_F(SdlRender, DrawingOrderFollowsTreeAndOrderValues)
{
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    struct Case {
        const char* name;
        // Adds the row's shapes below the given root. The overlapping shapes all cover (150,150),
        // so the colour there tells which one was drawn last.
        std::function<void(OffscreenDevice&, Node&)> build;
        Rgb atCentre; // probe at (150,150)
    };
    Case cases[] = {
        {"child drawn over its parent",
         [&](OffscreenDevice& d, Node& root) {
             d.shape(root, "parent", {100, 100, 100, 100}, blue);
             d.shape(*root.child("parent"), "child", {25, 25, 50, 50}, red);
         },
         RED},
        {"later sibling over earlier",
         [&](OffscreenDevice& d, Node& root) {
             d.shape(root, "a", {100, 100, 100, 100}, red);
             d.shape(root, "b", {100, 100, 100, 100}, green);
         },
         GREEN},
        {"higher order over later sibling",
         [&](OffscreenDevice& d, Node& root) {
             // Without the order value the later green sibling would win, as in the row before.
             d.shape(root, "a", {100, 100, 100, 100}, red).node().setOrder(1);
             d.shape(root, "b", {100, 100, 100, 100}, green);
         },
         RED},
        {"order applies among siblings only: a child stays over its parent",
         [&](OffscreenDevice& d, Node& root) {
             d.shape(root, "parent", {100, 100, 100, 100}, blue).node().setOrder(5);
             // Sorting the whole tree by order value would draw the child at -5 before its parent
             // at 5 and leave blue on top.
             d.shape(*root.child("parent"), "child", {0, 0, 100, 100}, red).node().setOrder(-5);
         },
         RED},
        {"inactive subtree skipped",
         [&](OffscreenDevice& d, Node& root) {
             d.shape(root, "under", {100, 100, 100, 100}, blue);
             // The child itself stays active; it must vanish because its parent is switched off.
             Node& p = d.box(root, "off", {0, 0, 0, 0});
             d.shape(p, "child", {100, 100, 100, 100}, red);
             p.setActive(false);
         },
         BLUE},
        {"disabled component not drawn",
         [&](OffscreenDevice& d, Node& root) {
             d.shape(root, "under", {100, 100, 100, 100}, blue);
             // Here the node stays active and just its component is disabled.
             d.shape(root, "over", {100, 100, 100, 100}, red).setEnabled(false);
         },
         BLUE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node& root = world().addChild("root");
        c.build(dev, root);
        dev.capture();
        EXPECT_TRUE(near(dev.at(150, 150), c.atCentre));
        root.destroy();
        dev.frame();
    }
}

TEST_F(SdlRender, AlphaMultipliesDownTheTree)
{
    struct Case {
        float parentAlpha, nodeAlpha, colorAlpha;
        int red;
    };
    // The expected red is 255 times the product of the three alphas over black: 0.5 gives 127.5,
    // about 128, and 0.5 × 0.5 gives 63.75, about 64.
    for (Case c : {Case{1, 0.5f, 1, 128}, Case{0.5f, 0.5f, 1, 64}, Case{1, 1, 0.5f, 128}, Case{0.5f, 1, 0.5f, 64},
                   Case{0, 1, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.parentAlpha << " " << c.nodeAlpha << " " << c.colorAlpha);
        Node& parent = world().addChild("parent");
        parent.setAlpha(c.parentAlpha);
        Shape& s = dev.shape(parent, "s", {100, 100, 50, 50}, Color{1, 0, 0, c.colorAlpha});
        s.node().setAlpha(c.nodeAlpha);
        dev.capture();
        EXPECT_TRUE(near(dev.at(120, 120), {c.red, 0, 0}));
        parent.destroy();
        dev.frame();
    }
}

TEST_F(SdlRender, ClippedChildrenStayInsideTheClipIntersection)
{
    // A child covering the whole canvas under one or two clipping ancestors.
    struct Case {
        const char* name;
        std::vector<Rect> clips; // nested, each in canvas coordinates
        std::vector<std::pair<int, int>> inside, outside;
    };
    // The two nested clips overlap in 200..300 on both axes. (350,350) lies within the inner clip
    // but outside the outer one, so it catches a clip that replaces its parent's instead of
    // narrowing it. Disjoint clips have no inside probes because nothing may show.
    Case cases[] = {
        {"one clip", {{100, 100, 200, 200}}, {{100, 100}, {299, 299}}, {{99, 150}, {300, 150}, {150, 300}, {50, 50}}},
        {"nested clips intersect",
         {{100, 100, 200, 200}, {200, 200, 200, 200}},
         {{200, 200}, {299, 299}},
         {{150, 150}, {350, 350}, {250, 199}, {300, 250}}},
        {"disjoint clips show nothing", {{0, 0, 100, 100}, {200, 200, 100, 100}}, {}, {{50, 50}, {250, 250}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* parent = &world().addChild("root");
        // Kept apart because parent moves down the chain of clips, while destroying this node
        // removes the whole chain.
        Node* root = parent;
        Vec2 origin{0, 0};
        for (Rect r : c.clips) {
            // The table holds canvas coordinates but a node is placed relative to its parent, so
            // the enclosing clip's corner is subtracted: the inner clip at (200,200) goes to
            // (100,100) within the outer one.
            Node& clip = dev.box(*parent, "clip", {r.x - origin.x, r.y - origin.y, r.w, r.h});
            clip.setClipChildren(true);
            origin = {r.x, r.y};
            parent = &clip;
        }
        // Shifted back by the innermost clip's corner so that it starts at canvas (0,0) and covers
        // the full canvas.
        dev.shape(*parent, "big", {-origin.x, -origin.y, 1280, 720}, {1, 0, 0, 1});
        dev.capture();
        for (auto [x, y] : c.inside)
            EXPECT_TRUE(near(dev.at(x, y), RED)) << x << "," << y;
        for (auto [x, y] : c.outside)
            EXPECT_TRUE(near(dev.at(x, y), BLACK)) << x << "," << y;
        root->destroy();
        dev.frame();
    }
}

TEST_F(SdlRender, TransformedNodesLandWhereHitTestsFindThem)
{
    struct Case {
        const char* name;
        std::function<Node&(OffscreenDevice&, Node&)> build; // returns the drawn node
        std::vector<std::pair<int, int>> inside, outside;
    };
    // The probes follow from the geometry. The 200 × 40 bar turned by 90 degrees covers x 620..660
    // and y 260..460. The card is narrowed by cos 60° = 0.5 to x 590..690.
    Case cases[] = {
        {"rotated a quarter turn stands upright",
         [](OffscreenDevice&, Node& root) -> Node& {
             Node& n = root.addChild("bar");
             n.setPosition({640, 360});
             n.setSize({200, 40});
             n.setRotation(90);
             return n;
         },
         {{640, 270}, {640, 450}, {625, 360}},
         {{700, 360}, {580, 360}, {640, 470}}},
        {"flipped by 60 degrees is half as wide",
         [](OffscreenDevice&, Node& root) -> Node& {
             Node& n = root.addChild("card");
             n.setPosition({640, 360});
             n.setSize({200, 100});
             n.setRotationY(60);
             return n;
         },
         {{595, 360}, {685, 360}, {640, 315}},
         {{585, 360}, {695, 360}, {740, 360}}},
        {"scaled parent scales position and size",
         [](OffscreenDevice& d, Node& root) -> Node& {
             // The child starts at 100 + 2 × 50 = 200 and is 2 × 20 = 40 wide, so it covers
             // 200..240. The probe at (170,170) would turn red if only the size were scaled.
             Node& p = d.box(root, "p", {100, 100, 0, 0});
             p.setScale({2, 2});
             return d.box(p, "c", {50, 50, 20, 20});
         },
         {{201, 201}, {238, 238}},
         {{198, 198}, {242, 242}, {170, 170}}},
        {"child of a rotated parent swings round it",
         [](OffscreenDevice&, Node& root) -> Node& {
             // A quarter turn carries the child's offset (100,0) to (0,100), so its centre lands
             // at (640,460). (740,360) is where it would be without the parent's rotation.
             Node& p = root.addChild("p");
             p.setPosition({640, 360});
             p.setRotation(90);
             Node& c = p.addChild("c");
             c.setPosition({100, 0});
             c.setSize({20, 20});
             return c;
         },
         {{640, 460}},
         {{740, 360}, {640, 360}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node& root = world().addChild("root");
        Node& n = c.build(dev, root);
        n.add<Shape>(ShapeKind::RoundedRect, Color{1, 0, 0, 1}).setRaycastTarget(true);
        dev.frame();
        dev.capture();
        for (auto [x, y] : c.inside) {
            EXPECT_TRUE(near(dev.at(x, y), RED)) << x << "," << y;
            // Adding a half aims the hit test at the middle of the probed pixel, so drawing and
            // hit testing are asked about the same point.
            EXPECT_EQ(dev.ctx->input().hit({x + 0.5f, y + 0.5f}), &n) << x << "," << y;
        }
        for (auto [x, y] : c.outside) {
            EXPECT_TRUE(near(dev.at(x, y), BLACK)) << x << "," << y;
            EXPECT_EQ(dev.ctx->input().hit({x + 0.5f, y + 0.5f}), nullptr) << x << "," << y;
        }
        root.destroy();
        dev.frame();
    }
}

TEST_F(SdlRender, ShapesDrawGradientsBordersEllipsesAndRings)
{
    // The empty colour does not matter, because setGradient supplies both ends.
    Shape& grad = dev.shape(world(), "gradient", {100, 100, 100, 100}, {});
    grad.setGradient({1, 0, 0, 1}, {0, 0, 1, 1});
    Shape& bordered = dev.shape(world(), "bordered", {300, 100, 100, 100}, {0, 1, 0, 1});
    bordered.setBorder({0, 0, 1, 1}, 10);
    bordered.setRadius(20);
    dev.shape(world(), "ellipse", {500, 100, 100, 100}, {1, 0, 0, 1}).setKind(ShapeKind::Ellipse);
    Shape& ring = dev.shape(world(), "ring", {700, 100, 100, 100}, {0, 1, 0, 1});
    ring.setKind(ShapeKind::Ring);
    ring.setThickness(10);
    dev.capture();

    // The first and last rows are half a pixel away from the ends of the gradient, so they are
    // slightly mixed; the wider tolerance of 8 allows for that.
    EXPECT_TRUE(near(dev.at(150, 100), RED, 8));
    EXPECT_TRUE(near(dev.at(150, 199), BLUE, 8));
    EXPECT_TRUE(near(dev.at(150, 150), {128, 0, 128}, 8));

    EXPECT_TRUE(near(dev.at(350, 104), BLUE));  // border
    EXPECT_TRUE(near(dev.at(350, 150), GREEN)); // fill
    // The corner circle is centred on (320,120) with radius 20, and this pixel is about 26 away
    // from it.
    EXPECT_TRUE(near(dev.at(301, 101), BLACK)); // rounded corner

    EXPECT_TRUE(near(dev.at(550, 150), RED));
    EXPECT_TRUE(near(dev.at(505, 105), BLACK)); // outside the ellipse

    // The ring runs from radius 40 to 50 around (750,150), and this pixel is about 45.5 from the
    // centre.
    EXPECT_TRUE(near(dev.at(750, 104), GREEN)); // on the ring
    EXPECT_TRUE(near(dev.at(750, 150), BLACK)); // its hole
}

TEST_F(SdlRender, RedrawsOnlyWhenSomethingChanged)
{
    Shape& s = dev.shape(world(), "s", {0, 0, 10, 10}, {1, 0, 0, 1});
    EXPECT_TRUE(dev.window->render());
    // Taken after the first draw as the base for the counts below.
    auto drawn = dev.window->stats().framesDrawn;
    EXPECT_FALSE(dev.window->render());
    dev.frame(); // a frame where nothing moves
    EXPECT_FALSE(dev.window->render());
    EXPECT_EQ(dev.window->stats().framesDrawn, drawn);

    s.node().setPosition({5, 5});
    EXPECT_TRUE(dev.window->render());
    // Setting a value that is already there must not request a redraw.
    s.setColor({1, 0, 0, 1}); // unchanged colour
    EXPECT_FALSE(dev.window->render());
    s.setColor({0, 1, 0, 1});
    EXPECT_TRUE(dev.window->render());
    // Nothing has changed since the last draw; the argument forces one anyway.
    EXPECT_TRUE(dev.window->render(true));
    dev.window->setSize(800, 600);
    EXPECT_TRUE(dev.window->render());
    // The four draws are the move, the green colour, the forced one and the resize. The three
    // skips are the two idle calls at the start and the unchanged colour.
    EXPECT_EQ(dev.window->stats().framesDrawn, drawn + 4);
    EXPECT_GE(dev.window->stats().framesSkipped, 3u);
}

TEST_F(SdlRender, NodesOffTheCanvasAreCulled)
{
    for (int i = 0; i < 10; ++i)
        dev.shape(world(), "on", {i * 20.0f, 0, 10, 10}, {1, 0, 0, 1});
    // The canvas is 1280 wide, so x from 1300 to 1380 lies entirely past its right edge.
    for (int i = 0; i < 5; ++i)
        dev.shape(world(), "off", {1300.0f + i * 20, 0, 10, 10}, {1, 0, 0, 1});
    Node& clip = dev.box(world(), "clip", {0, 100, 50, 50});
    clip.setClipChildren(true);
    // At canvas (100,100) this is on the canvas but beyond the clip, which ends at x = 50. It
    // makes the sixth culled node after the five above.
    dev.shape(clip, "clipped away", {100, 0, 10, 10}, {1, 0, 0, 1});
    dev.window->render(true);
    EXPECT_EQ(dev.window->stats().nodesDrawn, 10);
    EXPECT_EQ(dev.window->stats().nodesCulled, 6);
    EXPECT_EQ(dev.window->stats().drawCalls, 1); // one batch for all untextured shapes
    EXPECT_GT(dev.window->stats().totalBuildSeconds, 0);
}

TEST_F(SdlRender, ScreenshotWritesTheCanvasAsPng)
{
    // A square window cannot show the 1280 × 720 canvas at full size, so the checks below prove
    // that the screenshot has the canvas's size and not the window's.
    OffscreenDevice square(1000, 1000);
    square.shape(square.ctx->world(), "corner", {0, 0, 100, 100}, {1, 0, 0, 1});
    auto file = square.assets.root() / "shot.png";
    auto written = square.window->screenshot(file);
    ASSERT_TRUE(written.ok()) << written.error();
    SurfacePtr back(IMG_Load(file.string().c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->w, 1280);
    EXPECT_EQ(back->h, 720);
    // pixelAt reads each pixel as 32 bits, while a loaded PNG may be stored with 24, so it is
    // converted first.
    SurfacePtr argb(SDL_ConvertSurfaceFormat(back.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    EXPECT_TRUE(near(pixelAt(argb.get(), 50, 50), RED));
    EXPECT_TRUE(near(pixelAt(argb.get(), 150, 50), BLACK));

    // The folders on this path do not exist. The call has to report failure, with the file's name
    // in the message.
    auto failed = square.window->screenshot(square.assets.root() / "no/such/dir/shot.png");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("shot.png"), std::string::npos);
}
