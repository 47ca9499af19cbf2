// A pop-up panel of a scene, named by UIWindows: slides and fades in over the open screen
// and out again, under the same one-transition-at-a-time rule as screens. Windows never
// change the current screen.
#pragma once

#include "config/UIEnums.h"
#include "engine/Math.h"
#include "engine/Node.h"

#include <functional>

namespace mindi {

class UIWindow : public Component {
public:
    static constexpr double WINDOWANIMATIONTIME = 0.5;
    using Callback = std::function<void()>;

    explicit UIWindow(UIWindows name) : windowName(name) {}

    UIWindows windowName;
    Vec2 panelEntryPos{0, -760};
    Vec2 panelExitPos{0, 760};
    Node* canvasGroup = nullptr;
    Node* myTrans = nullptr;
    bool showBannerAd = true;

    void ShowWindow(Callback callback = {});
    void CloseWindow(bool forceClose, Callback callback);
    // For a window's close button: takes the loading screen down first, then closes.
    void CloseWindow(bool forceClose);
    // Runs when the entry slide starts.
    virtual void InitWindow() {}

    bool IsActive() const;
    bool hasBannerAd() const { return showBannerAd; }
    static bool tweening();
    static void setTweening(bool on);

protected:
    void awake() override;
};

} // namespace mindi
