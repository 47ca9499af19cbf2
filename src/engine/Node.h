// The scene tree: named nodes with a transform, an active flag, a drawing order and
// components. Destruction is deferred to the end of the frame so a callback may destroy the
// node it runs on.
#pragma once

#include "engine/Math.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace mindi {

class AppContext;
class Node;

class Component {
public:
    virtual ~Component() = default;
    Node& node() const { return *mNode; }
    AppContext& context() const;

    bool enabled() const { return mEnabled; }
    void setEnabled(bool on);
    // Active and enabled, on an active node.
    bool isActiveAndEnabled() const;

protected:
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update(double /*dt*/) {}
    virtual void onDestroy() {}

private:
    friend class Node;
    friend class AppContext;
    Node* mNode = nullptr;
    bool mEnabled = true;
    bool mStarted = false;
    bool mEnableNotified = false;
};

class Node {
public:
    Node(AppContext* ctx, std::string name);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    AppContext& context() const { return *mContext; }
    const std::string& name() const { return mName; }
    void setName(std::string n) { mName = std::move(n); }
    const std::string& tag() const { return mTag; }
    void setTag(std::string t) { mTag = std::move(t); }
    std::string path() const;

    // Hierarchy.
    Node* parent() const { return mParent; }
    Node& addChild(std::string name);
    const std::vector<std::unique_ptr<Node>>& children() const { return mChildren; }
    std::size_t childCount() const { return mChildren.size(); }
    Node* childAt(std::size_t i) const { return i < mChildren.size() ? mChildren[i].get() : nullptr; }
    Node* child(std::string_view name) const;
    // "a/b/c" relative to this node.
    Node* find(std::string_view path) const;
    // First descendant with that name, depth first.
    Node* findDeep(std::string_view name) const;
    void setParent(Node& newParent);
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();

    // Active state.
    bool activeSelf() const { return mActive; }
    bool activeInHierarchy() const;
    void setActive(bool on);
    void destroy();
    bool isDestroyed() const { return mDestroyed; }

    // Transform (y grows downwards; the origin is the parent's origin).
    Vec2 position() const { return mPosition; }
    void setPosition(Vec2 p);
    float rotation() const { return mRotation; }
    void setRotation(float degrees);
    // Rotation about the vertical axis (card flips): narrows the node by cos(angle).
    float rotationY() const { return mRotationY; }
    void setRotationY(float degrees);
    Vec2 scale() const { return mScale; }
    void setScale(Vec2 s);
    Vec2 size() const { return mSize; }
    void setSize(Vec2 s);
    Vec2 pivot() const { return mPivot; }
    void setPivot(Vec2 p);
    // Multiplies into every drawable below (a canvas group).
    float alpha() const { return mAlpha; }
    void setAlpha(float a);
    int order() const { return mOrder; }
    void setOrder(int order);
    bool clipChildren() const { return mClip; }
    void setClipChildren(bool on);

    Affine localTransform() const;
    Affine worldTransform() const;
    float worldAlpha() const;
    // Own rectangle in local coordinates, from size and pivot.
    Rect localRect() const;
    Vec2 worldCenter() const;
    // Converts a point from canvas coordinates into this node's local space.
    Vec2 toLocal(Vec2 canvasPoint) const;

    // Components.
    template <typename T, typename... Args>
    T& add(Args&&... args)
    {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <typename T>
    T* get() const
    {
        for (auto& c : mComponents)
            if (auto p = dynamic_cast<T*>(c.get()))
                return p;
        return nullptr;
    }
    template <typename T>
    T* getInChildren() const
    {
        if (auto p = get<T>())
            return p;
        for (auto& ch : mChildren)
            if (auto p = ch->getInChildren<T>())
                return p;
        return nullptr;
    }
    template <typename T>
    void getAllInChildren(std::vector<T*>& out) const
    {
        for (auto& c : mComponents)
            if (auto p = dynamic_cast<T*>(c.get()))
                out.push_back(p);
        for (auto& ch : mChildren)
            ch->getAllInChildren<T>(out);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return mComponents; }

    // Used by the frame loop.
    void updateTree(double dt);
    void markDirty() const;

private:
    friend class AppContext;
    void attach(std::unique_ptr<Component> c);
    void propagateActive(bool nowActive);
    void releaseResources();

    AppContext* mContext;
    std::string mName;
    std::string mTag;
    Node* mParent = nullptr;
    std::vector<std::unique_ptr<Node>> mChildren;
    std::vector<std::unique_ptr<Component>> mComponents;
    bool mActive = true;
    bool mDestroyed = false;
    Vec2 mPosition;
    float mRotation = 0;
    float mRotationY = 0;
    Vec2 mScale{1, 1};
    Vec2 mSize{0, 0};
    Vec2 mPivot{0.5f, 0.5f};
    float mAlpha = 1;
    int mOrder = 0;
    bool mClip = false;
};

} // namespace mindi
