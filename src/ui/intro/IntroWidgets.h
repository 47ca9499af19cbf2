// Pieces of the intro scene's look beyond the interface kit: a toggle (a tappable choice with
// an "On" and an "Off" look), the level slider, a sideways-scrolling row moved by its arrow
// buttons and by code, and builders for localised labels, captioned and icon buttons and the
// flag buttons of the language choices.
#pragma once

#include "config/LKeys.h"
#include "config/UIEnums.h"
#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Input.h"
#include "engine/Tween.h"

#include <string>

namespace mindi {

class UIButton;
class UIController;
class UIWindow;

// A choice that keeps its state: a tap flips it and reports the new state. The child nodes
// "On" and "Off" show the two looks.
class IntroToggle : public PointerTarget {
public:
    Node* onLook = nullptr;
    Node* offLook = nullptr;
    Event<bool> onValueChanged;

    bool isOn() const { return mOn; }
    void setIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

protected:
    void awake() override;
    void onPointerDown() override;
    void onPointerEnter() override { mInside = true; }
    void onPointerExit() override { mInside = false; }
    void onPointerUp() override;

private:
    void show();
    bool mOn = false;
    bool mInside = false;
};

// Progress within the level, 0 to 1: the node's own shape is the track, its child "Fill"
// grows from the left.
class LevelSlider : public Component {
public:
    Node* fill = nullptr;

    float value() const { return mValue; }
    void setValue(float v);

protected:
    void awake() override;

private:
    float mValue = 0;
};

// A clipped viewport over a wider row; position 0 shows the row's start, 1 its end.
class ScrollRow : public Component {
public:
    Node* content = nullptr; // child of the viewport
    float contentWidth = 0;
    UIButton* leftButton = nullptr;
    UIButton* rightButton = nullptr;

    float horizontalNormalizedPosition() const { return mPosition; }
    void setHorizontalNormalizedPosition(float position);
    // Slides to `position` over `seconds`.
    void slideTo(float position, double seconds, Ease ease);
    // One viewport width further or back, animated.
    void page(int direction);
    void bindButtons();
    float maxOffset() const;

private:
    void refreshButtons();
    float mPosition = 0;
};

namespace intro {

// A label that shows a message key in the current language and follows changes of it.
Label& localizedLabel(Node& parent, std::string name, LKeys key, Vec2 pos, Vec2 size, float fontSize, Color color,
                      bool bold = false, HAlign align = HAlign::Center);
// A button of the house styles whose caption follows the language.
UIButton& localizedButton(Node& parent, std::string name, LKeys key, const std::string& style, Vec2 pos, float width);
// The same, smaller and in a smaller type, for list rows and notices.
UIButton& compactButton(Node& parent, std::string name, LKeys key, const std::string& style, Vec2 pos, Vec2 size);
// A round felt button showing an icon.
UIButton& iconButton(Node& parent, std::string name, const std::string& icon, Vec2 pos, float diameter);
// A flag with the language's own name under it; the caption is the child "Label".
UIButton& languageButton(Node& parent, LanguageCode code, Vec2 pos, Vec2 size);
// The language's name in that language ("Français").
const char* nativeLanguageName(LanguageCode code);
// A window of the controller: a dimmed backdrop that takes every tap, built closed.
Node& windowNode(Node& canvas, const char* name, UIWindows id, UIController& c);
// The felt band across the top of a card, with its gold rule and a localised title.
void titleBand(Node& card, Vec2 size, LKeys title);
// The close mark in the title band's corner: closes the window without a result.
void closeMark(Node& card, Vec2 size, UIWindow* window);
// A window's card in the house look, centred, with its title band.
Node& windowCard(Node& window, Vec2 size, LKeys title);
// The same with the close mark, for a window node that holds its UIWindow.
Node& closableCard(Node& window, Vec2 size, LKeys title);
// The guest windows' scrolling row of avatars on `card`, with its two scroll buttons; the
// avatars go into the row's `content`.
ScrollRow& avatarRow(Node& card);

} // namespace intro
} // namespace mindi
