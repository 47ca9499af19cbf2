// A label that takes text with the rich-text tags the game writes (<color="white">...</color>,
// <color=#ffcc00>, <b>, <i>, <size=..>, <align="right" >) and shows it without them. Text
// between <noparse> and </noparse> is shown as it stands, tags and all.
//
// On one line (the default) the engine's label draws one colour in one weight, so the first
// colour tag colours the whole label and a <b> makes it bold.
//
// As a log (`multiline`) the text is laid out as lines of coloured runs, one label per run
// below the node: a line break starts a line, <align=".."> aligns its line and the ones after
// it, a colour tag colours what follows until the next one (</color> returns to the colour
// before). Lines wrap at the node's width and stack up from the node's bottom edge, so the
// newest lines of a long text stay in view and the oldest drop out at the top. The node's own
// Label gives the type size, weight and the colour and alignment before any tag, and draws
// nothing itself.
//
// The text as written, tags included, stays readable through text().
#pragma once

#include "engine/Drawables.h"
#include "engine/Math.h"
#include "engine/Node.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mindi {

class RichLabel : public Component {
public:
    Label* label = nullptr;
    bool multiline = false;
    // Height of a laid-out line, as a multiple of the type size.
    float lineSpacing = 1.3f;

    struct Run {
        std::string text;
        Color color;
        bool operator==(const Run&) const = default;
    };
    struct Line {
        HAlign align = HAlign::Left;
        std::vector<Run> runs;
        bool operator==(const Line&) const = default;
    };

    void setText(std::string richText);
    const std::string& text() const { return mText; }

    // Lines back from the newest that the log shows at its bottom edge (0: the newest), kept
    // within what the text holds.
    int scrollLines() const { return mScroll; }
    void setScrollLines(int lines);
    // Wrapped lines the last layout found in the text, and how many fit the node at once.
    int lineCount() const { return mLineCount; }
    int visibleLines() const;

    // The text with every known tag taken out; anything else between < and > is kept.
    static std::string stripTags(std::string_view richText);
    // The colour of the first colour tag: a name ("white", "red", ...) or #rrggbb(aa).
    static std::optional<Color> firstColor(std::string_view richText);
    static bool hasBold(std::string_view richText);
    // The text as lines of runs, before wrapping; adjacent runs of one colour are joined and
    // empty runs left out.
    static std::vector<Line> parseLines(std::string_view richText, Color baseColor, HAlign baseAlign);
    // One line broken at blanks so that no piece is wider than `width` (a word wider than a
    // whole line is broken between letters). `measure` gives a text's width.
    static std::vector<Line> wrapLine(const Line& line, float width,
                                      const std::function<float(std::string_view)>& measure);

protected:
    void awake() override;

private:
    void layout();
    float measure(std::string_view text) const;
    Node& runNode(std::size_t index);

    std::string mText;
    int mScroll = 0;
    int mLineCount = 0;
    std::vector<Node*> mRuns; // the run labels, reused from one layout to the next
};

} // namespace mindi
