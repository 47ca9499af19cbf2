// The modal overlay of a scene, with three independent layers: the dialog (a card with a
// title, a body and one or two buttons), the loading screen (dimmed canvas, spinning wheel,
// status line) and the toast (a pill at the bottom). A dialog and the loading screen exclude
// each other; a toast can show over either. Game code goes through DialogBox, not here.
//
// The overlay's parts are found by name below its node (see buildDialogOverlay), so a
// different layout only has to keep the names.
#pragma once

#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

#include <functional>
#include <string>

namespace mindi {

class UIButton;
class KeyframePlayer;

class Dialog : public Component {
public:
    // (response, didCancel): (true, false) OK or Yes, (false, false) No, (false, true) cancelled.
    using Callback = std::function<void(bool response, bool didCancel)>;

    static constexpr double TWEENSPEED = 0.5;
    static constexpr const char* PANEL_ENTRY = "DialogPanelAnimation";
    static constexpr const char* PANEL_EXIT = "DialogPanelAnimationExit";
    static constexpr const char* WHEEL_SPIN = "LoadingWheel";

    Callback callback;
    Label* title = nullptr;
    Label* body = nullptr;
    UIButton* okButton = nullptr;
    UIButton* yesButton = nullptr;
    UIButton* noButton = nullptr;
    Label* okButtonText = nullptr;
    Label* yesButtonText = nullptr;
    Label* noButtonText = nullptr;
    Node* loadingScreen = nullptr;
    Node* toastScreen = nullptr;
    Node* dialogPanel = nullptr;
    Label* loadingText = nullptr;
    Label* toastText = nullptr;
    Node* cancelButton = nullptr;
    Node* loadingScreenCanvasGroup = nullptr;
    Node* dialogScreenCanvasGroup = nullptr;
    Node* toastScreenCanvasGroup = nullptr;
    KeyframePlayer* dialogPanelAnimator = nullptr;
    KeyframePlayer* loadingWheelAnimator = nullptr;
    Node* loadingWheel = nullptr;
    UIButton* cancelLoadingButton = nullptr;
    bool showingDialog = false;
    bool skipCallbackDelay = false;
    bool showingLoading = false;
    bool canCancelLoadingScreen = false;
    std::function<void()> cancelLoadingScreenCallback;

    bool showingDialogScreen() const { return showingDialog; }
    bool showingLoadingScreen() const { return showingLoading; }

    // One-button dialog; with autoClose it hides itself `closeDelay` seconds later, silently.
    void Show(const std::string& titleText, const std::string& bodyText, const std::string& ok, bool autoClose,
              double closeDelay = 2.0);
    void Show(const std::string& titleText, const std::string& bodyText, const std::string& yes, const std::string& no,
              bool showCancelButton, bool skipDelay);
    void ShowLoading(const std::string& status, bool canCancel, std::function<void()> cancelCallback,
                     bool hideLoadingWheel);
    void HideLoading();
    void UpdateLoadingScreenText(const std::string& status);
    void ShowToast(const std::string& message, double showDuration);
    void HideToast();
    // Everything but the toast off at once; no callback.
    void ForceHideDialog();
    // Fades the dialog out, then hides it; no callback.
    void HideDialog();
    // Callback (false, true) at once; the dialog goes at once or after its fade.
    void CloseDialogWithCancelCallback(bool forceClose);
    void OnButtonYes();
    void OnButtonNo();
    void HandleBack();

    bool toastShowing() const;

protected:
    void awake() override;
    void update(double dt) override;

private:
    void bindButtons();
    void openDialogLayer();
    void fadeOutDialogLayer(std::function<void()> done);
    void deliver(bool response, bool didCancel);
    void playSlide();

    // A button's result is on its way (fading out); further presses are ignored.
    bool mResultPending = false;
    bool mToastHiding = false;
    TimerId mAutoCloseTimer = 0;
    TimerId mToastTimer = 0;
};

// Builds the house overlay under `overlay`: dimmed layers, the card, the wheel and the toast
// pill, with the Dialog component on `overlay` itself.
void buildDialogOverlay(Node& overlay);

} // namespace mindi
