/*
 * Opens and closes screens and windows found by name in two lists. Opening with a close-first step
 * chains the new one into the close callback of the first active entry, so the order holds even if
 * closing takes time. Between enable and disable the controller listens for UI state changes, and
 * update() turns a released back key into HandleBack(). The network and login checks return their
 * answer at once, while the callback given to them waits for the player's reply to a dialog.
 */
#include "framework/UIController.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"

#include <string>

namespace mindi {

namespace {

// A type of its own, so the context can find the query by type; the answer thus belongs to one
// AppContext rather than to the whole process.
struct LoginQuery {
    std::function<bool()> query;
};

} // namespace

void UIController::setLoggedInQuery(std::function<bool()> query)
{
    AppContext::require().getOrCreate<LoginQuery>().query = std::move(query);
}

bool UIController::isLoggedInToCurrentSession()
{
    // No context, no installed object and an empty function all count as not logged in.
    AppContext* ctx = AppContext::current();
    LoginQuery* q = ctx ? ctx->find<LoginQuery>() : nullptr;
    return q && q->query && q->query();
}

void UIController::ShowScreen(UIScreens screenName, Callback callback, bool forceClose)
{
    UIScreen* open = nullptr;
    for (UIScreen* s : screens) {
        if (s && s->IsActive()) {
            open = s;
            break;
        }
    }
    Game::Log(std::string("ShowScreen ") + uiScreenName(screenName) + " openScreen " +
              (open ? uiScreenName(open->screenName) : "Null"));
    if (!open) {
        ShowScreen(screenName, std::move(callback));
        return;
    }
    // `forceClose` applies to the screen being closed, not to the one that opens. Name and
    // callback are captured by value, as they may be needed after this call has returned.
    open->CloseScreen(forceClose, [this, screenName, callback] { ShowScreen(screenName, callback); });
}

// Opens without looking for another open screen. If the name is unknown an error is logged and the
// callback does not run.
void UIController::ShowScreen(UIScreens screenName, Callback callback)
{
    if (UIScreen* s = GetScreen(screenName))
        s->ShowScreen(std::move(callback));
    else
        Game::Log(std::string("Error: Did not find the screen ") + uiScreenName(screenName), LogType::Error);
}

void UIController::HideScreen(UIScreens state, bool forceClose, Callback callback)
{
    if (UIScreen* s = GetScreen(state))
        s->CloseScreen(forceClose, std::move(callback));
    else if (callback)
        callback();
}

void UIController::ShowWindow(UIWindows windowName, Callback callback, bool forceClose)
{
    Game::Log(std::string("ShowWindow ") + uiWindowName(windowName));
    // Copied into the close callback below, so the lookup by name happens only once the open
    // window has closed.
    auto showNamed = [this, windowName](Callback cb) {
        if (UIWindow* w = GetWindow(windowName))
            w->ShowWindow(std::move(cb));
        else
            Game::Log(std::string("Error: Did not find the window ") + uiWindowName(windowName), LogType::Error);
    };
    for (UIWindow* w : windows) {
        if (w && w->IsActive()) {
            Game::Log("Force Closing OpenWindow " + w->node().name());
            w->CloseWindow(forceClose, [showNamed, callback] { showNamed(callback); });
            // Only the first active window is closed; the requested one then opens from its
            // callback.
            return;
        }
    }
    showNamed(std::move(callback));
}

// Closes without force, and like HideScreen() runs the callback when there is no such window.
void UIController::HideWindow(UIWindows windowName, Callback callback)
{
    if (UIWindow* w = GetWindow(windowName))
        w->CloseWindow(false, std::move(callback));
    else if (callback)
        callback();
}

// Empty slots in the list are skipped, and with two screens of one name the first wins.
UIScreen* UIController::GetScreen(UIScreens name) const
{
    for (UIScreen* s : screens)
        if (s && s->screenName == name)
            return s;
    return nullptr;
}

UIWindow* UIController::GetWindow(UIWindows name) const
{
    for (UIWindow* w : windows)
        if (w && w->windowName == name)
            return w;
    return nullptr;
}

bool UIController::IsAnyWindowOpen() const
{
    for (UIWindow* w : windows)
        if (w && w->IsActive())
            return true;
    return false;
}

// Screens are closed by force here, while HideAllWindows() leaves that choice to its caller.
void UIController::HideAllScreens()
{
    for (UIScreen* s : screens)
        if (s && s->IsActive())
            s->CloseScreen(true);
}

void UIController::HideAllWindows(bool forceClose)
{
    for (UIWindow* w : windows)
        if (w && w->IsActive())
            w->CloseWindow(forceClose, {});
}

bool UIController::CheckIfConnectedToInternet(bool showDialog, Callback noInternetCallback)
{
    bool connected = Game::isConnectedToInternet();
    if (!connected && showDialog) {
        // The dialog does not hold up the return value. The callback runs only on a positive
        // response; dismissing the dialog any other way does nothing.
        DialogBox::Show(Game::GetLocTxt(LKeys::NONET), Game::GetLocTxt(LKeys::CHECKCONNECTION),
                        Game::GetLocTxt(LKeys::OK), [noInternetCallback](bool response, bool) {
                            if (response && noInternetCallback)
                                noInternetCallback();
                        });
    }
    return connected;
}

bool UIController::CheckIfLoggedInToCurrentSession(bool showDialog, Callback loginCallback)
{
    bool loggedIn = isLoggedInToCurrentSession();
    if (!loggedIn && showDialog) {
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::NOTLOGGEDINMESSAGE),
                        Game::GetLocTxt(LKeys::OK), [loginCallback](bool response, bool) {
                            if (response && loginCallback)
                                loginCallback();
                        });
    }
    return loggedIn;
}

// Called from start(). An override that leaves out this base version must load the localisation
// and close whatever the scene left open itself.
void UIController::InitApp()
{
    LocalizationTable::Init();
    HideAllScreens();
    HideAllWindows(true);
}

void UIController::onEnable()
{
    if (mSubscribed)
        return;
    // The token is the only handle for removing this handler again; the flag keeps a repeated
    // enable from adding a second one.
    mStateToken = Game::state().onUIStateChangedEvent.add([this](UIScreens s) { OnUIStateChanged(s); });
    mSubscribed = true;
}

void UIController::onDisable()
{
    if (!mSubscribed)
        return;
    // May run while the tree is torn down outside any frame.
    ContextScope scope(context());
    Game::state().onUIStateChangedEvent.remove(mStateToken);
    mSubscribed = false;
}

void UIController::start() { InitApp(); }

void UIController::update(double)
{
    // The back key is left alone while a full-screen ad is showing.
    if (context().input().backReleased() && !Game::state().fullScreenAdShowing) {
        Game::Log("UI Controller handle back");
        HandleBack();
    }
    // Reclaiming unreferenced memory every 30th frame has nothing to do here: C++ frees
    // objects as their owners let go of them.
}

} // namespace mindi
