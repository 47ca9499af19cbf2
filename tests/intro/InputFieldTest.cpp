/*
 * Drives a single text field through the real input path and checks focus, editing, the length
 * limit, the blinking caret and scrolling. The fixture builds the field on a canvas under a manual
 * clock and records what its three events report. Its helpers hand taps, text and keys to the
 * input and then run one frame, so a test sees the outcome as soon as the helper returns. Typed
 * text reaches the field only while it has the focus, so editing tests tap it first.
 */
#include "engine/AppContext.h"
#include "framework/UIInputField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mindi;

namespace {

struct InputFieldTest : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    // Declared after ctx, so it is destroyed before the context it refers to.
    ContextScope scope{ctx};
    UIInputField* field = nullptr;
    std::vector<std::string> changes, ends, submits;

    InputFieldTest()
    {
        Node& canvas = ctx.world().addChild("Canvas");
        canvas.setPosition({640, 360});
        // The last argument is the limit of 8 characters that the typing tests rely on.
        field = &makeInputField(canvas, "Name", {0, 0}, {400, 70}, "Your name", 8);
        field->onValueChanged.add([this](const std::string& t) { changes.push_back(t); });
        field->onEndEdit.add([this](const std::string& t) { ends.push_back(t); });
        field->onSubmit.add([this](const std::string& t) { submits.push_back(t); });
        step();
    }
    // 1/32 s is exact in binary, so repeated steps add up without rounding, which the blink test
    // needs to hit its moment.
    void step(double dt = 1.0 / 32)
    {
        ctx.manualClock()->advance(dt);
        ctx.frame();
    }
    void tapAt(Vec2 p)
    {
        // Press and release are both given before the frame runs, so a whole tap takes a single
        // step.
        ctx.input().pointerDown(p);
        ctx.input().pointerUp(p);
        step();
    }
    void tapField() { tapAt(field->node().worldCenter()); }
    void type(const std::string& s)
    {
        ctx.input().textInput(s);
        step();
    }
    void key(Key k)
    {
        ctx.input().keyDown(k);
        ctx.input().keyUp(k);
        step();
    }
    Node& part(const char* path) { return *field->node().find(path); }
    bool caretShown() { return part("TextArea/Caret").activeSelf(); }
    std::string shown() { return part("TextArea/Text").get<Label>()->text(); }
};

} // namespace

TEST_F(InputFieldTest, ATapFocusesAndTypedTextGoesIn)
{
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(part("TextArea/Placeholder").activeSelf());
    type("ignored"); // nothing has the focus yet
    EXPECT_EQ(field->text(), "");

    tapField();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(ctx.input().focus(), field);
    EXPECT_TRUE(caretShown());
    type("Ana");
    EXPECT_EQ(field->text(), "Ana");
    EXPECT_EQ(shown(), "Ana");
    EXPECT_FALSE(part("TextArea/Placeholder").activeSelf());
    EXPECT_EQ(changes, (std::vector<std::string>{"Ana"}));
}

TEST_F(InputFieldTest, ATapThatSlidesOffTheFieldDoesNotFocusIt)
{
    ctx.input().pointerDown(field->node().worldCenter());
    // The field is 400 by 70 around the canvas position (640, 360), so (10, 10) is well outside it
    // and the release no longer counts as a tap.
    ctx.input().pointerMove({10, 10});
    ctx.input().pointerUp({10, 10});
    step();
    EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFieldTest, EditingKeysWorkOnCharactersNotBytes)
{
    tapField();
    type("Jos\xc3\xa9"); // José: the last letter is two bytes
    EXPECT_EQ(field->length(), 4);
    EXPECT_EQ(field->caretPosition(), 4);
    key(Key::Backspace);
    EXPECT_EQ(field->text(), "Jos");
    // The text is now "José!" with the caret at the end. Home and Delete remove the J, three steps
    // right put the caret behind the two-byte letter, and Backspace takes that letter whole,
    // leaving "os!".
    type("\xc3\xa9!");
    key(Key::Home);
    EXPECT_EQ(field->caretPosition(), 0);
    key(Key::Delete);
    EXPECT_EQ(field->text(), "os\xc3\xa9!");
    key(Key::Right);
    key(Key::Right);
    key(Key::Right);
    key(Key::Backspace);
    EXPECT_EQ(field->text(), "os!");
    key(Key::Left);
    key(Key::Left);
    key(Key::Left);
    key(Key::Left); // stops at the start
    EXPECT_EQ(field->caretPosition(), 0);
    // Typing inserts at the caret, here the start, so the text becomes "Jos!" and not "os!J".
    type("J");
    key(Key::End);
    EXPECT_EQ(field->caretPosition(), 4);
    EXPECT_EQ(field->text(), "Jos!");
    key(Key::Backspace);
    key(Key::Backspace);
    key(Key::Backspace);
    key(Key::Backspace);
    key(Key::Backspace); // nothing left to delete: no change reported
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(changes.back(), "");
    // The fourth Backspace empties the text and reports it; the fifth finds nothing, so the empty
    // string is reported just once.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), ""), 1);
}

