/*
 * Routes static dialog, loading screen and toast calls to the Dialog of the newest live instance
 * in the current AppContext. Instances join a list kept in that context in awake and leave it in
 * onDestroy. Calls that act go through messageBox, which builds the overlay if needed, while the
 * two queries only read an overlay that already exists. A caller's callback is stored on the
 * Dialog just before the dialog is shown or closed.
 */
#include "framework/DialogBox.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "services/SoundManager.h"

#include <algorithm>
#include <vector>

namespace mindi {

namespace {

// The live instances of the device, newest last: the newest scene's box answers.
struct DialogBoxes {
    std::vector<DialogBox*> live;
};

void play(AudioClips clip)
{
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(clip, 1.0f);
}

} // namespace

void DialogBox::awake() { context().getOrCreate<DialogBoxes>().live.push_back(this); }

void DialogBox::onDestroy()
{
    // Uses find, not getOrCreate, so tearing down never creates a list just to remove from it.
    if (auto* boxes = context().find<DialogBoxes>()) {
        auto& v = boxes->live;
        // Removes by value because scenes need not end in reverse order. If this was the newest
        // box, the one before it answers from now on.
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

DialogBox* DialogBox::mInst()
{
    AppContext* ctx = AppContext::current();
    DialogBoxes* boxes = ctx ? ctx->find<DialogBoxes>() : nullptr;
    return boxes && !boxes->live.empty() ? boxes->live.back() : nullptr;
}

Dialog* DialogBox::ensureOverlay()
{
    if (mBox)
        return mBox;
    if (!overlayTemplate)
        return nullptr;
    Node& child = node().addChild("Dialog");
    overlayTemplate(child);
    mBox = child.get<Dialog>();
    if (!mBox) {
        Game::Log("No message box found", LogType::Error);
        child.destroy();
        // Dropping the template makes the failure final: later calls stop at the check above
        // instead of building a child and logging the error again.
        overlayTemplate = nullptr;
        return nullptr;
    }
    mChild = &child;
    return mBox;
}

Dialog* DialogBox::messageBox()
{
    DialogBox* inst = mInst();
    return inst ? inst->ensureOverlay() : nullptr;
}

bool DialogBox::showingDialog()
{
    // Goes through mInst rather than messageBox, so merely asking does not build the overlay.
    DialogBox* inst = mInst();
    return inst && inst->mBox && inst->mBox->showingDialog;
}

bool DialogBox::showingLoadingScreen()
{
    DialogBox* inst = mInst();
    return inst && inst->mBox && inst->mBox->showingLoading;
}

void DialogBox::Show(const std::string& title, const std::string& body, const std::string& ok,
                     Dialog::Callback callback, bool /*showNativeAd*/, bool autoClose, float closeDelay)
{
    Dialog* box = messageBox();
    if (!box)
        return;
    play(AudioClips::Slide);
    play(AudioClips::ButtonTap);
    if (box->showingDialog)
        return;
    // Stored only after the check for an open dialog, so a dropped request cannot replace the
    // callback of the dialog on screen.
    box->callback = std::move(callback);
    box->Show(title, body, ok, autoClose, closeDelay);
}

void DialogBox::Show(const std::string& title, const std::string& body, const std::string& yes, const std::string& no,
                     Dialog::Callback callback, bool /*showNativeAd*/, bool showCancelButton, bool skipCallbackDelay)
{
    Dialog* box = messageBox();
    if (!box)
        return;
    // A yes/no question takes the loading screen down first. This comes before the check for an
    // open dialog, so it happens even when the question itself is then dropped.
    if (box->showingLoading)
        box->HideLoading();
    play(AudioClips::Slide);
    play(AudioClips::Slide);
    if (box->showingDialog)
        return;
    box->callback = std::move(callback);
    box->Show(title, body, yes, no, showCancelButton, skipCallbackDelay);
}

void DialogBox::ShowLoadingScreen(const std::string& status, bool canCancel, std::function<void()> cancelCallback,
                                  bool /*showNativeAd*/, bool hideLoadingWheel)
{
    Dialog* box = messageBox();
    if (!box)
        return;
    Game::Log("ShowLoadingScreen " + status + " \nshowingLoadingScreen: " + (box->showingLoading ? "true" : "false"));
    play(AudioClips::Slide);
    // A second request while loading shows changes only the status text; its canCancel,
    // cancelCallback and hideLoadingWheel are ignored.
    if (box->showingLoading) {
        box->UpdateLoadingScreenText(status);
        return;
    }
    box->ShowLoading(status, canCancel, std::move(cancelCallback), hideLoadingWheel);
}

void DialogBox::HideLoadingScreen()
{
    if (Dialog* box = messageBox())
        box->HideLoading();
}

void DialogBox::ShowToastMessage(const std::string& message, float showDuration)
{
    Dialog* box = messageBox();
    if (!box)
        return;
    play(AudioClips::Slide);
    box->ShowToast(message, showDuration);
}

void DialogBox::CloseDialogWithCancelCallback()
{
    Dialog* box = messageBox();
    if (box && box->showingDialog)
        box->CloseDialogWithCancelCallback(false);
}

void DialogBox::CloseDialogWithCancelCallback(Dialog::Callback callback)
{
    Dialog* box = messageBox();
    if (box && box->showingDialog) {
        // Has to be set before the close call, which would otherwise run with the callback given
        // when the dialog was shown.
        box->callback = std::move(callback);
        box->CloseDialogWithCancelCallback(false);
    }
}

void DialogBox::ForceCloseDialogWithCancelCallback()
{
    // Unlike the two calls above, this one does not ask whether a dialog is showing.
    if (Dialog* box = messageBox())
        box->CloseDialogWithCancelCallback(true);
}

void DialogBox::HideDialogIfAutoCloseEnabled()
{
    if (Dialog* box = messageBox())
        box->ForceHideDialog();
}

} // namespace mindi
