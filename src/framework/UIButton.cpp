/*
 * Skins a button from its style entry and animates its presses. The style path runs from
 * UpdateGraphic(), which sets pivot and height, through layoutSkin() for geometry to applyState()
 * for colour and opacity. A press runs two tweens side by side, one on the node's scale and one on
 * the background colour, and the colour one ends in UpdateGraphic(), so the style has the last
 * word. The click is a scheduler timer of its own, armed on release, and does not depend on either
 * tween.
 */
#include "framework/UIButton.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/ExtensionUtils.h"
#include "framework/Theme.h"
#include "services/SoundManager.h"

#include <vector>

namespace mindi {

void UIButton::awake()
{
    defaultScale = node().scale();
    // A node that is already flattened when it awakes would otherwise make zero height the scale
    // that each press returns to.
    if (defaultScale.y == 0)
        defaultScale.y = 1;
    if (!buttonSprite)
        buttonSprite = node().get<Graphic>();
    if (buttonSprite)
        mTint = buttonSprite->color();
    defaultColor = mTint;
    // A shaped background takes its graded look from the tint from the start, so the first
    // press does not change how an unstyled button looks.
    if (dynamic_cast<Shape*>(buttonSprite))
        setBackgroundColor(mTint);
    if (!layoutElement)
        layoutElement = node().get<LayoutElement>();
    UpdateUI();
}

void UIButton::UpdateUI()
{
    if (styleEditingEnabled())
        UpdateGraphic();
}

void UIButton::onEnable()
{
    // Pops in vertically; the delay lets the panel that holds it start its own entry first.
    stopPopIn();
    Node& n = node();
    n.setScale({1, 0});
    double growTime = ExtensionUtils::randomRange(0.2f, 0.4f);
    // Until this timer fires the node has zero height, so hitTest() refuses taps. The id is
    // cleared first because a fired timer has nothing left to cancel.
    mPopInTimer = context().scheduler().after(this, 0.1, [this, growTime] {
        mPopInTimer = 0;
        mPopIn = context().tweens().scale(node(), {1, 1}, growTime).ease(Ease::OutCirc);
    });
}

void UIButton::onDisable()
{
    // A pending click still runs, like any delayed call of the button.
    stopPopIn();
}

// Stops the pop-in at either stage, the waiting timer or the running tween. The scale stays where
// it was, so callers set the one they need.
void UIButton::stopPopIn()
{
    if (mPopInTimer) {
        context().scheduler().cancel(mPopInTimer);
        mPopInTimer = 0;
    }
    mPopIn.kill();
    mPopIn = {};
}

bool UIButton::hitTest(Vec2 localPoint) const
{
    // Flattened (popping in): the inverse transform is degenerate and would take every tap.
    if (node().scale().x == 0 || node().scale().y == 0)
        return false;
    return PointerTarget::hitTest(localPoint);
}

// Records the tint even without a graphic, since the press tween reads its start colour from
// mTint. A graphic that is no Shape is tinted flat; a lone Shape gets gradient and border itself;
// with a "Face" child the base becomes the lip and the face takes the gradient.
void UIButton::setBackgroundColor(Color c)
{
    mTint = c;
    if (!buttonSprite)
        return;
    auto* base = dynamic_cast<Shape*>(buttonSprite);
    if (!base) {
        buttonSprite->setColor(c);
        return;
    }
    Node* face = node().child("Face");
    auto* faceShape = face ? face->get<Shape>() : nullptr;
    if (!faceShape) {
        base->setGradient(theme::shade(c, 0.15f), theme::shade(c, -0.12f));
        base->setBorder(theme::shade(c, 0.45f), 2);
        return;
    }
    base->setFill(theme::shade(c, -0.45f));
    faceShape->setGradient(theme::shade(c, 0.18f), theme::shade(c, -0.10f));
    faceShape->setBorder(theme::shade(c, 0.5f), 2);
}

void UIButton::layoutSkin(const ButtonStyleEntry* entry)
{
    Node& n = node();
    Rect r = n.localRect();
    float radius = entry ? entry->radius : theme::BUTTON_RADIUS;
    if (auto* base = dynamic_cast<Shape*>(buttonSprite))
        base->setRadius(radius);
    Node* face = n.child("Face");
    float faceHeight = r.h;
    if (face) {
        // The face keeps the top edge of the rectangle and leaves BUTTON_EDGE of the base showing
        // below. With a height of 100 and an edge of 10 it is 90 high and centred 45 below the
        // top; the label is centred on the face, not on the whole button.
        faceHeight = std::max(0.0f, r.h - theme::BUTTON_EDGE);
        face->setPivot({0.5f, 0.5f});
        face->setSize({r.w, faceHeight});
        face->setPosition({r.x + r.w / 2, r.y + faceHeight / 2});
        if (auto s = face->get<Shape>())
            s->setRadius(radius);
    }
    if (Node* label = n.child("Label")) {
        label->setPivot({0.5f, 0.5f});
        label->setPosition({r.x + r.w / 2, r.y + faceHeight / 2});
    }
}

void UIButton::UpdateGraphic()
{
    const ButtonStyleEntry* entry = style ? style->currentStyle() : nullptr;
    if (!entry)
        return;
    Node& n = node();
    n.setPivot({0.5f, entry->verticalPivot});
    buttonPressedColor = entry->pressedColor;
    defaultColor = mTint;
    // Only the height comes from the style; the width set in the scene stays.
    n.setSize({n.size().x, static_cast<float>(entry->buttonHeight)});
    if (auto s = dynamic_cast<Sprite*>(buttonSprite); s && !entry->sprite.empty())
        s->setImage(entry->sprite);
    // Needs the pivot and size set above, because it works from the node's local rectangle.
    layoutSkin(entry);
    applyState(entry);
    if (layoutElement) {
        layoutElement->minWidth = n.size().x;
        layoutElement->minHeight = static_cast<float>(entry->buttonHeight);
    }
}

void UIButton::applyState(const ButtonStyleEntry* entry)
{
    bool enabled = _state == ButtonState::Enabled;
    float alpha = enabled ? 1.0f : 0.5f;
    if (entry)
        setBackgroundColor(enabled ? entry->normalColor : entry->disabledColor);
    if (Label* text = node().getInChildren<Label>()) {
        // Without a style entry the label keeps its own colour and only its opacity changes.
        Color c = entry ? entry->labelColor : text->color();
        text->setColor(c.withAlpha(alpha));
    }
    // The first image below the background: an icon, unless it is tagged to stay opaque.
    std::vector<Sprite*> images;
    node().getAllInChildren<Sprite>(images);
    for (Sprite* img : images) {
        if (img == buttonSprite)
            continue;
        if (img->node().tag() != Game::NONBUTTONCHILDTAG)
            ExtensionUtils::SetTransparency(img, alpha);
        // Only the first image other than the background counts, even if its tag kept it opaque;
        // later ones are left alone.
        break;
    }
}

void UIButton::ChangeButtonState(ButtonState s)
{
    _state = s;
    applyState(style ? style->currentStyle() : nullptr);
}

// Runs the handlers at once, with no look at the button's state or at a pending click.
void UIButton::TriggerClick()
{
    onButtonPress.raise();
    onButtonPressAction.raise();
}

// False inside the click handlers already, since the timer id is cleared before they run.
bool UIButton::clickPending() const { return mClickTimer != 0 && context().scheduler().isPending(mClickTimer); }

void UIButton::OnPointerDown()
{
    if (_state == ButtonState::Disabled)
        return;
    stopPopIn();
    auto& tweens = context().tweens();
    Node& n = node();
    mPressScale.kill();
    // A press during an earlier press animation starts again from full size instead of from a
    // half-shrunk one.
    n.setScale(defaultScale);
    mPressScale = tweens.scale(n, SCALETO, duration).ease(Ease::InCirc).onComplete([this] {
        mPressScale = context().tweens().scale(node(), defaultScale, duration).ease(Ease::InCirc);
    });

    // The way back is a second tween that no member refers to, so both are cancelled through their
    // shared key.
    tweens.cancelTarget(colorKey());
    auto getter = [this] { return mTint; };
    auto setter = [this](Color c) {
        tweenColor = c;
        setBackgroundColor(c);
    };
    tweens.color(colorKey(), getter, buttonPressedColor, duration, setter).onComplete([this, getter, setter] {
        context().tweens().color(colorKey(), getter, defaultColor, duration, setter).onComplete([this] {
            UpdateGraphic();
        });
    });

    const ButtonStyleEntry* entry = style ? style->currentStyle() : nullptr;
    if (entry)
        if (SoundManager* sound = SoundManager::instance())
            sound->PlayOneShot(entry->buttonTapAudioClip, 1.0f);
}

void UIButton::OnPointerUp()
{
    if (!pointerInsideTheButton || _state != ButtonState::Enabled)
        return;
    auto& scheduler = context().scheduler();
    // Each release restarts the wait: with a duration of 0.2, releases at 0 and 0.1 s give one
    // click at 0.3 s.
    scheduler.cancel(mClickTimer);
    mClickTimer = scheduler.after(this, duration, [this] {
        mClickTimer = 0;
        TriggerClick();
    });
}

} // namespace mindi
