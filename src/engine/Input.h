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

enum class Key { Back, Enter, Space, Left, Right, Up, Down, F1, Other };

class Input {
public:
    explicit Input(Node& world) : mWorld(world) {}

    // Raw events, queued until the next frame.
    void pointerDown(Vec2 canvasPoint);
    void pointerMove(Vec2 canvasPoint);
    void pointerUp(Vec2 canvasPoint);
    void keyDown(Key k);
    void keyUp(Key k);

    // Called by the frame loop.
    void dispatch();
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
        enum Kind { Down, Move, Up, KeyDown, KeyUp } kind;
        Vec2 p;
        Key key;
    };
    Node* hitIn(Node& n, Vec2 p, bool clipped) const;
    void handle(const Raw& r);

    Node& mWorld;
    std::deque<Raw> mQueue;
    Node* mPressed = nullptr;
    bool mPressedInside = false;
    std::vector<Key> mReleased;
    bool mBackReleased = false;
};

// Children of a node in drawing order: by order value, then by position in the list.
void sortedChildren(const Node& n, std::vector<Node*>& out);

} // namespace mindi