TEST_F(InputFieldTest, TheLimitStopsTypingAndCutsSetText)
{
    tapField();
    type("Maximilian"); // 10 characters, the limit is 8
    EXPECT_EQ(field->text(), "Maximili");
    // Taken after the cut so that the comparison below covers the refused letter alone.
    const auto reported = changes.size();
    type("x");
    EXPECT_EQ(field->text(), "Maximili");
    EXPECT_EQ(changes.size(), reported) << "a refused character changes nothing";
    field->setText("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    EXPECT_EQ(field->length(), 8);
    // Ten two-byte letters are cut to eight, which makes 16 bytes; a limit counted in bytes would
    // have kept only four letters.
    EXPECT_EQ(field->text().size(), 16u) << "cut between letters, never inside one";
    // Control characters are not text.
    field->setText("");
    // Tab, line feed and the delete code 0x7f are dropped one by one while the letters around them
    // are kept.
    type("a\tb\nc\x7f");
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(InputFieldTest, EnterSubmitsAndEndsTheEdit)
{
    tapField();
    type("Zoe");
    key(Key::Enter);
    EXPECT_EQ(submits, (std::vector<std::string>{"Zoe"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"Zoe"}));
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ctx.input().focus(), nullptr);
    EXPECT_FALSE(caretShown());
    type("more");
    EXPECT_EQ(field->text(), "Zoe");
}

TEST_F(InputFieldTest, TheCaretBlinksWhileFocused)
{
    tapField();
    ASSERT_TRUE(caretShown());
    // The focus came with the frame's input, which counts from the frame before.
    for (int i = 0; i < 15; ++i)
        step();
    EXPECT_TRUE(caretShown()) << "0.5 s in, still on";
    // The frame that gave the focus counts as one step, so the 15 above make 16/32 = 0.5 s. This
    // one makes 17/32 = 0.531 s, just past the 0.53 s switch.
    step();
    EXPECT_FALSE(caretShown()) << "off after 0.53 s";
    type("a");
    EXPECT_TRUE(caretShown()) << "typing shows the caret at once";
    field->DeactivateInputField();
    EXPECT_FALSE(caretShown());
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(InputFieldTest, TheCaretFollowsTheTextAndLongTextScrolls)
{
    // Raised from 8 because 3 + 12 letters are typed, and with the old limit the text would be cut
    // before it could overflow the area.
    field->characterLimit = 20;
    tapField();
    const float start = part("TextArea/Caret").position().x;
    type("WWW");
    const float afterThree = part("TextArea/Caret").position().x;
    EXPECT_GT(afterThree, start);
    key(Key::Home);
    EXPECT_FLOAT_EQ(part("TextArea/Caret").position().x, start);
    key(Key::End);
    // Fifteen wide letters do not fit the 352-pixel area at this size: the text moves left
    // and the caret stays inside the area.
    type("WWWWWWWWWWWW");
    const float areaHalf = part("TextArea").size().x / 2;
    EXPECT_LE(part("TextArea/Caret").position().x, areaHalf);
    Node& label = part("TextArea/Text");
    // A label's position is its middle, so half its width is taken off to get the left edge, which
    // now lies beyond the area's left edge at -areaHalf.
    EXPECT_LT(label.position().x - label.size().x / 2, -areaHalf) << "the text's start has scrolled out";
    key(Key::Home);
    EXPECT_FLOAT_EQ(part("TextArea/Caret").position().x, start) << "back at the start the text is unscrolled";
}

TEST_F(InputFieldTest, ADisabledOrHiddenFieldTakesNothing)
{
    field->interactable = false;
    tapField();
    EXPECT_FALSE(field->isFocused());
    field->interactable = true;
    tapField();
    ASSERT_TRUE(field->isFocused());
    field->node().setActive(false);
    // No frame runs between hiding the field and this check, so the focus must be given up within
    // setActive itself.
    EXPECT_FALSE(field->isFocused()) << "hiding the field gives up the focus";
    EXPECT_EQ(ctx.input().focus(), nullptr);
    // The single report belongs to the edit that hiding broke off; the tap on the disabled field
    // began no edit and so ended none.
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(InputFieldTest, AnInstalledMeasurePlacesTheCaret)
{
    // The measurer is shared by all fields, not held by this one. This one gives 10 units a byte
    // whatever the size or style, so "abc" moves the caret by exactly 30.
    UIInputField::textMeasurer() = [](std::string_view text, float, bool) {
        return 10.0f * static_cast<float>(text.size());
    };
    tapField();
    const float start = part("TextArea/Caret").position().x;
    type("abc");
    EXPECT_FLOAT_EQ(part("TextArea/Caret").position().x - start, 30.0f);
    // Put back because the setting would outlive this test and change caret positions in later
    // ones. The check above is an EXPECT, which does not leave the test on failure, so this line
    // is still reached.
    UIInputField::textMeasurer() = nullptr;
}
