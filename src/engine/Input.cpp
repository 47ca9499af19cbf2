/*
 * Raw events wait in one queue until dispatch() hands them to handle() in the order they came. A
 * pointer press is resolved by hitIn(), which walks the node tree from the top-most child down,
 * and the node found is kept in mPressed so that later moves and the release go to it wherever the
 * pointer is. Typed text and editing keys skip the tree and go to mFocus. Key releases are kept
 * until the next dispatch() for polling.
 */
#include "engine/Input.h"

#include "engine/Drawables.h"

#include <algorithm>

namespace mindi {

bool PointerTarget::hitTest(Vec2 p) const { return node().localRect().contains(p); }

void sortedChildren(const Node& n, std::vector<Node*>& out)
{
    out.clear();
    bool ordered = false;
    for (auto& c : n.children()) {
        out.push_back(c.get());
        if (c->order() != 0)
            ordered = true;
    }
    // Equal orders must keep their list order, so the sort is stable: orders 0, -1, 0 give second,
    // first, third. With every order at 0 the list is already right and the sort is skipped.
    if (ordered)
        std::stable_sort(out.begin(), out.end(), [](Node* a, Node* b) { return a->order() < b->order(); });
}

void Input::pointerDown(Vec2 p) { mQueue.push_back({Raw::Down, p, Key::Other, {}}); }
void Input::pointerMove(Vec2 p) { mQueue.push_back({Raw::Move, p, Key::Other, {}}); }
void Input::pointerUp(Vec2 p) { mQueue.push_back({Raw::Up, p, Key::Other, {}}); }
void Input::keyDown(Key k) { mQueue.push_back({Raw::KeyDown, {}, k, {}}); }
void Input::keyUp(Key k) { mQueue.push_back({Raw::KeyUp, {}, k, {}}); }
void Input::textInput(std::string utf8) { mQueue.push_back({Raw::Text, {}, Key::Other, std::move(utf8)}); }

void Input::setFocus(TextReceiver* receiver)
{
    if (receiver == mFocus)
        return;
    // mFocus is switched before the old receiver is told, so focus() already gives the new one
    // inside its onFocusChanged().
    TextReceiver* old = mFocus;
    mFocus = receiver;
    if (old) {
        old->mFocused = false;
        old->onFocusChanged(false);
    }
    if (mFocus) {
        mFocus->mFocused = true;
        mFocus->onFocusChanged(true);
    }
    if (textEntryHook)
        textEntryHook(mFocus != nullptr);
}

bool Input::keyReleased(Key k) const { return std::find(mReleased.begin(), mReleased.end(), k) != mReleased.end(); }

// Must run while the node's components are alive, since it reads mFocus->node(). The receiver gets
// no onFocusChanged(); only the platform hook hears that text entry ended.
void Input::forget(Node* n)
{
    if (mPressed == n)
        mPressed = nullptr;
    if (mFocus && &mFocus->node() == n) {
        mFocus = nullptr;
        if (textEntryHook)
            textEntryHook(false);
    }
}

Node* Input::hitIn(Node& n, Vec2 p, bool clipped) const
{
    if (!n.activeSelf() || n.isDestroyed() || clipped)
        return nullptr;
    Vec2 local = n.toLocal(p);
    bool inside = n.localRect().contains(local);
    // A point outside a clipping node still tests that node itself, but rules out its whole
    // subtree.
    bool clipHere = n.clipChildren() && !inside;
    std::vector<Node*> kids;
    sortedChildren(n, kids);
    // Children are drawn in sorted order, so the reverse walk meets the top-most first, and a hit
    // in any child beats the node itself.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (Node* h = hitIn(**it, p, clipHere))
            return h;
    if (n.worldAlpha() <= 0.001f)
        return nullptr;
    if (auto t = n.get<PointerTarget>(); t && t->isActiveAndEnabled() && t->hitTest(local)) {
        if (auto s = n.get<Sprite>(); s && s->alphaHitThreshold() > 0 && alphaSampler) {
            Rect r = n.localRect();
            Vec2 uv{(local.x - r.x) / r.w, (local.y - r.y) / r.h};
            // A press on a see-through part of the image misses this node, so the search goes on
            // to what lies beneath.
            if (alphaSampler(*s, uv) < s->alphaHitThreshold())
                return nullptr;
        }
        return &n;
    }
    // A graphic that takes raycasts is a hit even without a PointerTarget; handle() then starts no
    // press, which is how a panel blocks what is behind it.
    if (inside) {
        for (auto& c : n.components()) {
            auto g = dynamic_cast<Graphic*>(c.get());
            if (g && g->raycastTarget() && g->enabled())
                return &n;
        }
    }
    return nullptr;
}

Node* Input::hit(Vec2 p) const { return hitIn(mWorld, p, false); }

void Input::dispatch()
{
    // Cleared here rather than after the loop, so releases stay readable until the next
    // dispatch().
    mReleased.clear();
    mBackReleased = false;
    while (!mQueue.empty()) {
        // Taken out of the queue before handling, so a handler may queue more events; the loop
        // handles those in this same call.
        Raw r = mQueue.front();
        mQueue.pop_front();
        handle(r);
    }
}

void Input::handle(const Raw& r)
{
    switch (r.kind) {
    case Raw::Down: {
        Node* h = hit(r.p);
        mPressed = nullptr;
        if (!h)
            return;
        auto t = h->get<PointerTarget>();
        if (!t || !t->interactable())
            return;
        mPressed = h;
        mPressedInside = true;
        t->onPointerEnter();
        t->onPointerDown();
        return;
    }
    case Raw::Move: {
        if (!mPressed)
            return;
        auto t = mPressed->get<PointerTarget>();
        if (!t)
            return;
        bool inside = t->hitTest(mPressed->toLocal(r.p));
        // Enter and exit are sent only when the pointer crosses the edge of the pressed target.
        if (inside != mPressedInside) {
            mPressedInside = inside;
            inside ? t->onPointerEnter() : t->onPointerExit();
        }
        return;
    }
    case Raw::Up: {
        if (!mPressed)
            return;
        Node* n = mPressed;
        // The press is over before any callback runs. onPointerUp() carries no position, so a
        // missed crossing is reported first and the target can tell from its last enter or exit
        // whether the release was inside.
        mPressed = nullptr;
        auto t = n->get<PointerTarget>();
        if (!t)
            return;
        bool inside = t->hitTest(n->toLocal(r.p));
        if (inside != mPressedInside)
            inside ? t->onPointerEnter() : t->onPointerExit();
        t->onPointerUp();
        if (inside)
            t->onPointerExit(); // the finger leaves the screen
        return;
    }
    case Raw::KeyDown:
        if (mFocus && mFocus->isActiveAndEnabled()) {
            switch (r.key) {
            case Key::Backspace:
            case Key::Delete:
            case Key::Left:
            case Key::Right:
            case Key::Home:
            case Key::End:
            case Key::Enter: mFocus->onEditKey(r.key); break;
            default: break;
            }
        }
        return;
    case Raw::Text:
        if (mFocus && mFocus->isActiveAndEnabled())
            mFocus->onTextInput(r.text);
        return;
    case Raw::KeyUp:
        mReleased.push_back(r.key);
        if (r.key == Key::Back)
            mBackReleased = true;
        return;
    }
}

} // namespace mindi
