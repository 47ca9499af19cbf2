/*
 * Turns the list of blocks into labels, boxes and pictures under the scroll view's content node.
 * rebuild walks the blocks with y as the running top edge, growing downwards, and then hands the
 * total height to the ScrollView. Text heights must be known before anything is drawn, so they
 * come from estimateWrappedLines, which adds up the approximate letter widths of advance. Enabling
 * the panel subscribes it to language changes and rebuilds it; disabling it ends the subscription.
 */
#include "ui/RulesPanel.h"

#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "framework/Theme.h"
#include "framework/Widgets.h"
#include "ui/RulesBook.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace mindi {

using namespace theme;

namespace {

// Advance widths of DejaVu Sans in em, a little generous so the estimate never runs short.
float advance(char32_t c)
{
    // A no-break space is as wide as a blank, but estimateWrappedLines breaks only at ' ', so it
    // counts as part of its word.
    if (c == U' ' || c == U'\u00a0')
        return 0.32f;
    if (c == U'i' || c == U'j' || c == U'l' || c == U'.' || c == U',' || c == U':' || c == U';' || c == U'\'' ||
        c == U'!' || c == U'|' || c == U'I' || c == U'í' || c == U'ì' || c == U'ï' || c == U'î')
        return 0.30f;
    if (c == U'f' || c == U't' || c == U'r' || c == U'(' || c == U')' || c == U'-')
        return 0.42f;
    if (c == U'm')
        return 0.98f;
    if (c == U'w')
        return 0.83f;
    if (c == U'M' || c == U'W' || c == U'Œ' || c == U'œ' || c == U'–' || c == U'—')
        return 1.0f;
    if (c >= U'0' && c <= U'9')
        return 0.64f;
    if (c >= U'A' && c <= U'Z')
        return 0.75f;
    if (c == U'♠' || c == U'♥' || c == U'♦' || c == U'♣')
        return 0.66f;
    // The narrow and wide letters were taken by the tests above, so this range only catches the
    // remaining ones; the order of the tests matters.
    if (c >= U'a' && c <= U'z')
        return 0.62f;
    // Accented letters, quotes and the rest.
    return 0.66f;
}

// One code point from UTF-8 at `i`, which moves past it.
char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    // The lead byte tells how many bytes follow. For the spade sign, E2 99 A0, two follow: E2
    // leaves 2, 99 makes it 0x99 and A0 makes it 0x2660.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    ++i;
    // The bound on i keeps a sequence cut off at the end of the text from reading past it. As i
    // has already moved one byte, the loop in wordWidth always advances.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i)
        c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

float wordWidth(std::string_view word, float px)
{
    float w = 0;
    for (std::size_t i = 0; i < word.size();)
        w += advance(nextCodePoint(word, i));
    return w * px;
}

} // namespace

int estimateWrappedLines(std::string_view text, float fontSize, float width, bool bold)
{
    const float px = fontSize * (bold ? 1.08f : 1.0f);
    const float space = advance(U' ') * px;
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view para = text.substr(start,
                                            end == std::string_view::npos ? std::string_view::npos : end - start);
        int paraLines = 1;
        float line = -1; // width of the line so far; -1 for an empty line
        std::size_t i = 0;
        // With <= an empty paragraph still runs once, with an empty word of width 0, and so counts
        // as one line. A blank at the end of a paragraph is handled the same way.
        while (i <= para.size()) {
            std::size_t sp = para.find(' ', i);
            std::string_view word = para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
            float w = wordWidth(word, px);
            if (line < 0) {
                line = w;
            } else if (line + space + w <= width) {
                line += space + w;
            } else {
                ++paraLines;
                line = w;
            }
            // A word wider than the line is cut over several lines.
            while (line > width) {
                // With a width of 100, a word of 250 goes to 150 and then 50, adding two lines to
                // the one it began on; the next word continues after the 50. The width must be
                // above zero, or the subtraction would never bring the loop to its end.
                ++paraLines;
                line -= width;
            }
            if (sp == std::string_view::npos)
                break;
            i = sp + 1;
        }
        lines += paraLines;
        if (end == std::string_view::npos)
            break;
        // A text that ends in a line break gets one more, empty paragraph here, which adds a line.
        start = end + 1;
    }
    return lines;
}

