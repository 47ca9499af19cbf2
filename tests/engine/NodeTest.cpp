/*
 * Drives a real AppContext on a manual clock and compares an ordered log of callbacks, to pin down
 * how nodes are enabled, started, destroyed, looked up and hit by input. NodeFixture owns the
 * context and the log; Probe writes to the log through a global pointer, Tappable through a
 * pointer it is given. Input is fed first and frame() is run before the log is compared. The event
 * test stands apart and needs no context.
 */
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mindi;

namespace {
// Set from SetUp to TearDown. The fixture's members are destroyed after TearDown, so callbacks
// fired while the context goes find null here and log nothing.
std::vector<std::string>* gLog = nullptr;

struct Probe : Component {
    std::string tag;
    explicit Probe(std::string t) : tag(std::move(t)) {}
    void note(const char* what)
    {
        if (gLog) // the fixture's device outlives the log at teardown
            gLog->push_back(tag + what);
    }
    void awake() override { note(":awake"); }
    void onEnable() override { note(":enable"); }
    void onDisable() override { note(":disable"); }
    void start() override { note(":start"); }
    void onDestroy() override { note(":destroy"); }
};

struct Tappable : PointerTarget {
    std::vector<std::string>* log;
    explicit Tappable(std::vector<std::string>* l) : log(l) {}
    void onPointerDown() override { log->push_back(node().name() + ":down"); }
    void onPointerUp() override { log->push_back(node().name() + ":up"); }
};

// The log is declared before the context and so destroyed after it: components that still hold a
// pointer to the log cannot outlive it.
struct NodeFixture : ::testing::Test {
    std::vector<std::string> log;
    AppContext ctx{AppOptions::manual()};
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }
    // The clock moves first, so the frame that follows already works with the new time.
    void frame(double dt = 0.016)
    {
        ctx.manualClock()->advance(dt);
        ctx.frame();
    }
};
} // namespace

TEST_F(NodeFixture, ActiveFlagDrivesEnableAndDisableThroughTheHierarchy)
{
    Node& parent = ctx.world().addChild("parent");
    Node& child = parent.addChild("child");
    child.add<Probe>("c");
    // Switching the parent off takes the child with it and logs the one disable. The child's own
    // flag goes off next, which changes nothing in effect and so logs nothing.
    parent.setActive(false);
    child.setActive(false);
    parent.setActive(true); // child still off by itself: no enable
    child.setActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"c:awake", "c:enable", "c:disable", "c:enable"}));
}

TEST_F(NodeFixture, StartRunsBeforeFirstUpdateAndDestroyIsDeferred)
{
    Node& n = ctx.world().addChild("n");
    n.add<Probe>("p");
    frame();
    n.destroy();
    // The reference may still be used here because the node is freed by the next frame() and not
    // by destroy().
    EXPECT_TRUE(n.isDestroyed());
    EXPECT_EQ(ctx.world().child("n"), nullptr); // gone from look-ups at once
    ASSERT_EQ(ctx.world().childCount(), 1u);    // but freed only after the frame
    frame();
    EXPECT_EQ(ctx.world().childCount(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"p:awake", "p:enable", "p:start", "p:disable", "p:destroy"}));
}

TEST_F(NodeFixture, FindByPathAndDeep)
{
    Node& a = ctx.world().addChild("a");
    Node& b = a.addChild("b");
    Node& c = b.addChild("c");
    EXPECT_EQ(ctx.world().find("a/b/c"), &c);
    // A wrong name in the middle ends the search with null, although "c" does exist further down.
    EXPECT_EQ(ctx.world().find("a/x/c"), nullptr);
    EXPECT_EQ(ctx.world().findDeep("c"), &c);
    EXPECT_EQ(c.path(), "a/b/c");
}

TEST_F(NodeFixture, WorldTransformComposesAndFlipNarrows)
{
    Node& a = ctx.world().addChild("a");
    a.setPosition({100, 50});
    a.setScale({2, 2});
    Node& b = a.addChild("b");
    b.setPosition({10, 0});
    // The origin of b lies at (10, 0) in a; scaled by 2 that is (20, 0), and moved by (100, 50) it
    // is (120, 50).
    Vec2 p = b.worldTransform().apply({0, 0});
    EXPECT_NEAR(p.x, 120, 1e-4);
    EXPECT_NEAR(p.y, 50, 1e-4);
    b.setRotationY(60); // cos 60 = 0.5
    // The turn narrows x = 10 to 5, b's position makes it 15, and a's scale and position give 15 *
    // 2 + 100 = 130.
    Vec2 q = b.worldTransform().apply({10, 0});
    EXPECT_NEAR(q.x, 130, 1e-3);
}

