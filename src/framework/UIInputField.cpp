/*
 * Edits a line of UTF-8 text and draws it with a blinking caret and sideways scrolling. Typing and
 * edit keys change mText and mCaret, which counts characters and not bytes, and then go through
 * changed(), which redraws before it tells listeners. refresh() carries that state to the label,
 * placeholder, frame and caret nodes. Focus is held by the input service: the field asks for it or
 * gives it up, and onFocusChanged() starts or stops the blinking. makeInputField() builds the
 * child nodes that awake() finds by name.
 */
#include "framework/UIInputField.h"

#include "engine/AppContext.h"
#include "framework/Theme.h"
#include "framework/Widgets.h"

#include <algorithm>
#include <array>

namespace mindi {

namespace {

// Byte offset of the character at `index` (the end for an index past it).
std::size_t byteOffset(const std::string& s, int index)
{
    std::size_t i = 0;
    for (int n = 0; i < s.size() && n < index; ++n) {
        ++i;
        // Continuation bytes look like 10xxxxxx, so they are skipped along with their lead byte.
        // In "aé", bytes 61 C3 A9, index 1 gives offset 1 and index 2 gives offset 3.
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

// Counts the bytes that start a character, the same notion byteOffset() uses; caret and limit
// arithmetic relies on the two agreeing.
int characterCount(std::string_view s)
{
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Typed text without control characters; a byte sequence that is not UTF-8 is dropped.
std::string printable(std::string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        // The lead byte's high bits give the length: C3 shifted right by 5 is 6, so two bytes.
        // Zero marks a byte that cannot start a character.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > in.size()) {
            ++i;
            continue;
        }
        bool valid = true;
        for (std::size_t k = 1; k < len; ++k)
            valid = valid && (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
        // Drops the one-byte control characters, so tabs and line breaks never reach the text.
        if (valid && !(len == 1 && (c < 0x20 || c == 0x7F)))
            out.append(in.substr(i, len));
        // After a broken sequence only one byte is skipped, so what follows gets its own chance:
        // from C3 41 the C3 goes and the "A" stays.
        i += valid ? len : 1;
    }
    return out;
}

// Advances of DejaVu Sans for the printable ASCII range, in 1/2048 em.
constexpr std::array<int, 95> ADVANCES = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,  1303, 1303, 1303,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430, 1577, 1294,
    1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403,
    1251, 1403, 799,  690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186,
    569,  1995, 1298, 1253, 1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716,
};
constexpr int OTHER_ADVANCE = 1270; // letters outside ASCII: about an average lower-case letter
constexpr float BOLD_WIDENING = 1.1f;

} // namespace

// One measurer shared by all fields, returned by reference so that it can be installed by
// assignment. While it is empty, measure() falls back to the estimate.
std::function<float(std::string_view, float, bool)>& UIInputField::textMeasurer()
{
    static std::function<float(std::string_view, float, bool)> measurer;
    return measurer;
}

float UIInputField::estimateTextWidth(std::string_view text, float fontSize, bool bold)
{
    long units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80)
            continue;
        // One advance per character, without kerning: "AB" is 1401 + 1405 units, which at size 20
        // gives about 27.4, or 30.1 in bold.
        units += (c >= 32 && c < 127) ? ADVANCES[c - 32] : OTHER_ADVANCE;
    }
    return static_cast<float>(units) / 2048.0f * fontSize * (bold ? BOLD_WIDENING : 1.0f);
}

float UIInputField::measure(std::string_view s) const
{
    const float size = textComponent ? textComponent->fontSize() : 30;
    const bool bold = textComponent && textComponent->bold();
    if (auto& m = textMeasurer())
        return m(s, size, bold);
    return estimateTextWidth(s, size, bold);
}

// References set beforehand are kept and the rest are looked up by child name. Those not found
// stay null, which refresh() allows for.
void UIInputField::awake()
{
    Node& n = node();
    if (!textArea)
        textArea = n.child("TextArea");
    Node& area = textArea ? *textArea : n;
    if (!textComponent)
        if (Node* t = area.child("Text"))
            textComponent = t->get<Label>();
    if (!placeholder)
        if (Node* p = area.child("Placeholder"))
            placeholder = p->get<Label>();
    if (!caret)
        caret = area.child("Caret");
    if (!frame)
        frame = n.get<Shape>();
    // Taps arrive through a helper component that points back to this field; one already on the
    // node is reused.
    if (!n.get<UIInputFieldTouch>())
        n.add<UIInputFieldTouch>().field = this;
    else
        n.get<UIInputFieldTouch>()->field = this;
    refresh();
}

