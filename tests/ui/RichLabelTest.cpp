// The rich-text label as a log: tags read into lines of coloured runs, lines broken to the
// width, and the newest lines laid out from the bottom edge up.
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "framework/UIInputField.h"
#include "ui/RichLabel.h"

#include <gtest/gtest.h>

using namespace mindi;

namespace {

using Line = RichLabel::Line;
using Run = RichLabel::Run;

// The colour a test hands in as the starting one. It differs from the three tag colours below, so
// a run that fell back to it can be told apart.
constexpr Color BASE = Color::rgb(10, 20, 30);
constexpr Color WHITE = Color::rgb(255, 255, 255);
constexpr Color YELLOW = Color::rgb(255, 235, 4);
constexpr Color BLUE = Color::rgb(0x00, 0xab, 0xff);

// Writes lines as plain text, so that a failure can be read at once: a letter for the side, then
// each run as colour and text. An empty left-aligned line comes out as "L|", and a colour outside
// the known four as "other".
std::string show(const std::vector<Line>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l.align == HAlign::Left ? "L|" : l.align == HAlign::Right ? "R|" : "C|";
        for (const auto& r : l.runs) {
            const char* c = r.color == BASE     ? "base"
                            : r.color == WHITE  ? "white"
                            : r.color == YELLOW ? "yellow"
                            : r.color == BLUE   ? "blue"
                                                : "other";
            out += std::string(c) + ":" + r.text + "|";
        }
        out += "\n";
    }
    return out;
}

struct ParseCase {
    const char* name;
    std::string rich;
    std::string lines;
};

