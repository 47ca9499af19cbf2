/*
 * Keeps the tree of nodes, in which each parent owns its children and each node its components.
 * Changes to active flags, parents or components travel down as onEnable() and onDisable(), with
 * mEnableNotified keeping the two paired. updateTree() starts and updates components from the top
 * down, and destroy() only marks and queues a node, whose teardown happens in releaseResources().
 * Changes that affect drawing mark the context dirty, while transforms and alpha are worked out
 * afresh from the parent chain on each call.
 */
#include "engine/Node.h"

#include "engine/AppContext.h"

#include <algorithm>
#include <cmath>

namespace mindi {

AppContext& Component::context() const { return mNode->context(); }

void Component::setEnabled(bool on)
{
    if (mEnabled == on)
        return;
    mEnabled = on;
    // On an inactive node only the flag changes; propagateActive() reads it when the node becomes
    // active.
    if (!mNode || !mNode->activeInHierarchy())
        return;
    if (on && !mEnableNotified) {
        mEnableNotified = true;
        onEnable();
    } else if (!on && mEnableNotified) {
        mEnableNotified = false;
        onDisable();
    }
    mNode->markDirty();
}

bool Component::isActiveAndEnabled() const { return mEnabled && mNode && mNode->activeInHierarchy(); }

Node::Node(AppContext* ctx, std::string name) : mContext(ctx), mName(std::move(name)) {}

Node::~Node() { releaseResources(); }

// The destructor calls this too. A second run finds both lists empty, so no component handler is
// called twice.
void Node::releaseResources()
{
    // Input must let go of this node before its components go.
    if (mContext)
        mContext->onNodeGone(this);
    // Children first, so a parent's components outlive their children's.
    mChildren.clear();
    for (auto& c : mComponents) {
        if (c->mEnableNotified) {
            c->mEnableNotified = false;
            c->onDisable();
        }
        c->onDestroy();
        if (mContext) {
            // Done after onDisable() and onDestroy(), so routines or tweens those handlers start
            // for this component are stopped as well, before it is freed.
            mContext->scheduler().stopAll(c.get());
            mContext->tweens().cancelTarget(c.get());
        }
    }
    mComponents.clear();
    if (mContext) {
        mContext->scheduler().stopAll(this);
        mContext->tweens().cancelTarget(this);
    }
}

std::string Node::path() const
{
    if (!mParent)
        return mName;
    std::string p = mParent->path();
    // A nameless root is left out: "" over "a" over "b" gives "a/b".
    return p.empty() ? mName : p + "/" + mName;
}

Node& Node::addChild(std::string name)
{
    auto n = std::make_unique<Node>(mContext, std::move(name));
    n->mParent = this;
    Node& ref = *n;
    mChildren.push_back(std::move(n));
    markDirty();
    return ref;
}

// Destroyed children can still be in the list, so they are passed over and a new node may reuse
// the name at once.
Node* Node::child(std::string_view name) const
{
    for (auto& c : mChildren)
        if (!c->mDestroyed && c->mName == name)
            return c.get();
    return nullptr;
}

// Empty parts are skipped, so "a//b" equals "a/b" and an empty path gives this node. A part that
// is not found makes the result null.
Node* Node::find(std::string_view path) const
{
    const Node* cur = this;
    while (!path.empty() && cur) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty())
            cur = cur->child(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Node*>(cur);
}

// Depth first: a match deep under the first child wins over a direct second child of that name.
// The node itself is not considered.
Node* Node::findDeep(std::string_view name) const
{
    for (auto& c : mChildren) {
        if (c->mDestroyed)
            continue;
        if (c->mName == name)
            return c.get();
        if (auto f = c->findDeep(name))
            return f;
    }
    return nullptr;
}

// Does nothing for a root. The node goes to the end of the new parent's list, and its components
// are told only if the move changes whether it is effectively active.
void Node::setParent(Node& newParent)
{
    if (&newParent == mParent || !mParent)
        return;
    bool wasActive = activeInHierarchy();
    auto& siblings = mParent->mChildren;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& p) { return p.get() == this; });
    // Ownership is taken out before the erase, which would otherwise delete this node.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    mParent = &newParent;
    newParent.mChildren.push_back(std::move(self));
    bool nowActive = activeInHierarchy();
    if (wasActive != nowActive)
        propagateActive(nowActive);
    markDirty();
}

int Node::siblingIndex() const
{
    if (!mParent)
        return 0;
    auto& s = mParent->mChildren;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this)
            return static_cast<int>(i);
    return 0;
}

void Node::setSiblingIndex(int index)
{
    if (!mParent)
        return;
    auto& s = mParent->mChildren;
    int cur = siblingIndex();
    auto self = std::move(s[cur]);
    s.erase(s.begin() + cur);
    // The index counts positions after the node has been taken out. In A, B, C, moving A to 1
    // gives B, A, C; 3 is cut to 2 and gives B, C, A. setAsLastSibling() relies on this cut.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, std::move(self));
    markDirty();
}

void Node::setAsLastSibling()
{
    if (mParent)
        setSiblingIndex(static_cast<int>(mParent->mChildren.size()));
}

bool Node::activeInHierarchy() const
{
    for (const Node* n = this; n; n = n->mParent)
        if (!n->mActive || n->mDestroyed)
            return false;
    return true;
}

