/*
 * Runs a scene's modal overlay and, at the end, builds the node tree it works on. Awake resolves
 * the parts by path and wires the buttons. Opening a dialog or loading screen first goes through
 * ForceHideDialog, which resets flags, fades and the auto-close timer, and then starts a fade-in
 * that activates the layer. Yes and No normally start a fade-out whose completion hides the dialog
 * and calls the stored callback. The toast has its own timer and hiding flag, so that reset leaves
 * it alone.
 */
#include "framework/Dialog.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "framework/ExtensionUtils.h"
#include "framework/KeyframePlayer.h"
#include "framework/Theme.h"
#include "framework/UIButton.h"
#include "framework/Widgets.h"
#include "services/SoundManager.h"

namespace mindi {

namespace {

// The null checks in these helpers let a layout leave out a part: a field that awake() could not
// resolve stays null and the call does nothing.
void setActive(Node* n, bool on)
{
    if (n)
        n->setActive(on);
}

void setActive(UIButton* b, bool on)
{
    if (b)
        b->node().setActive(on);
}

void setText(Label* l, const std::string& text)
{
    if (l)
        l->setText(text);
}

// A direct child named "Label" wins. The wider search through the children runs just when no child
// has that name.
Label* captionOf(UIButton* b)
{
    if (!b)
        return nullptr;
    Node* n = b->node().child("Label");
    return n ? n->get<Label>() : b->node().getInChildren<Label>();
}

// The node is captured as a raw pointer and used without a check, so callers test it for null
// first and it has to outlive the tween.
std::function<void(float)> alphaSetter(Node* n)
{
    return [n](float a) { n->setAlpha(a); };
}

Keyframe key(double t, float v, Ease e = Ease::Linear)
{
    Keyframe k;
    k.time = t;
    k.value = v;
    k.ease = e;
    return k;
}

// The panel drops in from above and lifts away; the wheel turns once every 1.2 s.
ClipRef overlayClip()
{
    // Built on the first call and shared afterwards; the clip is const, so the card and the wheel
    // can hold the same one and pick their sequence by name.
    static const ClipRef clip = [] {
        KeyframeClip c;
        c.name = "DialogOverlay";
        KeySequence entry;
        entry.name = Dialog::PANEL_ENTRY;
        entry.tracks.push_back({"", KeyProperty::X, {key(0, 0)}});
        // The entry's 0.5 s equals TWEENSPEED, so the drop and the fade-in cover the same time.
        // Changing one without the other lets them drift apart.
        entry.tracks.push_back({"", KeyProperty::Y, {key(0, -1000), key(0.5, 0, Ease::OutBack)}});
        entry.tracks.push_back({"", KeyProperty::Scale, {key(0, 0.94f), key(0.5, 1, Ease::OutCirc)}});
        KeySequence exit;
        exit.name = Dialog::PANEL_EXIT;
        exit.tracks.push_back({"", KeyProperty::Y, {key(0, 0), key(0.5, -140, Ease::InCirc)}});
        exit.tracks.push_back({"", KeyProperty::Scale, {key(0, 1), key(0.5, 0.92f, Ease::InCirc)}});
        KeySequence wheel;
        wheel.name = Dialog::WHEEL_SPIN;
        wheel.loop = true;
        // Linear from 0 to 360 in 1.2 s is 300 degrees per second. The end angle looks the same as
        // the start, so the loop shows no jump.
        wheel.tracks.push_back({"", KeyProperty::Rotation, {key(0, 0), key(1.2, 360)}});
        c.sequences = {entry, exit, wheel};
        return std::make_shared<const KeyframeClip>(std::move(c));
    }();
    return clip;
}

} // namespace

// Resolves the parts that are still null, so a reference assigned beforehand is kept. The order
// matters: captions are found through the buttons, the fade groups default to the screens, and the
// wheel's player comes from the wheel node. bindButtons() comes last because it skips buttons that
// are null.
void Dialog::awake()
{
    Node& o = node();
    auto labelAt = [&o](const char* path) -> Label* {
        Node* n = o.find(path);
        return n ? n->get<Label>() : nullptr;
    };
    auto buttonAt = [&o](const char* path) -> UIButton* {
        Node* n = o.find(path);
        return n ? n->get<UIButton>() : nullptr;
    };
    if (!dialogPanel)
        dialogPanel = o.find("DialogPanel");
    if (!loadingScreen)
        loadingScreen = o.find("LoadingScreen");
    if (!toastScreen)
        toastScreen = o.find("ToastScreen");
    if (!title)
        title = labelAt("DialogPanel/Box/Title");
    if (!body)
        body = labelAt("DialogPanel/Box/Body");
    if (!okButton)
        okButton = buttonAt("DialogPanel/Box/OkButton");
    if (!yesButton)
        yesButton = buttonAt("DialogPanel/Box/YesButton");
    if (!noButton)
        noButton = buttonAt("DialogPanel/Box/NoButton");
    if (!okButtonText)
        okButtonText = captionOf(okButton);
    if (!yesButtonText)
        yesButtonText = captionOf(yesButton);
    if (!noButtonText)
        noButtonText = captionOf(noButton);
    if (!cancelButton)
        cancelButton = o.find("DialogPanel/Box/CancelButton");
    if (!loadingText)
        loadingText = labelAt("LoadingScreen/LoadingText");
    if (!toastText)
        toastText = labelAt("ToastScreen/Toast/ToastText");
    if (!loadingWheel)
        loadingWheel = o.find("LoadingScreen/Wheel");
    if (!cancelLoadingButton)
        cancelLoadingButton = buttonAt("LoadingScreen/CancelLoadingButton");
    // By default the node that fades is the one that is switched on and off.
    if (!loadingScreenCanvasGroup)
        loadingScreenCanvasGroup = loadingScreen;
    if (!dialogScreenCanvasGroup)
        dialogScreenCanvasGroup = dialogPanel;
    if (!toastScreenCanvasGroup)
        toastScreenCanvasGroup = toastScreen;
    if (!dialogPanelAnimator)
        if (Node* b = o.find("DialogPanel/Box"))
            dialogPanelAnimator = b->get<KeyframePlayer>();
    if (!loadingWheelAnimator && loadingWheel)
        loadingWheelAnimator = loadingWheel->get<KeyframePlayer>();
    bindButtons();
}

void Dialog::bindButtons()
{
    // Bound once for the overlay's life: the buttons are its children and never outlive it.
    // A click that lands while the overlay is hidden is ignored, as if unbound.
    auto bind = [this](UIButton* b, std::function<void()> fn) {
        if (b)
            b->onButtonPressAction.add([this, fn = std::move(fn)] {
                if (isActiveAndEnabled())
                    fn();
            });
    };
    // OK and Yes share one handler, so a one-button dialog also answers (true, false).
    bind(okButton, [this] { OnButtonYes(); });
    bind(yesButton, [this] { OnButtonYes(); });
    bind(noButton, [this] { OnButtonNo(); });
    // Goes through HandleBack(), so the on-screen control obeys the same conditions as the back
    // key.
    bind(cancelLoadingButton, [this] { HandleBack(); });
    // cancelButton is held as a plain node, so its button component is looked up here. The press
    // counts just while a dialog is flagged as showing.
    bind(cancelButton ? cancelButton->get<UIButton>() : nullptr, [this] {
        if (showingDialog)
            CloseDialogWithCancelCallback(false);
    });
}

// Back affects the loading screen and not a dialog, because HandleBack() returns unless a
// cancellable loading screen is up. A release during a full-screen ad is ignored.
void Dialog::update(double)
{
    if (context().input().backReleased() && !Game::state().fullScreenAdShowing)
        HandleBack();
}

void Dialog::playSlide()
{
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(AudioClips::Slide, 1.0f);
}

// The common reset, run before a dialog or loading screen opens and when a result is delivered. It
// leaves `callback` in place, which deliver() relies on when it reads it afterwards. The close
// mark is not touched either; both Show overloads set it themselves.
void Dialog::ForceHideDialog()
{
    showingDialog = false;
    showingLoading = false;
    mResultPending = false;
    auto& tweens = context().tweens();
    // A fade still running would otherwise finish on whatever opens next.
    if (dialogScreenCanvasGroup)
        tweens.cancelTarget(dialogScreenCanvasGroup);
    if (loadingScreenCanvasGroup)
        tweens.cancelTarget(loadingScreenCanvasGroup);
    // Without this, a dialog opened 1 s into another's 2 s auto-close would be faded out after
    // just 1 s.
    if (mAutoCloseTimer) {
        context().scheduler().cancel(mAutoCloseTimer);
        mAutoCloseTimer = 0;
    }
    setActive(dialogPanel, false);
    setActive(okButton, false);
    setActive(yesButton, false);
    setActive(noButton, false);
    setActive(loadingScreen, false);
}

void Dialog::openDialogLayer()
{
    if (!dialogScreenCanvasGroup)
        return;
    Node* group = dialogScreenCanvasGroup;
    auto& tweens = context().tweens();
    tweens.cancelTarget(group);
    // Transparent before the layer is activated, so it does not appear at full opacity ahead of
    // the fade.
    group->setAlpha(0);
    tweens.value(group, 0, 1, TWEENSPEED, alphaSetter(group)).ease(Ease::OutCirc).onStart([this] {
        // Moves the card to the entry's first keyframe, y = -1000, before the layer becomes
        // active; otherwise it could show at its resting place before dropping in.
        if (dialogPanelAnimator)
            dialogPanelAnimator->node().setPosition({0, -1000});
        setActive(dialogPanel, true);
        if (dialogPanelAnimator)
            dialogPanelAnimator->play(PANEL_ENTRY);
    });
}

// Fades from 1 to 0 over TWEENSPEED while the card lifts away, then runs `done`. With no group to
// fade, `done` runs before this returns, so a result still gets through; callers must have their
// state set by then.
void Dialog::fadeOutDialogLayer(std::function<void()> done)
{
    if (!dialogScreenCanvasGroup) {
        if (done)
            done();
        return;
    }
    Node* group = dialogScreenCanvasGroup;
    auto& tweens = context().tweens();
    tweens.cancelTarget(group);
    tweens.value(group, 1, 0, TWEENSPEED, alphaSetter(group)).onComplete(std::move(done));
    if (dialogPanelAnimator)
        dialogPanelAnimator->play(PANEL_EXIT);
}

void Dialog::Show(const std::string& titleText, const std::string& bodyText, const std::string& ok, bool autoClose,
                  double closeDelay)
{
    // Has to come first: it clears showingDialog and hides the buttons, which the lines below set
    // again. It is also what keeps Yes and No out of a one-button dialog.
    ForceHideDialog();
    showingDialog = true;
    setText(title, ExtensionUtils::toUpper(titleText));
    setText(body, bodyText);
    setText(okButtonText, ok);
    setActive(cancelButton, false);
    // An auto-closing dialog has no button, since the timer ends it.
    setActive(okButton, !autoClose);
    Game::Log("Show " + titleText + " " + bodyText + " " + ok + " " +
              std::string(languageCodeName(LocalizationTable::Init().CurrentLanguage())));
    openDialogLayer();
    // The delay counts from this call, not from the end of the fade-in. With the default 2.0 s,
    // the card is fully in at about 0.5 s, starts to fade at 2.0 s and is hidden at about 2.5 s.
    if (autoClose)
        mAutoCloseTimer = context().scheduler().after(this, closeDelay, [this] {
            // The timer has fired, so its id is dropped before ForceHideDialog() could try to
            // cancel it.
            mAutoCloseTimer = 0;
            HideDialog();
        });
}

void Dialog::Show(const std::string& titleText, const std::string& bodyText, const std::string& yes,
                  const std::string& no, bool showCancelButton, bool skipDelay)
{
    ForceHideDialog();
    // Read by OnButtonYes() alone; a No answer waits for the fade whatever this says. Neither
    // overload touches `callback`, so the caller has to store the one it wants.
    skipCallbackDelay = skipDelay;
    showingDialog = true;
    setText(title, ExtensionUtils::toUpper(titleText));
    setText(body, bodyText);
    setText(yesButtonText, yes);
    setText(noButtonText, no);
    setActive(yesButton, true);
    setActive(noButton, true);
    setActive(cancelButton, showCancelButton);
    openDialogLayer();
}

void Dialog::HideDialog()
{
    fadeOutDialogLayer([this] { ForceHideDialog(); });
}

// Hides before calling back. In the other order, a dialog opened by the handler would be closed
// again by the hide.
void Dialog::deliver(bool response, bool didCancel)
{
    ForceHideDialog();
    // A copy: the handler may open the next dialog and store its own callback.
    Callback cb = callback;
    if (cb)
        cb(response, didCancel);
}

// The first press wins: until the fade has delivered it, further Yes or No presses are dropped.
// With skipCallbackDelay the callback runs inside the press itself, otherwise about 0.5 s later.
void Dialog::OnButtonYes()
{
    if (mResultPending)
        return;
    playSlide();
    if (skipCallbackDelay) {
        // The dialog is gone at once, so the exit fade would show nothing.
        deliver(true, false);
        return;
    }
    // Set before the fade starts, because without a fade group deliver() runs inside the next call
    // and clears the flag. Setting it afterwards would leave it stuck on true.
    mResultPending = true;
    fadeOutDialogLayer([this] { deliver(true, false); });
}

void Dialog::OnButtonNo()
{
    if (mResultPending)
        return;
    playSlide();
    // Set ahead of the fade for the same reason as in OnButtonYes().
    mResultPending = true;
    fadeOutDialogLayer([this] { deliver(false, false); });
}

// Unlike Yes and No, the cancel answer does not wait for the fade. Hiding is started before the
// callback, so if the handler opens another dialog, that Show's reset cancels the fade still
// running here.
void Dialog::CloseDialogWithCancelCallback(bool forceClose)
{
    if (forceClose)
        ForceHideDialog();
    else
        fadeOutDialogLayer([this] { ForceHideDialog(); });
    Callback cb = callback;
    if (cb)
        cb(false, true);
}

void Dialog::ShowLoading(const std::string& status, bool canCancel, std::function<void()> cancelCallback,
                         bool hideLoadingWheel)
{
    // Closes an open dialog and cancels an earlier loading fade, which is why no cancelTarget is
    // needed before the new fade below.
    ForceHideDialog();
    showingLoading = true;
    // Consulted in HandleBack(); HideLoading() works whatever its value.
    canCancelLoadingScreen = canCancel;
    cancelLoadingScreenCallback = std::move(cancelCallback);
    setActive(loadingWheel, !hideLoadingWheel);
    // The back key cancels; the on-screen control stays hidden.
    setActive(cancelLoadingButton, false);
    setText(loadingText, status);
    if (!loadingScreenCanvasGroup)
        return;
    Node* group = loadingScreenCanvasGroup;
    auto& tweens = context().tweens();
    group->setAlpha(0);
    tweens.value(group, 0, 1, TWEENSPEED, alphaSetter(group)).ease(Ease::OutCirc).onStart([this] {
        setActive(loadingScreen, true);
        if (loadingWheelAnimator)
            loadingWheelAnimator->play(WHEEL_SPIN);
    });
}

// The flag drops at once while the layer stays visible for the 0.5 s fade, so a back press during
// the fade does nothing. The cancel callback is not called from here.
void Dialog::HideLoading()
{
    showingLoading = false;
    showingDialog = false;
    if (!loadingScreenCanvasGroup) {
        setActive(loadingScreen, false);
        return;
    }
    Node* group = loadingScreenCanvasGroup;
    auto& tweens = context().tweens();
    tweens.cancelTarget(group);
    tweens.value(group, 1, 0, TWEENSPEED, alphaSetter(group)).onComplete([this] {
        setActive(loadingScreen, false);
        showingLoading = false;
    });
}

void Dialog::UpdateLoadingScreenText(const std::string& status) { setText(loadingText, status); }

// A new message replaces the old one and restarts the countdown. `showDuration` runs from this
// call and so includes the fade-in: 2 s means about 0.5 s fading in, 1.5 s at full opacity, then
// the fade-out.
void Dialog::ShowToast(const std::string& message, double showDuration)
{
    setText(toastText, message);
    auto& scheduler = context().scheduler();
    scheduler.cancel(mToastTimer);
    mToastTimer = scheduler.after(this, showDuration, [this] {
        mToastTimer = 0;
        HideToast();
    });
    if (!toastScreenCanvasGroup)
        return;
    Node* group = toastScreenCanvasGroup;
    auto& tweens = context().tweens();
    tweens.cancelTarget(group);
    // Clears what a hide in progress has set, so toastShowing() reports the new toast.
    mToastHiding = false;
    // A toast already up keeps its opacity and only takes the new text.
    float from = toastScreen && toastScreen->activeSelf() ? group->alpha() : 0.0f;
    group->setAlpha(from);
    // Starting from the current opacity avoids a flicker: a toast caught fading out at 0.3 climbs
    // from 0.3 back to 1.
    tweens.value(group, from, 1, TWEENSPEED, alphaSetter(group)).ease(Ease::OutCirc).onStart([this] {
        setActive(toastScreen, true);
    });
}

void Dialog::HideToast()
{
    if (!toastScreenCanvasGroup) {
        setActive(toastScreen, false);
        return;
    }
    Node* group = toastScreenCanvasGroup;
    auto& tweens = context().tweens();
    tweens.cancelTarget(group);
    mToastHiding = true;
    // Starts at the current opacity, so hiding a toast that is still fading in does not make it
    // jump to full first.
    tweens.value(group, group->alpha(), 0, TWEENSPEED, alphaSetter(group)).onComplete([this] {
        mToastHiding = false;
        setActive(toastScreen, false);
    });
}

// A toast that is fading out counts as gone, although its node stays active until the fade
// completes.
bool Dialog::toastShowing() const { return toastScreen && toastScreen->activeSelf() && !mToastHiding; }

// Closes a cancellable loading screen and calls its callback after TWEENSPEED, when the fade has
// had time to end. A second press finds showingLoading already false and is ignored.
void Dialog::HandleBack()
{
    if (!showingLoading || !canCancelLoadingScreen)
        return;
    HideLoading();
    // Taken now so a loading screen opened meanwhile keeps its own callback.
    auto cb = std::move(cancelLoadingScreenCallback);
    // A moved-from std::function holds an unspecified value, so it is emptied explicitly.
    cancelLoadingScreenCallback = nullptr;
    context().scheduler().after(this, TWEENSPEED, [cb] {
        if (cb)
            cb();
    });
}

// --- the house overlay -------------------------------------------------------------------

void buildDialogOverlay(Node& overlay)
{
    using namespace theme;
    overlay.setPivot({0.5f, 0.5f});
    overlay.setSize({CANVAS_WIDTH, CANVAS_HEIGHT});
    // One clip serves both the wheel and the card; Dialog plays the sequences by name on their
    // separate players.
    auto clip = overlayClip();

    // Loading screen: the canvas dimmed, the wheel, the status line.
    Node& loading = widgets::backdrop(overlay, "LoadingScreen", Color::rgb(4, 20, 12, 215));
    Node& plate = widgets::panel(loading, "Plate", {0, -10}, {560, 270}, Color::rgb(0x0f, 0x5c, 0x3a, 235),
                                 Color::rgb(0x07, 0x33, 0x20, 245));
    if (Node* rim = plate.child("Card"))
        if (auto* s = rim->get<Shape>())
            s->setBorder(GOLD_DARK, 3);
    Node& wheel = widgets::box(loading, "Wheel", {0, -50}, {132, 132});
    wheel.add<Sprite>("svg/ui/loading_wheel.svg");
    wheel.add<KeyframePlayer>(clip);
    widgets::label(loading, "LoadingText", "", {0, 70}, {520, 52}, BODY_SIZE, CREAM, true).setAutoShrink(true);
    UIButton& cancelLoading = widgets::button(loading, "CancelLoadingButton", "X", "ButtonStyle_Secondary", {0, 220},
                                              200);
    cancelLoading.node().setActive(false);
    loading.setActive(false);

    // Dialog: the canvas dimmed, the card dropping in from above.
    Node& layer = widgets::backdrop(overlay, "DialogPanel", BACKDROP);
    Node& card = widgets::panel(layer, "Box", {0, 0}, {DIALOG_WIDTH, DIALOG_HEIGHT}, CREAM, CREAM_DARK);
    card.add<KeyframePlayer>(clip);
    // Positions are measured from the card's centre with y growing downwards, so the top edge is
    // at minus half the height. Adding half the band's height puts the band flush with that edge.
    const float top = -DIALOG_HEIGHT / 2;
    Node& band = widgets::box(card, "TitleBand", {0, top + DIALOG_TITLE_BAND / 2},
                              {DIALOG_WIDTH - 2 * PANEL_BORDER, DIALOG_TITLE_BAND});
    widgets::fill(band, FELT_LIGHT, FELT, PANEL_RADIUS - PANEL_BORDER);
    // Squares the band's lower corners against the card.
    Node& bandFoot = widgets::box(card, "TitleBandFoot", {0, top + DIALOG_TITLE_BAND * 0.75f},
                                  {DIALOG_WIDTH - 2 * PANEL_BORDER, DIALOG_TITLE_BAND / 2});
    // With half the band's height and its centre at 0.75, this strip covers the band from 0.5 to
    // 1.0. It uses the band's second colour for both stops and a radius of 0.
    widgets::fill(bandFoot, FELT, FELT, 0);
    Node& rule = widgets::box(card, "TitleRule", {0, top + DIALOG_TITLE_BAND}, {DIALOG_WIDTH - 2 * PANEL_BORDER, 3});
    widgets::fill(rule, GOLD, GOLD_DARK, 0);
    Label& titleLabel = widgets::label(card, "Title", "", {0, top + DIALOG_TITLE_BAND / 2},
                                       {DIALOG_WIDTH - 120, DIALOG_TITLE_BAND - 12}, TITLE_SIZE, GOLD_LIGHT, true);
    titleLabel.setAutoShrink(true);
    titleLabel.setOutline(Color::rgb(0, 0, 0, 90));
    Label& bodyLabel = widgets::label(card, "Body", "", {0, -8}, {DIALOG_WIDTH - 80, 150}, BODY_SIZE, INK);
    bodyLabel.setWrap(true);
    bodyLabel.setAutoShrink(true);
    // The row's centre lies 62 above the card's bottom edge. OK stands alone in the middle, while
    // Yes and No sit 142 to either side. They start hidden because Show turns on the ones it
    // needs.
    const float buttonsY = DIALOG_HEIGHT / 2 - 62;
    widgets::button(card, "OkButton", "OK", "ButtonStyle_Primary", {0, buttonsY}, 260).node().setActive(false);
    widgets::button(card, "YesButton", "Yes", "ButtonStyle_Primary", {-142, buttonsY}, 250).node().setActive(false);
    widgets::button(card, "NoButton", "No", "ButtonStyle_Secondary", {142, buttonsY}, 250).node().setActive(false);
    // The close mark in the band's corner.
    Node& mark = widgets::box(card, "CancelButton", {DIALOG_WIDTH / 2 - 44, top + DIALOG_TITLE_BAND / 2}, {52, 52});
    // A radius of 26 on a 52 by 52 box makes the mark a full circle.
    widgets::fill(mark, CARD_RED, CARD_RED_DARK, 26, shade(CARD_RED, 0.4f), 2);
    Node& cross = widgets::box(mark, "Icon", {0, 0}, {28, 28});
    cross.setTag("NonButtonChild");
    cross.add<Sprite>("svg/ui/close.svg");
    // bindButtons() looks for this component on the CancelButton node; without it the mark would
    // not respond.
    mark.add<UIButton>();
    mark.setActive(false);
    // Starts inactive; the fade-in's onStart switches it on.
    layer.setActive(false);

    // Toast: a dark pill near the bottom edge.
    Node& toastLayer = widgets::box(overlay, "ToastScreen", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    Node& pill = widgets::panel(toastLayer, "Toast", {0, CANVAS_HEIGHT / 2 - 58}, {760, TOAST_HEIGHT},
                                Color::rgb(0x22, 0x22, 0x22, 235), Color::rgb(0x0a, 0x0a, 0x0a, 235), TOAST_HEIGHT / 2);
    if (Node* rim = pill.child("Card"))
        if (auto* s = rim->get<Shape>())
            s->setBorder(GOLD_DARK, 2);
    widgets::label(pill, "ToastText", "", {0, 0}, {720, TOAST_HEIGHT - 12}, 26, CREAM).setAutoShrink(true);
    toastLayer.setActive(false);

    // Added after the whole tree is in place, so the named parts exist when awake() looks for
    // them.
    overlay.add<Dialog>();
}

} // namespace mindi
