// A full-size panel of a scene, named by UIScreens. It slides in from panelEntryPos to the
// middle while fading in, and out towards panelExitPos. While a transition runs, the shared
// Game tweeningUI flag is set and every other show or close request is dropped, so
// transitions never overlap.
#pragma once

#include "config/UIEnums.h"
#include "engine/Math.h"
#include "engine/Node.h"

#include <functional>

namespace mindi {

class UIScreen : public Component {
public:
    static constexpr double SCREENANIMATIONTIME = 0.5;
    using Callback = std::function<void()>;

    explicit UIScreen(UIScreens name) : screenName(name) {}

    UIScreens screenName;
    Vec2 panelEntryPos{0, -720};
    Vec2 panelExitPos{0, 720};
    // The node whose alpha fades the whole panel (a canvas group); the panel itself when unset.
    Node* canvasGroup = nullptr;
    bool hasEntryAnimation = true;
    bool hasExitAnimation = true;
    bool showBannerAd = true;
    Node* myRect = nullptr;

    void ShowScreen(Callback callback = {});
    void CloseScreen(bool forceClose, Callback callback = {});
    // Fades the panel to transparent.
    void ResetScreen();
    // Runs when the entry slide starts.
    virtual void InitScreen() {}

    bool IsActive() const;
    bool hasBannerAd() const { return showBannerAd; }
    static bool tweening();
    static void setTweening(bool on);

protected:
    void awake() override;
};

} // namespace mindi