void Node::setActive(bool on)
{
    if (mActive == on)
        return;
    // Under an inactive parent nothing changes in effect, so only the flag is stored. It must be
    // set before propagateActive(), which asks activeInHierarchy() again for the children.
    bool parentActive = !mParent || mParent->activeInHierarchy();
    mActive = on;
    if (parentActive)
        propagateActive(on);
    markDirty();
}

void Node::propagateActive(bool nowActive)
{
    // Children keep their own flag; only those whose effective state changes are told.
    for (auto& c : mComponents) {
        if (!c->mEnabled)
            continue;
        if (nowActive && !c->mEnableNotified) {
            c->mEnableNotified = true;
            c->onEnable();
        } else if (!nowActive && c->mEnableNotified) {
            c->mEnableNotified = false;
            c->onDisable();
        }
    }
    // A handler above may have changed the tree; walk by index.
    for (std::size_t i = 0; i < mChildren.size(); ++i) {
        Node* ch = mChildren[i].get();
        // Asked again for each child, because a handler may have switched this node or an ancestor
        // off meanwhile.
        if (ch->mActive && !ch->mDestroyed)
            ch->propagateActive(nowActive && activeInHierarchy());
    }
}

// Frees nothing itself. Components hear onDisable() first; from then on mDestroyed hides the node
// from lookups, updates and hit tests while it is still in the tree.
void Node::destroy()
{
    if (mDestroyed)
        return;
    bool wasActive = activeInHierarchy();
    if (wasActive)
        propagateActive(false);
    mDestroyed = true;
    if (mContext)
        mContext->queueDestroy(this);
    markDirty();
}

void Node::attach(std::unique_ptr<Component> c)
{
    Component* raw = c.get();
    raw->mNode = this;
    mComponents.push_back(std::move(c));
    // mNode is already set, so awake() can reach the node and its context. It runs even on an
    // inactive node, unlike onEnable().
    raw->awake();
    // awake() may have toggled the component and so caused onEnable() already; the flag prevents a
    // second call.
    if (raw->mEnabled && activeInHierarchy() && !raw->mEnableNotified) {
        raw->mEnableNotified = true;
        raw->onEnable();
    }
    markDirty();
}

void Node::updateTree(double dt)
{
    if (!mActive || mDestroyed)
        return;
    // Walked by index with the size read each time, since start() and update() may attach
    // components; those added here are reached in the same pass.
    for (std::size_t i = 0; i < mComponents.size(); ++i) {
        Component* c = mComponents[i].get();
        if (!c->mEnabled || !mActive || mDestroyed)
            continue;
        // start() runs once, just before the first update, so a component on an inactive node
        // waits until the node is active.
        if (!c->mStarted) {
            c->mStarted = true;
            if (mContext)
                mContext->noteStarted();
            c->start();
        }
        c->update(dt);
    }
    for (std::size_t i = 0; i < mChildren.size(); ++i)
        mChildren[i]->updateTree(dt);
}

void Node::markDirty() const
{
    if (mContext)
        mContext->markRenderDirty();
}

void Node::setPosition(Vec2 p)
{
    // An unchanged value returns early, so setting the same value every frame causes no redraw.
    // The setters below do likewise, except setClipChildren().
    if (p == mPosition)
        return;
    mPosition = p;
    markDirty();
}
void Node::setRotation(float d)
{
    if (d == mRotation)
        return;
    mRotation = d;
    markDirty();
}
void Node::setRotationY(float d)
{
    if (d == mRotationY)
        return;
    mRotationY = d;
    markDirty();
}
void Node::setScale(Vec2 s)
{
    if (s == mScale)
        return;
    mScale = s;
    markDirty();
}
void Node::setSize(Vec2 s)
{
    if (s == mSize)
        return;
    mSize = s;
    markDirty();
}
void Node::setPivot(Vec2 p)
{
    if (p == mPivot)
        return;
    mPivot = p;
    markDirty();
}
void Node::setAlpha(float a)
{
    if (a == mAlpha)
        return;
    mAlpha = a;
    markDirty();
}
void Node::setOrder(int o)
{
    if (o == mOrder)
        return;
    mOrder = o;
    markDirty();
}
void Node::setClipChildren(bool on)
{
    mClip = on;
    markDirty();
}

Affine Node::localTransform() const
{
    // A turn about the vertical axis is shown by squeezing the width: 60 degrees halves it, 90
    // leaves it edge-on and 180 mirrors it.
    float flip = std::cos(mRotationY * 3.14159265358979f / 180.0f);
    return Affine::trs(mPosition, mRotation, {mScale.x * flip, mScale.y});
}

Affine Node::worldTransform() const
{
    Affine t = localTransform();
    for (const Node* n = mParent; n; n = n->mParent)
        t = n->localTransform() * t;
    return t;
}

// Alphas multiply up the chain: 0.5 inside 0.5 gives 0.25, and a parent at 0 hides its whole
// subtree.
float Node::worldAlpha() const
{
    float a = 1;
    for (const Node* n = this; n; n = n->mParent)
        a *= n->mAlpha;
    return a;
}

// The pivot is the local origin: size 100 by 40 with pivot (0.5, 0.5) gives x -50, y -20.
Rect Node::localRect() const { return {-mPivot.x * mSize.x, -mPivot.y * mSize.y, mSize.x, mSize.y}; }

Vec2 Node::worldCenter() const
{
    Rect r = localRect();
    return worldTransform().apply({r.x + r.w / 2, r.y + r.h / 2});
}

Vec2 Node::toLocal(Vec2 canvasPoint) const { return worldTransform().inverse().apply(canvasPoint); }

} // namespace mindi
