// Turns pointer presses into taps on the top-most node that takes them, and tracks the back
// key. A back end feeds raw events in canvas coordinates; the frame loop dispatches them.
#pragma once

#include "engine/Math.h"
#include "engine/Node.h"

#include <deque>
#include <functional>
#include <string>

namespace mindi {

class Sprite;

// A component that receives pointer events for its node's rectangle.
class PointerTarget : public Component {
public:
    virtual void onPointerDown() {}
    virtual void onPointerUp() {}
    virtual void onPointerEnter() {}
    virtual void onPointerExit() {}
    // Local point inside the node's rectangle: does it count as a hit?
    virtual bool hitTest(Vec2 localPoint) const;
    bool interactable() const { return mInteractable; }
    void setInteractable(bool on) { mInteractable = on; }

private:
    bool mInteractable = true;
};

enum class Key { Back, Enter, Space, Left, Right, Up, Down, F1, Backspace, Delete, Home, End, Tab, Other };

// A component that takes typed text while it has the keyboard focus (an input field).
class TextReceiver : public Component {
public:
    virtual void onTextInput(const std::string& utf8) { (void)utf8; }
    // Editing keys while focused: Backspace, Delete, Left, Right, Home, End, Enter.
    virtual void onEditKey(Key key) { (void)key; }
    virtual void onFocusChanged(bool focused) { (void)focused; }
    bool hasFocus() const { return mFocused; }

private:
    friend class Input;
    bool mFocused = false;
};

class Input {
public:
    explicit Input(Node& world) : mWorld(world) {}

    // Raw events, queued until the next frame.
    void pointerDown(Vec2 canvasPoint);
    void pointerMove(Vec2 canvasPoint);
    void pointerUp(Vec2 canvasPoint);
    void keyDown(Key k);
    void keyUp(Key k);
    void textInput(std::string utf8);

    // Keyboard focus for typed text; null clears it.
    void setFocus(TextReceiver* receiver);
    TextReceiver* focus() const { return mFocus; }
    // Set by a windowing back end: turns the platform's text entry on and off.
    std::function<void(bool)> textEntryHook;

    // Called by the frame loop.
    void dispatch();
    bool hasPending() const { return !mQueue.empty(); }
    // True during the frame in which the back key was released.
    bool backReleased() const { return mBackReleased; }
    bool keyReleased(Key k) const;

    // Top-most node at the point that takes taps (or blocks them), or null.
    Node* hit(Vec2 canvasPoint) const;
    // Samples an image's alpha at a normalised point (0..1) for alpha hit tests.
    std::function<float(const Sprite&, Vec2 uv)> alphaSampler;

    void forget(Node* n);

private:
    struct Raw {
        enum Kind { Down, Move, Up, KeyDown, KeyUp, Text } kind;
        Vec2 p;
        Key key;
        std::string text;
    };
    Node* hitIn(Node& n, Vec2 p, bool clipped) const;
    void handle(const Raw& r);

    Node& mWorld;
    std::deque<Raw> mQueue;
    Node* mPressed = nullptr;
    TextReceiver* mFocus = nullptr;
    bool mPressedInside = false;
    std::vector<Key> mReleased;
    bool mBackReleased = false;
};

// Children of a node in drawing order: by order value, then by position in the list.
void sortedChildren(const Node& n, std::vector<Node*>& out);

} // namespace mindi
