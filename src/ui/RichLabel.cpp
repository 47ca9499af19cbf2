/*
 * Turns text with markup into what plain labels can draw. scan splits the text into plain
 * stretches and known tags, and the static helpers and parseLines are built on it. In single-line
 * mode setText strips the tags and gives the whole label the first colour and bold found. In
 * multiline mode layout parses and wraps the text into coloured runs and draws each with a pooled
 * child label, the last line at the bottom. The component's own label then serves as the source of
 * font, size, colour and alignment, and mText is kept so that scrolling can lay out again.
 */
#include "ui/RichLabel.h"

#include "framework/UIInputField.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mindi {

namespace {

// Names are compared exactly, so "<B>" or "<b >" is no tag and stays visible as text.
constexpr std::array<std::string_view, 7> TAG_NAMES = {"color", "b", "i", "size", "u", "align", "noparse"};
constexpr std::string_view NOPARSE_END = "</noparse>";

// The views point into the scanned text, so a Tag is usable only while that text lives.
struct Tag {
    std::size_t end = 0; // one past '>'
    std::string_view name;
    std::string_view value; // after '=', quotes removed
    bool closing = false;
};

// The tag starting at text[pos] == '<', when it is one we know.
std::optional<Tag> readTag(std::string_view text, std::size_t pos)
{
    std::size_t close = text.find('>', pos);
    // Without a closing bracket the '<' is ordinary text.
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view inner = text.substr(pos + 1, close - pos - 1);
    Tag tag;
    tag.end = close + 1;
    if (!inner.empty() && inner.front() == '/') {
        tag.closing = true;
        inner.remove_prefix(1);
    }
    std::size_t eq = inner.find('=');
    std::string_view name = inner.substr(0, eq);
    bool known = false;
    for (std::string_view n : TAG_NAMES)
        known = known || n == name;
    // Unknown names are refused, so "a < b > c" is shown as written. A closing tag with a value is
    // refused as well.
    if (!known || (tag.closing && eq != std::string_view::npos))
        return std::nullopt;
    tag.name = name;
    if (eq != std::string_view::npos) {
        // The game writes some tags with a blank before the closing bracket.
        std::string_view v = inner.substr(eq + 1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
            v.remove_suffix(1);
        // The size test keeps a lone quote from being taken as both the opening and the closing
        // one. With the blanks gone first, "#ff0000" is read the same with quotes, without them,
        // or with a blank before the bracket.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        tag.value = v;
    }
    return tag;
}

// Walks a rich text: runs of plain text to `onText`, known tags to `onTag`. Between <noparse>
// and </noparse> (or the end) everything is plain text.
template <typename OnText, typename OnTag>
void scan(std::string_view text, OnText onText, OnTag onTag)
{
    // start marks the beginning of the plain text not yet handed on. A '<' that opens no known tag
    // is just stepped over and stays part of that stretch. "Hi <b>x</b>" gives the text "Hi ", the
    // tag b, the text "x" and the closing b.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        auto tag = readTag(text, i);
        if (!tag) {
            ++i;
            continue;
        }
        if (i > start)
            onText(text.substr(start, i - start));
        if (tag->name == "noparse" && !tag->closing) {
            // The search is for the end tag alone, so "<noparse><b></noparse>" hands on "<b>" as
            // text. The opening noparse never reaches onTag.
            const std::size_t end = text.find(NOPARSE_END, tag->end);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            if (stop > tag->end)
                onText(text.substr(tag->end, stop - tag->end));
            i = start = end == std::string_view::npos ? text.size() : end + NOPARSE_END.size();
            continue;
        }
        onTag(*tag);
        i = start = tag->end;
    }
    if (start < text.size())
        onText(text.substr(start));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // tolower is undefined for negative values, and bytes above 127 may be negative in a plain
    // char; hence the cast.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Takes a lower-case colour name, #RRGGBB or #RRGGBBAA; anything else gives no colour.
std::optional<Color> parseColorValue(std::string_view v)
{
    struct Named {
        std::string_view name;
        Color color;
    };
    static constexpr Named NAMES[] = {
        {"white", Color::rgb(255, 255, 255)}, {"black", Color::rgb(0, 0, 0)},
        {"red", Color::rgb(255, 0, 0)},       {"green", Color::rgb(0, 255, 0)},
        {"blue", Color::rgb(0, 0, 255)},      {"yellow", Color::rgb(255, 235, 4)},
        {"orange", Color::rgb(255, 128, 0)},  {"purple", Color::rgb(160, 32, 240)},
        {"grey", Color::rgb(128, 128, 128)},  {"gray", Color::rgb(128, 128, 128)},
        {"cyan", Color::rgb(0, 255, 255)},    {"magenta", Color::rgb(255, 0, 255)},
    };
    for (const auto& n : NAMES)
        if (n.name == v)
            return n.color;
    if (v.size() != 7 && v.size() != 9)
        return std::nullopt;
    if (v.front() != '#')
        return std::nullopt;
    // Alpha starts at 255 for the form without it. "#FF8000" is read in pairs at i = 0, 2 and 4,
    // giving 255, 128, 0 and the preset 255.
    int channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        int hi = hexDigit(v[i + 1]);
        int lo = i + 2 < v.size() ? hexDigit(v[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        channels[i / 2] = hi * 16 + lo;
    }
    return Color::rgb(channels[0], channels[1], channels[2], channels[3]);
}

std::optional<HAlign> parseAlignValue(std::string_view v)
{
    if (v == "left")
        return HAlign::Left;
    if (v == "right")
        return HAlign::Right;
    if (v == "center")
        return HAlign::Center;
    return std::nullopt;
}

void appendText(RichLabel::Line& line, std::string_view text, Color color)
{
    // An empty stretch makes no run, so a line with no runs is one whose text has not begun.
    // parseLines and layout rely on that.
    if (text.empty())
        return;
    // Text of the same colour joins the last run, so a tag such as <b> that changes no colour does
    // not cost another label.
    if (!line.runs.empty() && line.runs.back().color == color)
        line.runs.back().text += text;
    else
        line.runs.push_back({std::string(text), color});
}

// Bytes in a character by its first byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A byte that
// cannot start a character counts as 1, so a caller stepping by this moves on even in broken text.
std::size_t utf8Length(unsigned char lead)
{
    return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

// A word with the blanks after it, in one colour: the unit lines are broken between.
struct Piece {
    std::string word;
    std::string blanks;
    Color color;
};

// "  hi there" becomes an empty word with two blanks, "hi" with one, and "there" with none. Each
// run is cut on its own, so a colour change inside a word makes two pieces and a line may break
// there. Only the space character separates words.
std::vector<Piece> piecesOf(const RichLabel::Line& line)
{
    std::vector<Piece> out;
    for (const auto& run : line.runs) {
        std::size_t i = 0;
        while (i < run.text.size()) {
            std::size_t wordEnd = run.text.find(' ', i);
            if (wordEnd == std::string::npos)
                wordEnd = run.text.size();
            std::size_t blankEnd = run.text.find_first_not_of(' ', wordEnd);
            if (blankEnd == std::string::npos)
                blankEnd = run.text.size();
            out.push_back({run.text.substr(i, wordEnd - i), run.text.substr(wordEnd, blankEnd - wordEnd), run.color});
            i = blankEnd;
        }
    }
    return out;
}

} // namespace

std::string RichLabel::stripTags(std::string_view richText)
{
    std::string out;
    out.reserve(richText.size());
    scan(richText, [&](std::string_view t) { out += t; }, [](const Tag&) {});
    return out;
}

std::optional<Color> RichLabel::firstColor(std::string_view richText)
{
    std::optional<Color> first;
    // Only the first opening colour tag counts. If its value cannot be read the result is empty,
    // even when a readable colour follows.
    bool seen = false;
    scan(richText, [](std::string_view) {}, [&](const Tag& tag) {
        if (!seen && !tag.closing && tag.name == "color") {
            seen = true;
            first = parseColorValue(tag.value);
        }
    });
    return first;
}

bool RichLabel::hasBold(std::string_view richText)
{
    bool bold = false;
    scan(richText, [](std::string_view) {}, [&](const Tag& tag) { bold = bold || (!tag.closing && tag.name == "b"); });
    return bold;
}

std::vector<RichLabel::Line> RichLabel::parseLines(std::string_view richText, Color baseColor, HAlign baseAlign)
{
    // There is at least one line, even for empty text, so lines.back() is valid throughout.
    std::vector<Line> lines(1);
    lines.back().align = baseAlign;
    // The open colours form a stack with the base colour at the bottom.
    std::vector<Color> colors{baseColor};
    HAlign align = baseAlign;
    // A line takes the alignment in force where its text begins.
    auto text = [&](std::string_view t) {
        for (std::size_t from = 0;;) {
            const std::size_t br = t.find('\n', from);
            const std::string_view piece = t.substr(from, br == std::string_view::npos ? std::string_view::npos : br - from);
            if (!piece.empty() && lines.back().runs.empty())
                lines.back().align = align;
            appendText(lines.back(), piece, colors.back());
            if (br == std::string_view::npos)
                return;
            // Each line break opens a new line, so two in a row leave an empty one between them.
            // Open colours carry on across the break.
            lines.push_back({align, {}});
            from = br + 1;
        }
    };
    auto tag = [&](const Tag& tag) {
        if (tag.name == "color") {
            if (tag.closing) {
                // The base colour is never popped, so a stray closing tag does no harm.
                if (colors.size() > 1)
                    colors.pop_back();
            } else {
                // An unreadable colour pushes the current one again, so that its closing tag has
                // something to pop. In "<color=red>a<color=foo>b</color>c</color>" the c is still
                // red.
                colors.push_back(parseColorValue(tag.value).value_or(colors.back()));
            }
        } else if (tag.name == "align") {
            // Alignments do not nest: a closing tag goes back to the base alignment, not to the
            // one before. An unknown value changes nothing.
            align = tag.closing ? baseAlign : parseAlignValue(tag.value).value_or(align);
            if (lines.back().runs.empty())
                lines.back().align = align;
        }
    };
    scan(richText, text, tag);
    return lines;
}

// Fills lines word by word. With letters 10 wide and a width of 100, "hello world foo" breaks
// after "hello", as 50 + 10 + 50 is too much, and "world foo" fits at 90. The blanks at a break
// are dropped, as are those at the very end; blanks that open the text stay as an indent. An empty
// line comes back as one empty line.
std::vector<RichLabel::Line> RichLabel::wrapLine(const Line& line, float width,
                                                 const std::function<float(std::string_view)>& measure)
{
    std::vector<Line> out(1, Line{line.align, {}});
    float used = 0;
    std::string pendingBlanks; // carried to the next word on the same line only
    Color pendingColor{};
    auto place = [&](const std::string& text, Color color) { appendText(out.back(), text, color); };
    auto newLine = [&] {
        out.push_back({line.align, {}});
        used = 0;
        pendingBlanks.clear();
    };
    for (const Piece& p : piecesOf(line)) {
        const float blanks = pendingBlanks.empty() ? 0 : measure(pendingBlanks);
        const float word = measure(p.word);
        // With nothing on the line yet a break would only leave an empty line, so an overlong word
        // starts where it is.
        if (used > 0 && used + blanks + word > width)
            newLine();
        if (!pendingBlanks.empty()) {
            place(pendingBlanks, pendingColor);
            used += blanks;
            pendingBlanks.clear();
        }
        if (word <= width || p.word.empty()) {
            place(p.word, p.color);
            used += word;
        } else {
            // Wider than a whole line: broken between letters.
            std::string part;
            for (std::size_t i = 0; i < p.word.size();) {
                // A character cut off at the end of the word is taken as far as it goes.
                const std::size_t n = std::min(utf8Length(static_cast<unsigned char>(p.word[i])), p.word.size() - i);
                const std::string next = part + p.word.substr(i, n);
                // used does not include part yet, so the whole of next is measured. At a width of
                // 30 with letters of 10, "abcdefg" becomes "abc", "def" and "g". A single letter
                // wider than the line is still placed, since part is empty then.
                if (!part.empty() && used + measure(next) > width) {
                    place(part, p.color);
                    newLine();
                    part = p.word.substr(i, n);
                } else {
                    part = next;
                }
                i += n;
            }
            place(part, p.color);
            used += measure(part);
        }
        pendingBlanks = p.blanks;
        pendingColor = p.color;
    }
    return out;
}

void RichLabel::awake()
{
    // A label assigned from outside is kept. setText looks too, as it may be called before this.
    if (!label)
        label = node().get<Label>();
}

void RichLabel::setText(std::string richText)
{
    mText = std::move(richText);
    if (!label)
        label = node().get<Label>();
    if (multiline) {
        // New text shows its end again, wherever the view was scrolled to.
        mScroll = 0;
        layout();
        return;
    }
    if (!label)
        return;
    label->setText(stripTags(mText));
    // Without a colour tag the label keeps the colour it has, and likewise its weight when there
    // is no bold tag.
    if (auto c = firstColor(mText))
        label->setColor(*c);
    if (hasBold(mText))
        label->setBold(true);
}

float RichLabel::measure(std::string_view text) const
{
    const float size = label ? label->fontSize() : 28;
    const bool bold = label && label->bold();
    // The installed measurer is preferred; when there is none the width is an estimate, and layout
    // leaves room for its error.
    if (auto& m = UIInputField::textMeasurer())
        return m(text, size, bold);
    return UIInputField::estimateTextWidth(text, size, bold);
}

int RichLabel::visibleLines() const
{
    const float size = label ? label->fontSize() : 28;
    const float height = size * lineSpacing;
    // Counts whole lines, but at least one, so a box lower than a line still shows text. A height
    // of 100 with size 20 and spacing 1.2 holds 4.
    return height > 0 ? std::max(1, static_cast<int>(node().size().y / height)) : 1;
}

void RichLabel::setScrollLines(int lines)
{
    // Lines are counted upwards from the end of the text. With 10 lines and room for 4, the most
    // is 6, which brings the first line to the top. The count is that of the last layout.
    const int most = std::max(0, mLineCount - visibleLines());
    const int next = std::clamp(lines, 0, most);
    if (next == mScroll)
        return;
    mScroll = next;
    layout();
}

// Makes nodes as far as the index asks and keeps them for later layouts, so the pool only grows.
Node& RichLabel::runNode(std::size_t index)
{
    while (mRuns.size() <= index) {
        Node& n = node().addChild("Run" + std::to_string(mRuns.size()));
        n.add<Label>();
        mRuns.push_back(&n);
    }
    return *mRuns[index];
}

void RichLabel::layout()
{
    const float size = label ? label->fontSize() : 28;
    const bool bold = label && label->bold();
    const Color base = label ? label->color() : Color::white();
    const HAlign baseAlign = label ? label->hAlign() : HAlign::Left;
    // The runs draw the text from here on; the label would otherwise show its own text beneath
    // them. Its style was read above and is copied to each run.
    if (label)
        label->setText("");
    const Vec2 box = node().size();
    const float lineHeight = size * lineSpacing;

    std::vector<Line> lines;
    {
        auto parsed = parseLines(mText, base, baseAlign);
        // A text that opens with a line break (each entry of a log starts with one) does not
        // open with an empty line.
        auto first = std::find_if(parsed.begin(), parsed.end(), [](const Line& l) { return !l.runs.empty(); });
        const auto measureText = [this](std::string_view t) { return measure(t); };
        // Empty lines after the first text are kept. If no line has text, first is the end, no
        // lines result and all run nodes are hidden below.
        for (auto it = first; it != parsed.end(); ++it)
            for (auto& piece : wrapLine(*it, box.x, measureText))
                lines.push_back(std::move(piece));
    }
    mLineCount = static_cast<int>(lines.size());
    // Another text or box size may give fewer lines than the old scroll position needs.
    mScroll = std::clamp(mScroll, 0, std::max(0, mLineCount - visibleLines()));

    std::size_t used = 0;
    const int shown = std::min(visibleLines(), mLineCount - mScroll);
    for (int k = 0; k < shown; ++k) {
        // Works upwards from the bottom: with 10 lines and a scroll of 2, k = 0 takes index 7 and
        // the next one 6, placed a line height higher.
        const Line& line = lines[static_cast<std::size_t>(mLineCount - 1 - mScroll - k)];
        const float y = box.y / 2 - lineHeight / 2 - static_cast<float>(k) * lineHeight;
        std::vector<float> widths;
        float total = 0;
        for (const auto& run : line.runs) {
            widths.push_back(measure(run.text));
            total += widths.back();
        }
        // Each run is drawn from its own start (or, right-aligned, up to its own end), so a
        // small error in the measure shows only between runs, never at the edges.
        float left = line.align == HAlign::Right ? box.x / 2 - total
                     : line.align == HAlign::Center ? -total / 2
                                                    : -box.x / 2;
        for (std::size_t r = 0; r < line.runs.size(); ++r) {
            Node& n = runNode(used++);
            auto* l = n.get<Label>();
            const float w = widths[r] + size; // room for the measure's error
            const bool fromRight = line.align == HAlign::Right;
            // The spare width goes to the side the text does not start from. A run 50 wide at size
            // 20 gets a node of 70: with left at 0 it covers 0 to 70, or -20 to 50 when
            // right-aligned, so the text's edge stays put.
            const float centre = fromRight ? left + widths[r] - w / 2 : left + w / 2;
            n.setPosition({centre, y});
            n.setSize({w, lineHeight});
            l->setFontSize(size);
            l->setBold(bold);
            if (label && !label->font().empty())
                l->setFont(label->font());
            // Centred lines use left-aligned runs too, as left already holds the centred start of
            // the line.
            l->setAlign(fromRight ? HAlign::Right : HAlign::Left);
            l->setColor(line.runs[r].color);
            l->setText(line.runs[r].text);
            if (label)
                l->setOutline(label->outline());
            n.setActive(true);
            left += widths[r];
        }
    }
    // Nodes left over from a longer layout would still show their old text.
    for (std::size_t i = used; i < mRuns.size(); ++i)
        mRuns[i]->setActive(false);
}

} // namespace mindi
