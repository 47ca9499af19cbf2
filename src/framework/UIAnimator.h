// A tween set up on the node itself: each switched-on channel (position, scale, z rotation,
// colour) plays from its "from" to its "to" value with its own ease, loop, time and delay
// while the node is enabled; on disable the node goes back to the "from" values.
#pragma once

#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Tween.h"

namespace mindi {

enum class AnimatorLoop { Once, Loop, PingPong };

class UIAnimator : public Component {
public:
    enum class ComponentType { Image = 0, TextMeshUI = 1, Text = 2 };

    bool translate = false;
    Vec2 translateFrom{0, 0};
    Vec2 translateTo{0, 0};
    // Move to where the node stands when enabled instead of translateTo.
    bool translateToCurrentPostion = false;
    Ease translateTweenType = Ease::Linear;
    AnimatorLoop translateLoopType = AnimatorLoop::Once;
    float translateTime = 1;
    float translateDelay = 0;

    bool scale = false;
    Vec2 scaleFrom{1, 1};
    Vec2 scaleTo{1, 1};
    Ease scaleTweenType = Ease::Linear;
    AnimatorLoop scaleLoopType = AnimatorLoop::Once;
    float scaleTime = 1;
    float scaleDelay = 0;

    bool rotate = false;
    float rotateZFrom = 0;
    float rotateZTo = 0;
    Ease rotateTweenType = Ease::Linear;
    AnimatorLoop rotateLoopType = AnimatorLoop::Once;
    float rotateTime = 1;
    float rotateDelay = 0;

    bool color = false;
    // Image: the node's sprite or shape; Text and TextMeshUI: its label.
    ComponentType componentType = ComponentType::Image;
    Color colorFrom = Color::white();
    Color colorTo = Color::white();
    Ease colorTweenType = Ease::Linear;
    AnimatorLoop colorLoopType = AnimatorLoop::Once;
    float colorTweenTime = 1;
    float colorTweenDelay = 0;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void setColor(Color c);
    OwnerKey key() const { return static_cast<const Component*>(this); }
};

} // namespace mindi
