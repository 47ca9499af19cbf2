// The notice that slides down from the top edge when an achievement completes: its title and
// picture on a banner, a flash of light when it lands, and the way back up after a while.
// It listens to the achievements handler of the device's backend client while it is enabled;
// both the intro scene and the game scene carry one.
#pragma once

#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"

namespace mindi {

class KeyframePlayer;
struct Achievement;

class UIAchievementsNotification : public Component {
public:
    static constexpr double SLIDE_TIME = 1.0;
    static constexpr double SLIDE_DELAY = 0.2;
    static constexpr const char* FLASH_SEQUENCE = "Flash";

    Node* achievementsRoot = nullptr;
    Label* achievementsNameLabel = nullptr;
    Sprite* icon = nullptr;
    KeyframePlayer* flashAnimation = nullptr;
    float hideDelay = 3.5f;
    float hideYPosition = -140;

    void OnAchievementComplete(const Achievement& achievement);
    // The notice is showing or on its way.
    bool showing() const { return mShowing; }

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    EventToken mToken = 0;
    bool mSubscribed = false;
    bool mShowing = false;
    TimerId mHide = 0;
};

// The notice of a scene: "AchievementNotice" under the canvas, with Root/Banner holding the
// Icon, Heading and Name.
UIAchievementsNotification& buildAchievementsNotice(Node& canvas);

} // namespace mindi
