/*
 * Runs up to four tweens, for position, scale, rotation and colour, whenever the component is
 * enabled. onEnable puts the node at each start value and registers the tweens under one shared
 * key; onDisable cancels that key and restores the start values.
 */
#include "framework/UIAnimator.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"

namespace mindi {

namespace {

// An endless loop is the screen's decoration, not progress anyone waits for.
void applyLoop(TweenRef& t, AnimatorLoop loop)
{
    if (loop == AnimatorLoop::Loop)
        t.loops(-1, LoopType::Restart).ambient();
    else if (loop == AnimatorLoop::PingPong)
        t.loops(-1, LoopType::Yoyo).ambient();
}

} // namespace

void UIAnimator::setColor(Color c)
{
    if (componentType == ComponentType::Image) {
        // A Shape is preferred; the Sprite is tinted only when the node has no Shape.
        if (auto* shape = node().get<Shape>())
            shape->setFill(c);
        else if (auto* sprite = node().get<Sprite>())
            sprite->setColor(c);
    } else if (auto* label = node().get<Label>()) {
        label->setColor(c);
    }
}

void UIAnimator::onEnable()
{
    auto& tweens = context().tweens();
    Node* n = &node();
    if (translate) {
        Vec2 from = translateFrom;
        // Has to be read before the node is moved to its start, or the tween would end where it
        // begins.
        Vec2 to = translateToCurrentPostion ? n->position() : translateTo;
        n->setPosition(from);
        // Runs from 0 to 1 as a progress value that the callback blends between both points. The
        // start position is set beforehand so the node already stands there during the delay.
        auto t = tweens.value(key(), 0, 1, translateTime,
                              [n, from, to](float p) { n->setPosition(lerp(from, to, p)); });
        t.ease(translateTweenType).delay(translateDelay);
        applyLoop(t, translateLoopType);
    }
    if (scale) {
        Vec2 from = scaleFrom, to = scaleTo;
        n->setScale(from);
        auto t = tweens.value(key(), 0, 1, scaleTime, [n, from, to](float p) { n->setScale(lerp(from, to, p)); });
        t.ease(scaleTweenType).delay(scaleDelay);
        applyLoop(t, scaleLoopType);
    }
    if (rotate) {
        n->setRotation(rotateZFrom);
        auto t = tweens.value(key(), rotateZFrom, rotateZTo, rotateTime, [n](float v) { n->setRotation(v); });
        t.ease(rotateTweenType).delay(rotateDelay);
        applyLoop(t, rotateLoopType);
    }
    if (color) {
        Color from = colorFrom, to = colorTo;
        setColor(from);
        auto t = tweens.value(key(), 0, 1, colorTweenTime, [this, from, to](float p) { setColor(lerp(from, to, p)); });
        t.ease(colorTweenType).delay(colorTweenDelay);
        applyLoop(t, colorLoopType);
    }
}

void UIAnimator::onDisable()
{
    // Cancelled before the resets, so no running tween can overwrite them. It also ends the
    // callbacks, which hold plain pointers to the node and this component.
    context().tweens().cancelTarget(key());
    Node& n = node();
    if (translate)
        n.setPosition(translateFrom);
    if (scale)
        n.setScale(scaleFrom);
    if (rotate)
        n.setRotation(rotateZFrom);
    if (color)
        setColor(colorFrom);
}

} // namespace mindi