int UIInputField::length() const { return characterCount(mText); }

void UIInputField::setText(const std::string& value, bool notify)
{
    std::string next = printable(value);
    // Cut at a character's byte offset, so a multi-byte character is never split.
    if (characterLimit > 0 && characterCount(next) > characterLimit)
        next.resize(byteOffset(next, characterLimit));
    // Compared after cleaning and cutting, so input that ends up as the same text raises no event.
    // The caret still moves to the end.
    const bool differs = next != mText;
    mText = std::move(next);
    mCaret = length();
    refresh();
    if (notify && differs)
        onValueChanged.raise(mText);
}

void UIInputField::setCaretPosition(int position)
{
    // The clamp lets callers step past either end, as the Left and Right keys do.
    mCaret = std::clamp(position, 0, length());
    refresh();
}

void UIInputField::ActivateInputField()
{
    if (!interactable || !isActiveAndEnabled())
        return;
    context().input().setFocus(this);
}

void UIInputField::DeactivateInputField()
{
    // Checked first so that another field's focus is not taken away.
    if (hasFocus())
        context().input().setFocus(nullptr);
}

void UIInputField::onTextInput(const std::string& utf8)
{
    if (!interactable)
        return;
    std::string typed = printable(utf8);
    if (characterLimit > 0) {
        // Text that is too long is cut to the space left: with a limit of 10 and 8 characters
        // present, the first 2 of 5 typed ones go in.
        const int room = characterLimit - length();
        if (room <= 0)
            return;
        if (characterCount(typed) > room)
            typed.resize(byteOffset(typed, room));
    }
    if (typed.empty())
        return;
    // Inserted before mCaret moves, since the offset must be that of the old position.
    mText.insert(byteOffset(mText, mCaret), typed);
    mCaret += characterCount(typed);
    changed();
}

void UIInputField::onEditKey(Key key)
{
    if (!interactable)
        return;
    const int len = length();
    switch (key) {
    case Key::Backspace:
        if (mCaret > 0) {
            // Removes the whole character before the caret: in "aé" with the caret at 2, that is
            // bytes 1 and 2.
            const std::size_t from = byteOffset(mText, mCaret - 1);
            mText.erase(from, byteOffset(mText, mCaret) - from);
            --mCaret;
            changed();
        }
        return;
    case Key::Delete:
        if (mCaret < len) {
            const std::size_t from = byteOffset(mText, mCaret);
            mText.erase(from, byteOffset(mText, mCaret + 1) - from);
            changed();
        }
        return;
    case Key::Left: setCaretPosition(mCaret - 1); break;
    case Key::Right: setCaretPosition(mCaret + 1); break;
    case Key::Home: setCaretPosition(0); break;
    case Key::End: setCaretPosition(len); break;
    case Key::Enter: {
        // Copied because giving up focus can raise onEndEdit, whose handlers may change the text
        // before onSubmit goes out.
        const std::string submitted = mText;
        DeactivateInputField();
        onSubmit.raise(submitted);
        return;
    }
    default: return;
    }
    // A moved caret shows at once, whatever the blink was doing.
    blink();
}

void UIInputField::onFocusChanged(bool focused)
{
    auto& scheduler = context().scheduler();
    scheduler.cancel(mBlinkTimer);
    mBlinkTimer = 0;
    mCaretShown = false;
    if (focused) {
        // Gaining focus puts the caret at the end, wherever it was before.
        mCaret = length();
        blink();
    } else {
        refresh();
        onEndEdit.raise(mText);
    }
}

void UIInputField::onDisable() { DeactivateInputField(); }

void UIInputField::onDestroy()
{
    // Keeps the input service from holding on to a field that is going away.
    if (hasFocus())
        context().input().setFocus(nullptr);
}

void UIInputField::changed()
{
    blink();
    onValueChanged.raise(mText);
}

void UIInputField::blink()
{
    auto& scheduler = context().scheduler();
    scheduler.cancel(mBlinkTimer);
    // The caret starts in its visible phase, but only with focus; without it the call just redraws
    // and no timer is armed.
    mCaretShown = hasFocus();
    refresh();
    if (!hasFocus())
        return;
    // Each phase re-arms the next; the timer dies with the component.
    struct Phase {
        // A named function, because a lambda cannot easily call itself. mBlinkTimer is renewed in
        // each phase, so cancelling it stops the chain at any point.
        static void arm(UIInputField& f)
        {
            f.mBlinkTimer = f.context().scheduler().after(&f, CARET_BLINK, [&f] {
                f.mCaretShown = !f.mCaretShown && f.hasFocus();
                f.refresh();
                if (f.hasFocus())
                    arm(f);
            });
        }
    };
    Phase::arm(*this);
}

