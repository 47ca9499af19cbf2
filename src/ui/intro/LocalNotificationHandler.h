// The intro scene's hook for local reminder notifications. No reminder is scheduled, cancelled
// or read on any platform yet; what the hook does is record, once per run, that it was set up
// (the analytics event "LocalNotificationFired"), and, once per run after the main menu first
// opens, check whether the game was opened from a notification, two seconds later.
#pragma once

#include "engine/Node.h"

namespace mindi {

class LocalNotificationHandler : public Component {
public:
    static constexpr double TAP_CHECK_DELAY = 2.0;

    // Delay of a reminder in hours, for when reminders are scheduled.
    double hoursDelay = 24;

    // Called by the intro controller when the main menu has opened.
    void CheckForNotificationTap();
    // The delayed check: no platform reports a tapped notification yet.
    void CheckForNotificationTapNow() {}
    void SetAndroidLocalNotificationWithReward();
    // The platform notification services are not connected: these do nothing.
    void SetAndroidLocalNotification() {}
    void SetIOSLocalNotification() {}
    void ResetAndroidNotifications() {}
    void ResetIOSNotifications() {}

protected:
    void start() override;
};

} // namespace mindi
