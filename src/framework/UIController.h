// The one controller of a scene: owns the scene's screens and windows by name, opens and
// closes them (at most one of each open at a time, opening another first closes the open
// one), answers the device's back key through HandleBack(), and offers the network and login
// checks that front-end handlers make before they call the backend.
#pragma once

#include "config/UIEnums.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "framework/UIScreen.h"
#include "framework/UIWindow.h"

#include <functional>
#include <vector>

namespace mindi {

class UIController : public Component {
public:
    using Callback = std::function<void()>;

    std::vector<UIScreen*> screens;
    std::vector<UIWindow*> windows;

    // Closes the open screen (even when it is the one asked for) and then opens `screenName`.
    void ShowScreen(UIScreens screenName, Callback callback, bool forceClose);
    void ShowScreen(UIScreens screenName, Callback callback = {});
    void HideScreen(UIScreens state, bool forceClose = false, Callback callback = {});
    // Closes the open window first, then opens `windowName`.
    void ShowWindow(UIWindows windowName, Callback callback = {}, bool forceClose = false);
    void HideWindow(UIWindows windowName, Callback callback = {});

    UIScreen* GetScreen(UIScreens name) const;
    UIWindow* GetWindow(UIWindows name) const;
    bool IsAnyWindowOpen() const;
    void HideAllScreens();
    void HideAllWindows(bool forceClose);

    // False without network; with `showDialog` the player is told and the dialog's button
    // runs `noInternetCallback`.
    bool CheckIfConnectedToInternet(bool showDialog, Callback noInternetCallback = {});
    // The same for the backend login of this run.
    bool CheckIfLoggedInToCurrentSession(bool showDialog, Callback loginCallback = {});

    // Whether the backend login of this run succeeded. The backend layer sits below this one,
    // so whoever wires the scene installs the answer here; without it the answer is false.
    static void setLoggedInQuery(std::function<bool()> query);
    static bool isLoggedInToCurrentSession();

    virtual void HandleBack() {}
    // Base: localisation up, every screen and window closed at once.
    virtual void InitApp();
    virtual void OnUIStateChanged(UIScreens) {}

protected:
    void onEnable() override;
    void onDisable() override;
    void start() override;
    void update(double dt) override;

private:
    EventToken mStateToken = 0;
    bool mSubscribed = false;
};

} // namespace mindi