TEST_F(NodeFixture, TapGoesToTopMostTargetAndBlockersSwallowIt)
{
    Node& back = ctx.world().addChild("back");
    back.setPosition({640, 360});
    back.setSize({200, 200});
    back.add<Tappable>(&log);
    // Both nodes share one position and neither sets an order, so the one added later counts as
    // the upper one.
    Node& front = ctx.world().addChild("front");
    front.setPosition({640, 360});
    front.setSize({50, 50});
    front.add<Tappable>(&log);

    ctx.input().pointerDown({640, 360});
    ctx.input().pointerUp({640, 360});
    // 60 to the right of the shared position: further than front's whole width of 50, but within
    // half of back's 200.
    ctx.input().pointerDown({700, 360}); // outside front, inside back
    ctx.input().pointerUp({700, 360});
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"front:down", "front:up", "back:down", "back:up"}));

    log.clear();
    Node& blocker = ctx.world().addChild("blocker");
    blocker.setPosition({640, 360});
    blocker.setSize({1280, 720});
    // The shape takes part in hit testing, yet its node has no PointerTarget. The tap ends there
    // without a callback and does not fall through to front.
    blocker.add<Shape>(ShapeKind::RoundedRect, Color::black()).setRaycastTarget(true);
    ctx.input().pointerDown({640, 360});
    ctx.input().pointerUp({640, 360});
    frame();
    EXPECT_TRUE(log.empty());

    blocker.setOrder(-1); // drawn first now, so below the others
    ctx.input().pointerDown({640, 360});
    ctx.input().pointerUp({640, 360});
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"front:down", "front:up"}));
}

TEST_F(NodeFixture, DestroyingAPressedNodeMidTapIsHarmless)
{
    Node& n = ctx.world().addChild("n");
    n.setPosition({100, 100});
    n.setSize({50, 50});
    n.add<Tappable>(&log);
    ctx.input().pointerDown({100, 100});
    frame();
    n.destroy();
    // This frame frees n, so the release below comes when the pressed target no longer exists. It
    // has to be dropped, which leaves "n:down" alone in the log.
    frame();
    ctx.input().pointerUp({100, 100});
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"n:down"}));
}

TEST(EventTest, HandlersMayRemoveThemselvesAndOthersWhileRaised)
{
    Event<int> ev;
    std::vector<std::string> log;
    // Declared ahead of the first handler so that it can be captured. Both tokens are read when
    // the event is raised, by which time both add() calls have filled them.
    EventToken second = 0;
    EventToken first = ev.add([&](int v) {
        log.push_back("first" + std::to_string(v));
        ev.remove(first);
        ev.remove(second);
    });
    second = ev.add([&](int) { log.push_back("second"); });
    ev.add([&](int v) {
        log.push_back("third" + std::to_string(v));
        ev.add([&](int) { log.push_back("late"); });
    });
    // "first" removes itself and "second" before the turn of "second", which therefore stays
    // silent. "late" is added during this raise and has to wait for the next one, where it runs
    // after "third2".
    ev.raise(1);
    ev.raise(2);
    EXPECT_EQ(log, (std::vector<std::string>{"first1", "third1", "third2", "late"}));
    Event<> empty;
    empty.raise(); // no handlers: nothing happens
}

namespace {
struct Field : TextReceiver {
    std::string text;
    std::vector<bool> focusLog;
    void onTextInput(const std::string& t) override { text += t; }
    void onEditKey(Key k) override
    {
        // One byte is dropped, which is one letter as long as the text ends in ASCII, as "Al"
        // does.
        if (k == Key::Backspace && !text.empty())
            text.pop_back();
    }
    void onFocusChanged(bool f) override { focusLog.push_back(f); }
};
} // namespace

TEST_F(NodeFixture, TypedTextGoesToTheFocusedFieldOnly)
{
    Node& a = ctx.world().addChild("a");
    Field& fa = a.add<Field>();
    Node& b = ctx.world().addChild("b");
    Field& fb = b.add<Field>();
    // Text without a focused field is dropped, not kept for the next one: otherwise fa would begin
    // with "lost".
    ctx.input().textInput("lost"); // nothing focused yet
    frame();
    ctx.input().setFocus(&fa);
    // Text and keys must arrive in the order they were fed, even within one frame: "Al" loses its
    // "l", then "ex" makes "Aex".
    ctx.input().textInput("Al");
    ctx.input().keyDown(Key::Backspace);
    ctx.input().textInput("ex");
    frame();
    // Moving the focus also tells the old field, which is where the false in fa's focus log comes
    // from.
    ctx.input().setFocus(&fb);
    ctx.input().textInput("Zoë");
    frame();
    EXPECT_EQ(fa.text, "Aex");
    EXPECT_EQ(fb.text, "Zoë");
    EXPECT_EQ(fa.focusLog, (std::vector<bool>{true, false}));
    b.destroy(); // a destroyed field gives the focus up
    frame();
    EXPECT_EQ(ctx.input().focus(), nullptr);
}