TEST(RichLabelLog, TagsBecomeLinesOfColouredRuns)
{
    // Colour and alignment hold across line breaks until a tag changes them, and neighbouring runs
    // of one colour are joined, as in "ab" after the unknown colour. The text is read once from
    // left to right: in the split noparse case the pieces "<" and "/noparse>b" meet only in the
    // result, where they are not read as a tag again.
    const std::vector<ParseCase> cases = {
        {"chat lines", "\n<align=\"right\" ><color=\"yellow\">hllo\n<align=\"left\" ><color=\"white\">ann: <color=#00abff>hi",
         "L|\nR|yellow:hllo|\nL|white:ann: |blue:hi|\n"},
        {"closing colour returns to the one before", "<color=\"white\">New game in</color> 20",
         "L|white:New game in|base: 20|\n"},
        {"alignment holds for the lines after it", "<align=\"right\">a\nb</align>\nc", "R|base:a|\nR|base:b|\nL|base:c|\n"},
        {"other angle brackets are text", "I <3 you <b>bold</b> <x>", "L|base:I <3 you bold <x>|\n"},
        {"an unknown colour keeps the current one", "<color=\"white\">a<color=\"nope\">b", "L|white:ab|\n"},
        {"an unclosed tag is text", "a <color=\"white\"", "L|base:a <color=\"white\"|\n"},
        {"noparse shows tags as typed", "<color=\"white\"><noparse><align=\"right\"><b>x</noparse> y",
         "L|white:<align=\"right\"><b>x y|\n"},
        {"an end of noparse split in two is text", "<noparse>a</noparse><<noparse>/noparse>b</noparse>",
         "L|base:a</noparse>b|\n"},
        {"noparse without its end runs to the end", "<noparse>a <b>", "L|base:a <b>|\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // BASE and left are the state before the first tag, and also what a closing tag returns to
        // when nothing else is open.
        EXPECT_EQ(show(RichLabel::parseLines(c.rich, BASE, HAlign::Left)), c.lines);
    }
}

struct WrapCase {
    const char* name;
    Line line;
    float width;
    std::string lines;
};

TEST(RichLabelLog, LinesBreakAtBlanksAndOverlongWordsBetweenLetters)
{
    // Ten pixels a byte.
    const auto measure = [](std::string_view s) { return 10.0f * static_cast<float>(s.size()); };
    // A line may fill the width exactly: "aaa bbb" is 70 wide and fits in 70. At 75 the third word
    // would need 110, so the break falls before it. The blank at the break goes to neither line,
    // and with four blanks in a row all four go. Widths add up across runs: "ann: hello" is 100,
    // so "there" moves down and keeps its blue.
    const std::vector<WrapCase> cases = {
        {"fits", {HAlign::Left, {{"aaa bbb", BASE}}}, 70, "L|base:aaa bbb|\n"},
        {"breaks at the last blank that fits", {HAlign::Right, {{"aaa bbb ccc", BASE}}}, 75,
         "R|base:aaa bbb|\nR|base:ccc|\n"},
        {"a word wider than the line", {HAlign::Left, {{"abcdefghij", BASE}}}, 40,
         "L|base:abcd|\nL|base:efgh|\nL|base:ij|\n"},
        {"colours carry over the break", {HAlign::Left, {{"ann: ", WHITE}, {"hello there", BLUE}}}, 100,
         "L|white:ann: |blue:hello|\nL|blue:there|\n"},
        {"blanks at a break are dropped", {HAlign::Left, {{"aa    bb", BASE}}}, 40, "L|base:aa|\nL|base:bb|\n"},
        {"leading blanks stay", {HAlign::Left, {{"  aa", BASE}}}, 100, "L|base:  aa|\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(RichLabel::wrapLine(c.line, c.width, measure)), c.lines);
    }
}

// A log 300 wide and two lines high (type 20, lines of 30).
struct LogLayout : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    // Made from ctx, so it has to be declared after ctx and scope, as members are built in the
    // order they are declared.
    Node& box = ctx.world().addChild("Log");
    RichLabel* rich = nullptr;

    LogLayout()
    {
        box.setSize({300, 60});
        // The node's own label carries the base style: type size, colour and side for text without
        // tags. It is set up before the RichLabel joins the node.
        Label& base = box.add<Label>("", 20);
        base.setColor(BASE);
        base.setAlign(HAlign::Left);
        rich = &box.add<RichLabel>();
        rich->multiline = true;
        rich->lineSpacing = 1.5f;
    }

    struct Shown {
        std::string text;
        Vec2 position;
        Vec2 size;
        HAlign align;
        Color color;
    };
    // Lists the visible run labels in child order. The tests rely on that order: the bottom line
    // comes first, then the one above, and within a line the runs go from left to right.
    std::vector<Shown> shown() const
    {
        std::vector<Shown> out;
        for (const auto& child : box.children())
            if (child->activeSelf())
                if (auto* l = child->get<Label>())
                    out.push_back({l->text(), child->position(), child->size(), l->hAlign(), l->color()});
        return out;
    }
};

TEST_F(LogLayout, TheNewestLinesSitAtTheBottomWithEachSideOnItsEdge)
{
    rich->setText("\n<align=\"left\" ><color=\"white\">bob: <color=#00abff>one\n<align=\"right\" ><color=\"yellow\">two"
                  "\n<align=\"left\" ><color=\"white\">bob: <color=#00abff>three");
    // The text opens with a line break, yet the empty line before it is not counted. Three
    // messages make three lines.
    EXPECT_EQ(rich->lineCount(), 3);
    EXPECT_EQ(rich->visibleLines(), 2);
    EXPECT_EQ(box.get<Label>()->text(), "") << "the node's own label draws nothing";
    auto runs = shown();
    ASSERT_EQ(runs.size(), 3u) << "the oldest line is out of view";
    // Bottom line: "bob: " then "three", left from the left edge.
    const float name = UIInputField::estimateTextWidth("bob: ", 20, false);
    EXPECT_EQ(runs[0].text, "bob: ");
    EXPECT_EQ(runs[0].color, WHITE);
    EXPECT_EQ(runs[0].align, HAlign::Left);
    // A position is the middle of a label, so half its width is taken off to get the left edge.
    // The box is 300 wide about its centre, which puts that edge at -150.
    EXPECT_FLOAT_EQ(runs[0].position.x - runs[0].size.x / 2, -150);
    EXPECT_FLOAT_EQ(runs[0].position.y, 15);
    EXPECT_EQ(runs[1].text, "three");
    EXPECT_EQ(runs[1].color, BLUE);
    // The second run starts where the measured width of the first one ends.
    EXPECT_FLOAT_EQ(runs[1].position.x - runs[1].size.x / 2, -150 + name);
    EXPECT_FLOAT_EQ(runs[1].position.y, 15);
    // The line above: right-aligned, ending on the right edge.
    EXPECT_EQ(runs[2].text, "two");
    EXPECT_EQ(runs[2].color, YELLOW);
    EXPECT_EQ(runs[2].align, HAlign::Right);
    EXPECT_FLOAT_EQ(runs[2].position.x + runs[2].size.x / 2, 150);
    EXPECT_FLOAT_EQ(runs[2].position.y, -15);

    // Scrolled back one line the oldest comes in at the top; further is not possible.
    rich->setScrollLines(5);
    // Three lines with two in view leave one to scroll by, so the request for 5 is cut to 1.
    EXPECT_EQ(rich->scrollLines(), 1);
    runs = shown();
    ASSERT_EQ(runs.size(), 3u);
    // The newest line has dropped out, so the line above it now sits at the bottom and comes
    // first.
    EXPECT_EQ(runs[0].text, "two");
    EXPECT_EQ(runs[1].text, "bob: ");
    EXPECT_EQ(runs[2].text, "one");
    EXPECT_FLOAT_EQ(runs[2].position.y, -15);

    // A new text goes back to the newest lines; an empty one shows nothing.
    rich->setText("<color=\"yellow\">only");
    EXPECT_EQ(rich->scrollLines(), 0);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, "only");
    rich->setText("");
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(rich->lineCount(), 0);
}

TEST_F(LogLayout, OnOneLineTheFirstColourColoursTheWholeLabel)
{
    // With multiline off the text goes to the node's own label, which has a single colour. The
    // closing tag therefore has no effect on " 20", which turns white as well.
    rich->multiline = false;
    rich->setText("<color=\"white\">New game in</color> 20");
    EXPECT_EQ(box.get<Label>()->text(), "New game in 20");
    EXPECT_EQ(box.get<Label>()->color(), WHITE);
    EXPECT_TRUE(shown().empty()) << "no run labels on one line";
    rich->setText("<noparse><color=\"red\"><b></noparse>");
    EXPECT_EQ(box.get<Label>()->text(), "<color=\"red\"><b>");
    // Without a colour tag that counts, the label keeps the white of the text before and does not
    // go back to its base colour.
    EXPECT_EQ(box.get<Label>()->color(), WHITE) << "a tag inside noparse colours nothing";
}

} // namespace
