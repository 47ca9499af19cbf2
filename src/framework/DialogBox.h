// Dialogs, the loading screen and toasts for game code: static calls that reach the current
// scene's overlay. Each scene has one DialogBox; its overlay is built on first use. At most
// one dialog is open at a time and a request for another meanwhile is dropped, so callers
// that care check showingDialog() first. Without a DialogBox in the scene, or when its
// overlay could not be built, every call does nothing and the queries answer false.
#pragma once

#include "framework/Dialog.h"

#include <functional>
#include <string>

namespace mindi {

class DialogBox : public Component {
public:
    using OverlayTemplate = std::function<void(Node& overlay)>;

    DialogBox() = default;
    explicit DialogBox(OverlayTemplate tmpl) : overlayTemplate(std::move(tmpl)) {}

    // Builds the overlay; the house look unless the scene gives another.
    OverlayTemplate overlayTemplate = buildDialogOverlay;
    Node* mChild = nullptr;
    Dialog* mBox = nullptr;

    // The current scene's instance, or null.
    static DialogBox* mInst();

    static bool showingDialog();
    static bool showingLoadingScreen();
    // The overlay, built on first use; null when there is none.
    static Dialog* messageBox();

    static void Show(const std::string& title, const std::string& body, const std::string& ok,
                     Dialog::Callback callback, bool showNativeAd = false, bool autoClose = false,
                     float closeDelay = 2);
    static void Show(const std::string& title, const std::string& body, const std::string& yes, const std::string& no,
                     Dialog::Callback callback, bool showNativeAd = false, bool showCancelButton = false,
                     bool skipCallbackDelay = false);
    static void ShowLoadingScreen(const std::string& status, bool canCancel = false,
                                  std::function<void()> cancelCallback = {}, bool showNativeAd = false,
                                  bool hideLoadingWheel = false);
    static void HideLoadingScreen();
    static void ShowToastMessage(const std::string& message, float showDuration = 3);
    static void CloseDialogWithCancelCallback();
    static void CloseDialogWithCancelCallback(Dialog::Callback callback);
    static void ForceCloseDialogWithCancelCallback();
    static void HideDialogIfAutoCloseEnabled();

protected:
    void awake() override;
    void onDestroy() override;

private:
    Dialog* ensureOverlay();
};

} // namespace mindi
