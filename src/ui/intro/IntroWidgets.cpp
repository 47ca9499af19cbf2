/*
 * Supplies the intro scene's interactive components and the builders that assemble them from plain
 * nodes. The toggle, slider and scroll row each hold one value and redraw their child nodes
 * whenever it changes, so callers go through the setters instead of moving the children. Builders
 * create nodes under a given parent and return references to them; the larger ones stack the
 * smaller, as closableCard adds a close mark to windowCard's result. A scroll row needs its
 * content, buttons and content width filled in before its position means anything.
 */
#include "ui/intro/IntroWidgets.h"

#include "engine/AppContext.h"
#include "framework/Theme.h"
#include "framework/UIButton.h"
#include "framework/UIController.h"
#include "framework/UILocalizedText.h"
#include "framework/UIWindow.h"
#include "framework/Widgets.h"

#include <algorithm>
#include <cmath>

namespace mindi {

using namespace theme;

// --- toggle ---------------------------------------------------------------

void IntroToggle::awake()
{
    // Looks assigned before awake are kept; the child lookup only fills the ones still null.
    if (!onLook)
        onLook = node().child("On");
    if (!offLook)
        offLook = node().child("Off");
    show();
}

// State and look change before the event goes out, so a listener that reads isOn() sees the new
// value. The event is raised even when the value stays the same.
void IntroToggle::setIsOn(bool on)
{
    mOn = on;
    show();
    onValueChanged.raise(on);
}

// For bringing the toggle in line with a stored setting without running the listeners, which might
// store it again.
void IntroToggle::SetIsOnWithoutNotify(bool on)
{
    mOn = on;
    show();
}

void IntroToggle::show()
{
    if (onLook)
        onLook->setActive(mOn);
    if (offLook)
        offLook->setActive(!mOn);
}

void IntroToggle::onPointerDown()
{
    if (!interactable())
        return;
    auto& tweens = context().tweens();
    Node& n = node();
    // Cancelling the running tween and restoring full size first makes quick repeated taps each
    // start from scale 1 rather than from a half-finished shrink.
    tweens.cancelTarget(&n);
    n.setScale({1, 1});
    tweens.scale(n, {0.94f, 0.94f}, 0.08).ease(Ease::OutQuad).onComplete([&n, &tweens] {
        tweens.scale(n, {1, 1}, 0.12).ease(Ease::OutBack);
    });
}

void IntroToggle::onPointerUp()
{
    // The flip happens on release and only with the pointer still inside, so dragging off the
    // toggle before letting go abandons the tap.
    if (mInside && interactable())
        setIsOn(!mOn);
}

// --- level slider ---------------------------------------------------------

void LevelSlider::awake()
{
    if (!fill)
        fill = node().child("Fill");
    setValue(mValue);
}

void LevelSlider::setValue(float v)
{
    mValue = std::clamp(v, 0.0f, 1.0f);
    if (!fill)
        return;
    const Vec2 track = node().size();
    // Never thinner than its rounded ends, so an empty bar still reads as a bar.
    const float width = mValue <= 0 ? 0 : std::max(track.y, track.x * mValue);
    fill->setActive(width > 0);
    fill->setSize({width, track.y});
    // Positions are centres, so the bar is shifted by half its width to stay at the left end. On a
    // 200 by 20 track, 0.05 gives 10, raised to 20, centred at -90; a full bar is 200 wide,
    // centred at 0.
    fill->setPosition({-track.x / 2 + width / 2, 0});
}

// --- scroll row -----------------------------------------------------------

float ScrollRow::maxOffset() const { return std::max(0.0f, contentWidth - node().size().x); }

void ScrollRow::setHorizontalNormalizedPosition(float position)
{
    mPosition = std::clamp(position, 0.0f, 1.0f);
    if (content) {
        const float viewWidth = node().size().x;
        content->setSize({contentWidth, content->size().y});
        // Keeps the row's left edge on the viewport's at 0 and the right edges together at 1. With
        // a view of 830 and content of 1226 the centre moves from 198 to -198. Content narrower
        // than the view has no offset and stays aligned left.
        content->setPosition({contentWidth / 2 - viewWidth / 2 - mPosition * maxOffset(), content->position().y});
    }
    refreshButtons();
}

// The tween is keyed to this row, so a new slide replaces the running one and starts from wherever
// the row is now. Each step goes through the position setter, which also updates the arrow
// buttons.
void ScrollRow::slideTo(float position, double seconds, Ease ease)
{
    auto& tweens = context().tweens();
    tweens.cancelTarget(this);
    tweens
        .value(this, mPosition, std::clamp(position, 0.0f, 1.0f), seconds,
               [this](float p) { setHorizontalNormalizedPosition(p); })
        .ease(ease);
}

void ScrollRow::page(int direction)
{
    const float span = maxOffset();
    // A row that fits its view has nothing to page through, and the step below would divide by
    // zero.
    if (span <= 0)
        return;
    // Moves by 80 percent of the view, expressed as a share of the scrollable distance, so part of
    // the old view stays visible. For a view of 830 and content of 2446 that is 664 / 1616, about
    // 0.41. slideTo clamps the target at either end.
    const float step = node().size().x * 0.8f / span;
    slideTo(mPosition + static_cast<float>(direction) * step, 0.3, Ease::OutCubic);
}

// Call once, after both button pointers are set: a null button is skipped, and a second call would
// add the handlers again and page twice per press.
void ScrollRow::bindButtons()
{
    if (leftButton)
        leftButton->onButtonPressAction.add([this] { page(-1); });
    if (rightButton)
        rightButton->onButtonPressAction.add([this] { page(1); });
    refreshButtons();
}

void ScrollRow::refreshButtons()
{
    using State = UIButton::ButtonState;
    // The small margins at both ends absorb rounding from the slide. Setting contentWidth does not
    // come through here, so the right button catches up at the next position change.
    if (leftButton)
        leftButton->ChangeButtonState(mPosition > 0.001f ? State::Enabled : State::Disabled);
    if (rightButton)
        rightButton->ChangeButtonState(mPosition < 0.999f && maxOffset() > 0 ? State::Enabled : State::Disabled);
}

// --- builders -------------------------------------------------------------

namespace intro {

Label& localizedLabel(Node& parent, std::string name, LKeys key, Vec2 pos, Vec2 size, float fontSize, Color color,
                      bool bold, HAlign align)
{
    Label& l = widgets::label(parent, std::move(name), "", pos, size, fontSize, color, bold, align);
    // Translations differ in length, so the text may shrink to stay within the given size.
    l.setAutoShrink(true);
    l.node().add<UILocalizedText>(key);
    return l;
}

UIButton& localizedButton(Node& parent, std::string name, LKeys key, const std::string& style, Vec2 pos, float width)
{
    UIButton& b = widgets::button(parent, std::move(name), "", style, pos, width);
    if (Node* caption = b.node().child("Label"))
        caption->add<UILocalizedText>(key);
    return b;
}

UIButton& compactButton(Node& parent, std::string name, LKeys key, const std::string& style, Vec2 pos, Vec2 size)
{
    UIButton& b = widgets::button(parent, std::move(name), "", style, pos, size.x, size.y);
    if (Node* caption = b.node().child("Label")) {
        caption->add<UILocalizedText>(key);
        if (Label* text = caption->get<Label>())
            text->setFontSize(24);
    }
    return b;
}

UIButton& iconButton(Node& parent, std::string name, const std::string& icon, Vec2 pos, float diameter)
{
    Node& n = widgets::box(parent, std::move(name), pos, {diameter, diameter});
    widgets::fill(n, FELT_LIGHT, FELT_DARK, diameter / 2, GOLD, 3);
    Node& picture = widgets::box(n, "Icon", {0, 0}, {diameter * 0.56f, diameter * 0.56f});
    picture.add<Sprite>(icon);
    UIButton& b = n.add<UIButton>();
    b.buttonPressedColor = FELT_DEEP;
    return b;
}

const char* nativeLanguageName(LanguageCode code)
{
    switch (code) {
    case LanguageCode::en: return "English";
    case LanguageCode::fr: return "Français";
    case LanguageCode::de: return "Deutsch";
    case LanguageCode::es: return "Español";
    case LanguageCode::it: return "Italiano";
    case LanguageCode::pt: return "Português";
    }
    // Reached only by a value outside the six listed languages.
    return "";
}

UIButton& languageButton(Node& parent, LanguageCode code, Vec2 pos, Vec2 size)
{
    std::string codeName(languageCodeName(code));
    Node& n = widgets::box(parent, "Lang_" + codeName, pos, size);
    widgets::fill(n, CREAM, CREAM_DARK, 16, GOLD_DARK, 2);
    // The ring is 10 larger than the button both ways and starts hidden; showing the choice means
    // activating the child "Selected".
    Node& ring = widgets::box(n, "Selected", {0, 0}, {size.x + 10, size.y + 10});
    ring.setTag("NonButtonChild");
    ring.add<Shape>(ShapeKind::RoundedRect, Color{0, 0, 0, 0}, 20).setBorder(GOLD, 4);
    ring.setActive(false);
    const float flagHeight = size.y * 0.48f;
    // The flag keeps a 3 to 2 shape and starts 10 below the top edge. A button 120 high gets a
    // flag of 86.4 by 57.6 centred at -21.2.
    Node& flag = widgets::box(n, "Flag", {0, -size.y / 2 + 10 + flagHeight / 2}, {flagHeight * 1.5f, flagHeight});
    flag.setTag("NonButtonChild");
    flag.add<Sprite>("svg/ui/flag_" + codeName + ".svg");
    Label& caption = widgets::label(n, "Label", nativeLanguageName(code), {0, size.y / 2 - 22}, {size.x - 12, 30}, 22,
                                    INK, true);
    caption.setAutoShrink(true);
    UIButton& b = n.add<UIButton>();
    b.buttonPressedColor = GOLD_LIGHT;
    return b;
}

Node& windowNode(Node& canvas, const char* name, UIWindows id, UIController& c)
{
    Node& n = widgets::backdrop(canvas, name, Color::rgb(0, 0, 0, 130));
    n.setActive(false);
    auto& window = n.add<UIWindow>(id);
    window.panelEntryPos = {0, -760};
    window.panelExitPos = {0, 760};
    // The controller keeps a bare pointer, so the window node must live as long as the controller
    // may use its list.
    c.windows.push_back(&window);
    return n;
}

void titleBand(Node& card, Vec2 size, LKeys title)
{
    const float top = -size.y / 2;
    const float inner = size.x - 2 * PANEL_BORDER;
    Node& band = widgets::box(card, "TitleBand", {0, top + 40}, {inner, 80});
    widgets::fill(band, FELT_LIGHT, FELT, PANEL_RADIUS - PANEL_BORDER);
    // Covers the lower half of the band with a square-cornered strip, so that only the top corners
    // look rounded. For a card 600 high the band runs from -300 to -220 and the strip from -260 to
    // -220.
    Node& foot = widgets::box(card, "TitleBandFoot", {0, top + 60}, {inner, 40});
    widgets::fill(foot, FELT, FELT, 0);
    Node& rule = widgets::box(card, "TitleRule", {0, top + 80}, {inner, 3});
    widgets::fill(rule, GOLD, GOLD_DARK, 0);
    localizedLabel(card, "Title", title, {0, top + 40}, {size.x - 200, 60}, TITLE_SIZE, GOLD_LIGHT, true);
}

void closeMark(Node& card, Vec2 size, UIWindow* window)
{
    Node& close = widgets::box(card, "CloseButton", {size.x / 2 - 48, -size.y / 2 + 40}, {54, 54});
    widgets::fill(close, CARD_RED, CARD_RED_DARK, 27, shade(CARD_RED, 0.4f), 2);
    Node& cross = widgets::box(close, "Icon", {0, 0}, {28, 28});
    cross.setTag("NonButtonChild");
    cross.add<Sprite>("svg/ui/close.svg");
    close.add<UIButton>().onButtonPressAction.add([window] { window->CloseWindow(false); });
}

Node& windowCard(Node& window, Vec2 size, LKeys title)
{
    Node& card = widgets::panel(window, "Card", {0, 0}, size, CREAM, CREAM_DARK);
    titleBand(card, size, title);
    return card;
}

Node& closableCard(Node& window, Vec2 size, LKeys title)
{
    Node& card = windowCard(window, size, title);
    // The window pointer is captured by the press handler, so the UIWindow has to be on the node
    // before this call.
    closeMark(card, size, window.get<UIWindow>());
    return card;
}

ScrollRow& avatarRow(Node& card)
{
    Node& row = widgets::box(card, "AvatarRow", {0, 88}, {830, 130});
    row.setClipChildren(true);
    Node& content = widgets::box(row, "Content", {0, 0}, {830, 130});
    auto& scroll = row.add<ScrollRow>();
    scroll.content = &content;
    // The buttons hang on the card, outside the clipped row: the row ends at 415 from the centre
    // and the buttons begin at 434. As children of the row they would be cut off.
    scroll.leftButton = &widgets::button(card, "ScrollLeft", "\u25C0", "ButtonStyle_Secondary", {-468, 88}, 68);
    scroll.rightButton = &widgets::button(card, "ScrollRight", "\u25B6", "ButtonStyle_Secondary", {468, 88}, 68);
    scroll.bindButtons();
    return scroll;
}

} // namespace intro
} // namespace mindi
