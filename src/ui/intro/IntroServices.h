// What the intro scene asks of services that live in other parts of the program: the
// backend's login and analytics, the advertising controller and the achievements. Each is an
// interface its owner implements and installs in the device's record when it starts (and
// takes out before it goes). While one is missing the scene leaves out the steps that need
// it: no event is recorded, no interstitial comes before the exit question, an online title
// cannot log in. An offline title needs none of them.
#pragma once

#include "account/AchievementTracker.h"
#include "config/LoginType.h"
#include "engine/Event.h"

#include <string>
#include <variant>

namespace mindi {

// The value of one analytics event's single detail.
using EventValue = std::variant<std::string, bool, int>;

// The backend's event log; the event name is the analytics event's member name ("RateUs").
class IntroAnalytics {
public:
    virtual ~IntroAnalytics() = default;
    virtual void LogEvent(const std::string& eventName, const std::string& key, const EventValue& value) = 0;
};

// The backend client's login, as far as the intro scene drives it.
class IntroLogin {
public:
    virtual ~IntroLogin() = default;
    virtual void Login(LoginType type) = 0;
    // (success) of every login attempt.
    Event<bool> onLoginEvent;
    // (success) once the login payload has set the profile up.
    Event<bool> onPlayfabSetupCompleteEvent;
};

// The advertising controller's part in the menus.
class IntroAds {
public:
    virtual ~IntroAds() = default;
    virtual void StartAdManager() = 0;
    virtual bool goodTimeToShowInterstitial() = 0;
    virtual void ShowInterstitial(bool forceVideoAd) = 0;
};

struct IntroServices {
    IntroAnalytics* analytics = nullptr;
    IntroLogin* backend = nullptr;
    IntroAds* ads = nullptr;
    AchievementTracker* achievements = nullptr;

    // The current device's record.
    static IntroServices& current();

    // Records the event when a backend is there to take it.
    static void LogEvent(const std::string& eventName, const std::string& key, const EventValue& value);
    static void IncrementAchievement(const std::string& name, int count);
};

// What the intro scene remembers for the rest of the run (per device): the avatar chosen in
// this run and whether the player reached the main menu in it, which is an offline title's
// counterpart of a backend session.
struct IntroSession {
    // The avatar index known in this run; -1 until a tile is chosen.
    int guestAvatarIndex = -1;
    bool reachedMainMenu = false;

    static IntroSession& current();
};

} // namespace mindi
