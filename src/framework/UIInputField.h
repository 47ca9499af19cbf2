// A one-line text field: a tap gives it the keyboard focus (the platform's text entry comes
// on), it shows a blinking caret, takes typed UTF-8 text up to a character limit, edits with
// Backspace, Delete, Left, Right, Home and End, and Enter submits. Losing the focus ends the
// edit. The text scrolls sideways to keep the caret in view; an empty field shows its
// placeholder. Positions are counted in characters (code points), so a letter of several
// bytes is never split.
//
// Two components make one field: UIInputField takes the text (a TextReceiver), and
// UIInputFieldTouch on the same node takes the taps (a PointerTarget). makeInputField builds
// the house look: a rounded cream field whose rim turns gold while it has the focus, with the
// parts "TextArea/Text", "TextArea/Placeholder" and "TextArea/Caret".
#pragma once

#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Input.h"
#include "engine/Scheduler.h"

#include <functional>
#include <string>
#include <string_view>

namespace mindi {

class UIInputField : public TextReceiver {
public:
    static constexpr double CARET_BLINK = 0.53;
    static constexpr float CARET_WIDTH = 2;

    // Parts, found by name below the node when not set.
    Label* textComponent = nullptr;
    Label* placeholder = nullptr;
    Node* caret = nullptr;
    Node* textArea = nullptr;
    Shape* frame = nullptr;

    // Most characters the field holds; 0 for no limit.
    int characterLimit = 0;
    bool interactable = true;
    Color normalRim = Color::rgb(0xd9, 0xc9, 0x9f);
    Color focusedRim = Color::rgb(0xf2, 0xc1, 0x4e);

    // The text after every change, typed or deleted.
    Event<std::string> onValueChanged;
    // The focus went, by Enter or otherwise.
    Event<std::string> onEndEdit;
    // Enter was pressed.
    Event<std::string> onSubmit;

    const std::string& text() const { return mText; }
    // Cut to the limit; the caret goes to the end. Raises onValueChanged only with `notify`.
    void setText(const std::string& value, bool notify = false);
    // Caret position in characters, 0 .. length.
    int caretPosition() const { return mCaret; }
    void setCaretPosition(int position);
    int length() const;

    // Takes the keyboard focus (nothing while not interactable or inactive), or gives it up.
    void ActivateInputField();
    void DeactivateInputField();
    bool isFocused() const { return hasFocus(); }

    // Width of a text in the field's type; a windowing back end may install exact metrics,
    // otherwise the house font's advances are used.
    static std::function<float(std::string_view text, float fontSize, bool bold)>& textMeasurer();
    static float estimateTextWidth(std::string_view text, float fontSize, bool bold);

    void onTextInput(const std::string& utf8) override;
    void onEditKey(Key key) override;
    void onFocusChanged(bool focused) override;

protected:
    void awake() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void changed();
    void refresh();
    void blink();
    float measure(std::string_view s) const;

    std::string mText;
    int mCaret = 0;
    float mScroll = 0;
    bool mCaretShown = false;
    TimerId mBlinkTimer = 0;
};

// The part of the field that takes taps: a tap focuses the field on the same node.
class UIInputFieldTouch : public PointerTarget {
public:
    UIInputField* field = nullptr;

protected:
    void onPointerEnter() override { mInside = true; }
    void onPointerExit() override { mInside = false; }
    // A release over the field focuses it; one that slid off does not.
    void onPointerUp() override;

private:
    bool mInside = false;
};

// A field in the house look, centred on `pos`.
UIInputField& makeInputField(Node& parent, std::string name, Vec2 pos, Vec2 size, std::string placeholderText,
                             int characterLimit, float fontSize = 30);

} // namespace mindi
