// What the intro scene asks of services that live in other parts of the program: the
// backend's login and analytics, the advertising controller and the achievements. The
// interfaces live with the other seams below the table; the program wires each implementation
// into the device's record when it starts (and takes it out before it goes). While one is
// missing the scene leaves out the steps that need it: no event is recorded, no interstitial
// comes before the exit question, an online title cannot log in. An offline title needs none
// of them.
#pragma once

#include "protocol/Account.h"
#include "protocol/Advertising.h"
#include "protocol/Analytics.h"

#include <functional>
#include <string>

namespace mindi {

// The backend's title news and the share links of its title data, as the menu reads them.
class MenuBackend {
public:
    virtual ~MenuBackend() = default;
    // (success, title, body) of the latest news item, on the main thread.
    using GetTitleNews = std::function<void(bool success, const std::string& titleText, const std::string& bodyText)>;
    virtual void FetchTitleNews(GetTitleNews callback) = 0;
    // The text of the title data that names the store links, for share messages; empty when
    // none was received.
    virtual std::string shareUrlAvailablePlatformsMessage() const = 0;
    // The title data's house-advertisement record (JSON text); empty when none was received.
    virtual std::string crossPromotionDataJSON() const { return {}; }
};

struct IntroServices {
    AnalyticsService* analytics = nullptr;
    BackendLogin* backend = nullptr;
    AdvertisingService* ads = nullptr;
    AchievementTracker* achievements = nullptr;
    MenuBackend* menu = nullptr;

    // The current device's record.
    static IntroServices& current();

    // Records the event when a backend is there to take it.
    static void LogEvent(GameEvents eventName, const EventBody& body);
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
