/*
 * Checks a button from touch to click: pointer events start the press animation and sound, and a
 * release over the button leads to one delayed click that runs two handler lists in order. The
 * fixture builds a button with a caption and an icon and records the handlers as they run. Tests
 * that tap wait first for the pop-in to end, because a button that is still flat takes no taps.
 * The rest cover the disabled look, the style values applied at start and the pop-in on each
 * enable.
 */
#include "FrameworkFixture.h"

#include "config/Game.h"
#include "framework/UIButton.h"
#include "framework/UIStyle.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// Three clearly different colours, so the background alone tells which state was applied.
const Color NORMAL = Color::rgb(200, 150, 50);
const Color PRESSED = Color::rgb(100, 50, 0);
const Color DISABLED = Color::rgb(90, 90, 90);

// Returned without const, so a test can still change an entry after a button holds the style.
std::shared_ptr<UIButtonStyle> testStyle(int entries = 1)
{
    auto style = std::make_shared<UIButtonStyle>("ButtonStyle_Test");
    for (int i = 0; i < entries; ++i) {
        ButtonStyleEntry e;
        e.normalColor = NORMAL;
        e.pressedColor = PRESSED;
        e.disabledColor = DISABLED;
        e.buttonHeight = 80;
        e.labelColor = Color::black();
        style->styles.push_back(e);
    }
    return style;
}

struct FrameworkButton : FrameworkFixture {
    int clicks = 0;
    std::vector<std::string> order;

    // A 200x80 button centred at (400, 300), with a caption and an icon.
    UIButton& makeButton(std::shared_ptr<const UIButtonStyle> style, bool tagIcon = false)
    {
        Node& n = ctx.world().addChild("Button");
        n.setPosition({400, 300});
        n.setSize({200, 80});
        n.add<Sprite>("svg/ui/coin.svg");
        // labelAlpha and iconAlpha find these children by name, so the names must stay the same in
        // both places.
        Node& label = n.addChild("Label");
        label.add<Label>("Go");
        Node& icon = n.addChild("Icon");
        if (tagIcon)
            icon.setTag(Game::NONBUTTONCHILDTAG);
        icon.add<Sprite>("svg/ui/star.svg");
        auto& b = n.add<UIButton>(std::move(style));
        // Only this list counts clicks. The other one just notes its turn, so a count of one still
        // means a single click although two handlers ran.
        b.onButtonPress.add([this] {
            order.push_back("press");
            ++clicks;
        });
        b.onButtonPressAction.add([this] { order.push_back("action"); });
        return b;
    }
    void settle() { run(0.6); } // the pop-in is over by 0.5 s
    static float labelAlpha(UIButton& b) { return b.node().child("Label")->get<Label>()->color().a; }
    static float iconAlpha(UIButton& b) { return b.node().child("Icon")->get<Sprite>()->color().a; }
};

} // namespace

TEST_F(FrameworkButton, ReleaseOverTheButtonClicksOnceAfterTheDelay)
{
    addSound();
    UIButton& b = makeButton(testStyle());
    settle();
    double released = now();
    tap(b.node());
    EXPECT_EQ(soundCount("ButtonTap"), 1);
    // The two checks, at 0.19 s and 0.201 s, close in on a delay of 0.2 s from either side.
    runUntil(released + 0.19);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(b.clickPending());
    runUntil(released + 0.201);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"press", "action"}));
    // A further second shows that the click is not repeated.
    run(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FrameworkButton, PressShrinksAndFlashesThenComesBack)
{
    UIButton& b = makeButton(testStyle());
    settle();
    Vec2 c = b.node().worldCenter();
    ctx.input().pointerDown(c);
    step();
    // The frame run by step() is taken off, so the press is 0.2 s old here, when the button is
    // smallest and the flash strongest.
    run(0.2 - 1.0 / 60.0);
    EXPECT_NEAR(b.node().scale().x, UIButton::SCALETO.x, 0.01);
    EXPECT_NEAR(b.backgroundColor().r, PRESSED.r, 0.02);
    // Another 0.21 s brings size and colour back while the pointer is still down: the animation
    // does not wait for the release.
    run(0.21);
    EXPECT_NEAR(b.node().scale().x, 1, 1e-4);
    EXPECT_EQ(b.backgroundColor(), NORMAL);
    ctx.input().pointerUp(c);
    step();
}