void UIInputField::refresh()
{
    if (textComponent)
        textComponent->setText(mText);
    if (placeholder)
        placeholder->node().setActive(mText.empty());
    if (frame)
        frame->setBorder(hasFocus() ? focusedRim : normalRim, hasFocus() ? 3.0f : 2.0f);

    // Keep the caret inside the visible part of the text.
    const float areaWidth = textArea ? textArea->size().x : node().size().x;
    const float fullWidth = measure(mText);
    const float caretX = measure(std::string_view(mText).substr(0, byteOffset(mText, mCaret)));
    const float room = std::max(0.0f, areaWidth - CARET_WIDTH - 2);
    // Scrolls just far enough to show the caret. With 200 of room, a caret at 260 gives a scroll
    // of 60; moved back to 40 it lies left of the view, and the scroll becomes 40.
    if (caretX - mScroll > room)
        mScroll = caretX - room;
    if (caretX - mScroll < 0)
        mScroll = caretX;
    // After a deletion this pulls the text back, so no gap stays open on the right; text that fits
    // is not scrolled at all.
    mScroll = std::clamp(mScroll, 0.0f, std::max(0.0f, fullWidth - room));

    if (textComponent) {
        Node& t = textComponent->node();
        // The label is as wide as its text and placed by its centre. With an area of 200, a width
        // of 300 and a scroll of 60, x is 50 - 60 = -10, which puts its left edge at -160, or 60
        // beyond the area's edge at -100.
        const float width = std::max(areaWidth, fullWidth + CARET_WIDTH + 4);
        t.setSize({width, t.size().y});
        // The label's left edge sits at the area's left edge, less what has scrolled out.
        t.setPosition({(width - areaWidth) / 2 - mScroll, t.position().y});
    }
    if (caret) {
        caret->setActive(mCaretShown);
        // Measured from the same left edge and with the same scroll as the label, so the two move
        // together.
        caret->setPosition({-areaWidth / 2 + caretX - mScroll + CARET_WIDTH / 2, caret->position().y});
    }
}

void UIInputFieldTouch::onPointerUp()
{
    // A press that is dragged off the field before release does not activate it.
    if (field && mInside)
        field->ActivateInputField();
}

UIInputField& makeInputField(Node& parent, std::string name, Vec2 pos, Vec2 size, std::string placeholderText,
                             int characterLimit, float fontSize)
{
    using namespace theme;
    Node& n = widgets::box(parent, std::move(name), pos, size);
    Shape& bg = widgets::fill(n, Color::rgb(0xff, 0xfb, 0xf0), CREAM, size.y / 2.6f, Color::rgb(0xd9, 0xc9, 0x9f), 2);
    // A faint inner shade along the top reads as an inset.
    Node& inset = widgets::box(n, "Inset", {0, -size.y / 2 + 7}, {size.x - 28, 6});
    widgets::fill(inset, Color::rgb(0, 0, 0, 22), Color::rgb(0, 0, 0, 0), 3);
    const float padding = 24;
    Node& area = widgets::box(n, "TextArea", {0, 0}, {size.x - 2 * padding, size.y - 8});
    // The label can grow wider than the area, so the part scrolled out has to be clipped.
    area.setClipChildren(true);
    Label& hint = widgets::label(area, "Placeholder", std::move(placeholderText), {0, 0}, area.size(), fontSize,
                                 Color::rgb(0x8a, 0x80, 0x6a), false, HAlign::Left);
    hint.setAutoShrink(true);
    widgets::label(area, "Text", "", {0, 0}, area.size(), fontSize, INK, false, HAlign::Left);
    Node& caret = widgets::box(area, "Caret", {0, 0}, {UIInputField::CARET_WIDTH, fontSize * 1.15f});
    widgets::fill(caret, GOLD_DARK, GOLD_DARK, 1);
    caret.setActive(false);
    // Added after its children, so awake() can find them by name; renaming a child here means
    // changing the lookup there too.
    UIInputField& field = n.add<UIInputField>();
    field.frame = &bg;
    field.characterLimit = characterLimit;
    return field;
}

} // namespace mindi