void RulesPanel::onEnable()
{
    // The flag keeps one subscription at a time, so that mLanguageToken is not overwritten while
    // it is still needed for the removal.
    if (!mSubscribed) {
        mSubscribed = true;
        mLanguageToken = LocalizationTable::Init().LanguageChanged.add([this] { rebuild(); });
    }
    rebuild();
}

void RulesPanel::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    // The table may no longer exist when the panel is disabled; then there is nothing to
    // unsubscribe from.
    if (LocalizationTable* table = LocalizationTable::instance())
        table->LanguageChanged.remove(mLanguageToken);
    mSubscribed = false;
}

void RulesPanel::rebuild()
{
    Node* content = scroll ? scroll->content : nullptr;
    if (!content)
        return;
    for (const auto& child : content->children())
        child->destroy();

    const RulesBook& book = RulesBook::current();
    float y = 0;
    int index = 0;
    // Widgets are placed by their centre while y is the top edge of the next piece, hence the y +
    // h / 2 in each case.
    for (const RulesBlock& block : blocks) {
        const std::string name = "Block" + std::to_string(index++);
        const std::string text = book.text(block.token);
        switch (block.kind) {
        case RulesBlock::Kind::Heading: {
            // The first block gets no gap above it. A first heading is 26 * 1.2 + 6 = 37.2 high
            // and leaves y at 49.2 after the rule's 12.
            if (y > 0)
                y += 18;
            const float h = HEADING_SIZE * LINE_SPACING + 6;
            Label& l = widgets::label(*content, name, text, {0, y + h / 2}, {width, h}, HEADING_SIZE, FELT_DARK, true,
                                      HAlign::Left);
            l.setAutoShrink(true);
            y += h;
            // The bar is 72 wide and centred 36 in from the left edge, which puts it flush with
            // the left-aligned heading.
            Node& rule = widgets::box(*content, name + "Rule", {-width / 2 + 36, y + 2}, {72, 4});
            widgets::fill(rule, GOLD, GOLD_DARK, 2);
            y += 12;
            break;
        }
        case RulesBlock::Kind::Paragraph: {
            const int lines = estimateWrappedLines(text, BODY_SIZE, width);
            // Three lines give 3 * 21 * 1.2 = 75.6, rounded up to 76, plus 6: a label 82 high. If
            // the estimate were too low, the text would run into the next block.
            const float h = std::ceil(static_cast<float>(lines) * BODY_SIZE * LINE_SPACING) + 6;
            Label& l = widgets::label(*content, name, text, {0, y + h / 2}, {width, h}, BODY_SIZE, INK);
            l.setWrap(true);
            l.setAlign(HAlign::Left, VAlign::Top);
            y += h + 8;
            break;
        }
        case RulesBlock::Kind::Picture: {
            Node& stage = widgets::box(*content, name, {0, y + block.pictureHeight / 2}, {width, block.pictureHeight});
            widgets::fill(stage, Color::rgb(0x0f, 0x5c, 0x3a, 40), Color::rgb(0x0f, 0x5c, 0x3a, 60), 18);
            // A block without a picture function still keeps its stage and the height reserved for
            // it.
            if (block.picture)
                block.picture(stage);
            y += block.pictureHeight + 6;
            // The caption is 30 narrower than the stage on either side, and its lines must be
            // estimated at that same width.
            const float captionWidth = width - 60;
            const int lines = estimateWrappedLines(text, CAPTION_SIZE, captionWidth);
            const float h = std::ceil(static_cast<float>(lines) * CAPTION_SIZE * LINE_SPACING) + 4;
            Label& caption = widgets::label(*content, name + "Caption", text, {0, y + h / 2}, {captionWidth, h},
                                            CAPTION_SIZE, INK_SOFT);
            caption.setWrap(true);
            caption.setAlign(HAlign::Center, VAlign::Top);
            y += h + 10;
            break;
        }
        }
    }
    mHeight = y + 10;
    // The height goes first because scrollTo clamps to a range worked out from it.
    scroll->setContentHeight(mHeight);
    scroll->scrollTo(0, true);
}

} // namespace mindi