TEST_F(FrameworkButton, ReleaseOutsideAnimatesAndSoundsButDoesNotClick)
{
    addSound();
    UIButton& b = makeButton(testStyle());
    settle();
    Vec2 c = b.node().worldCenter();
    ctx.input().pointerDown(c);
    // The button is 200 wide, so a point 300 from its centre is well outside.
    ctx.input().pointerMove({c.x + 300, c.y});
    ctx.input().pointerUp({c.x + 300, c.y});
    step();
    EXPECT_EQ(soundCount("ButtonTap"), 1);
    run(0.1);
    EXPECT_LT(b.node().scale().x, 1);
    run(1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(FrameworkButton, ABurstOfReleasesGivesOneClickAfterTheLast)
{
    UIButton& b = makeButton(testStyle());
    settle();
    tap(b.node());
    // The taps are 0.1 s apart, less than the 0.2 s wait, so each release comes before the earlier
    // click is due and starts the wait again.
    run(0.1);
    tap(b.node());
    run(0.1);
    double last = now();
    tap(b.node());
    runUntil(last + 0.19);
    EXPECT_EQ(clicks, 0);
    runUntil(last + 0.201);
    EXPECT_EQ(clicks, 1);
    run(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FrameworkButton, DisabledButtonIgnoresPresses)
{
    addSound();
    UIButton& b = makeButton(testStyle());
    settle();
    b.ChangeButtonState(UIButton::ButtonState::Disabled);
    tap(b.node());
    // A live button would be visibly smaller at this point, as in the test of a release outside
    // it.
    run(0.1);
    EXPECT_EQ(b.node().scale(), Vec2(1, 1));
    run(0.5);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(soundCount("ButtonTap"), 0);
    b.ChangeButtonState(UIButton::ButtonState::Enabled);
    tap(b.node());
    // Longer than the 0.2 s click delay. A single click in total also shows that the tap made
    // while disabled was not saved up.
    run(0.3);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FrameworkButton, StateSetsColourAndHalfOpacityExceptTaggedImages)
{
    struct Case {
        UIButton::ButtonState state;
        bool tagIcon;
        Color background;
        float label;
        float icon;
    };
    // The last two cases differ only in the icon's tag: it keeps the icon at full opacity while
    // the caption still fades to half.
    const Case cases[] = {
        {UIButton::ButtonState::Enabled, false, NORMAL, 1, 1},
        {UIButton::ButtonState::Disabled, false, DISABLED, 0.5f, 0.5f},
        {UIButton::ButtonState::Disabled, true, DISABLED, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.state)) + (c.tagIcon ? " tagged" : ""));
        UIButton& b = makeButton(testStyle(), c.tagIcon);
        // The first frame applies the style, so the state is changed only after it.
        step();
        b.ChangeButtonState(c.state);
        EXPECT_EQ(b.state(), c.state);
        EXPECT_EQ(b.backgroundColor(), c.background);
        EXPECT_FLOAT_EQ(labelAlpha(b), c.label);
        EXPECT_FLOAT_EQ(iconAlpha(b), c.icon);
        EXPECT_FLOAT_EQ(b.node().get<Sprite>()->color().a, 1) << "the background keeps its own alpha";
        // Removes the button before the next case puts another in the same place.
        b.node().destroy();
        step();
    }
}

TEST_F(FrameworkButton, StyleSetsHeightPivotAndPressColourAtStart)
{
    auto style = testStyle();
    style->styles[0].verticalPivot = 0.25f;
    UIButton& b = makeButton(style);
    Node& layout = b.node();
    EXPECT_EQ(layout.size(), Vec2(200, 80 - 0)) << "applied at start, not when created";
    // The style is shared and read only at start, so this change still reaches a button that
    // already exists. It also makes the height differ from the 80 the node was created with.
    style->styles[0].buttonHeight = 96;
    auto& element = layout.add<LayoutElement>();
    // Has to be set before the first frame, since that is when the sizes are written. The minimum
    // width is the node's own 200 and the minimum height the style's 96.
    b.layoutElement = &element;
    step();
    EXPECT_EQ(layout.size(), Vec2(200, 96));
    EXPECT_EQ(layout.pivot(), Vec2(0.5f, 0.25f));
    EXPECT_EQ(b.buttonPressedColor, PRESSED);
    EXPECT_FLOAT_EQ(element.minWidth, 200);
    EXPECT_FLOAT_EQ(element.minHeight, 96);
}

TEST_F(FrameworkButton, EveryEnablePopsTheButtonInVertically)
{
    UIButton& b = makeButton(testStyle());
    settle();
    b.node().setActive(false);
    b.node().setActive(true);
    // The flattening happens inside setActive, before any frame could draw the button at full
    // size.
    EXPECT_EQ(b.node().scale(), Vec2(1, 0));
    // Still inside the 0.1 s delay, so no growth yet. After the next run, at 0.19 s, it has begun,
    // and at 0.54 s it is past the latest end of 0.5 s.
    run(0.09);
    EXPECT_EQ(b.node().scale(), Vec2(1, 0));
    EXPECT_FALSE(ctx.input().hit(b.node().worldCenter())) << "a flattened button takes no taps";
    run(0.1);
    EXPECT_GT(b.node().scale().y, 0);
    run(0.35); // 0.1 s delay + at most 0.4 s growth
    EXPECT_EQ(b.node().scale(), Vec2(1, 1));
}

TEST_F(FrameworkButton, TriggerClickRunsBothHandlerListsInOrder)
{
    // Called with no style, no frame and no wait: a triggered click skips the delay that a tap has
    // and runs the handlers before it returns.
    UIButton& b = makeButton(nullptr);
    b.TriggerClick();
    EXPECT_EQ(order, (std::vector<std::string>{"press", "action"}));
}
