// The game's button: a press shrinks it to 0.9 and back and flashes it to its pressed
// colour, the style's tap sound plays, and the click runs 0.2 s after a release over the
// button (a burst of releases gives a single click). Disabled buttons ignore presses and show
// their label and icon at half opacity. Every enable pops the button in vertically.
//
// Look: the node's own graphic is the background. With an image style it is a Sprite tinted
// by the state colour; with the themed look it is a Shape (the dark lip) under a child "Face"
// (a graded rounded face), and the caption is the child "Label".
#pragma once

#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Input.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "framework/UIFramework.h"
#include "framework/UIStyle.h"

#include <memory>

namespace mindi {

class UIButton : public PointerTarget, public UIFramework {
public:
    enum class ButtonState { Enabled = 0, Disabled = 1 };

    UIButton() = default;
    explicit UIButton(std::shared_ptr<const UIButtonStyle> buttonStyle) : style(std::move(buttonStyle)) {}

    std::shared_ptr<const UIButtonStyle> style;
    // Handlers bound by scene data, then handlers bound by code; both run on a click.
    Event<> onButtonPress;
    Event<> onButtonPressAction;

    static constexpr Vec2 SCALETO{0.9f, 0.9f};
    Vec2 defaultScale{1, 1};
    float duration = 0.2f;
    Graphic* buttonSprite = nullptr;
    Color defaultColor = Color::white();
    Color buttonPressedColor = Color::white();
    Color tweenColor = Color::white();
    bool pointerInsideTheButton = false;
    LayoutElement* layoutElement = nullptr;

    ButtonState state() const { return _state; }
    void ChangeButtonState(ButtonState s);
    void TriggerClick();
    // Applies the current skin's entry of the style; nothing without one.
    void UpdateGraphic();
    void UpdateUI() override;

    void OnPointerDown();
    void OnPointerUp();
    void OnPointerEnter() { pointerInsideTheButton = true; }
    void OnPointerExit() { pointerInsideTheButton = false; }

    // The background's colour, as the press animation sees it.
    Color backgroundColor() const { return mTint; }
    void setBackgroundColor(Color c);

    bool clickPending() const;
    bool hitTest(Vec2 localPoint) const override;

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void start() override { UpdateGraphic(); }

    void onPointerDown() override { OnPointerDown(); }
    void onPointerUp() override { OnPointerUp(); }
    void onPointerEnter() override { OnPointerEnter(); }
    void onPointerExit() override { OnPointerExit(); }

private:
    void applyState(const ButtonStyleEntry* entry);
    void layoutSkin(const ButtonStyleEntry* entry);
    void stopPopIn();
    // The colour tweens belong to the component, so they die with it.
    OwnerKey colorKey() const { return static_cast<const Component*>(this); }

    ButtonState _state = ButtonState::Enabled;
    Color mTint = Color::white();
    TimerId mClickTimer = 0;
    TweenRef mPopIn;
    TweenRef mPressScale;
    TimerId mPopInTimer = 0;
};

// An invisible touch area: takes every hit in its rectangle and draws nothing.
class UITransparentButton final : public Graphic {
public:
    UITransparentButton() { mRaycastTarget = true; }
};

} // namespace mindi
