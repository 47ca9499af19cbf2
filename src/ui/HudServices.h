// What the game scene's interface asks of services that live in other parts of the program:
// the backend's statistics and achievements, the relay connection and the advertisements.
// Each is an interface that its owner implements and installs in the device's record when it
// starts (and takes out before it goes). While one is missing, the interface leaves out the
// steps that need it: a win is then not reported to that service, a departure has no room to
// leave, and no interstitial comes before leaving the table.
#pragma once

#include "account/AchievementTracker.h"
#include "engine/Event.h"

#include <string>

namespace mindi {

// The backend's statistics (the two leaderboards count games won).
class StatisticsService {
public:
    virtual ~StatisticsService() = default;
    virtual void SubmitStatistic(const std::string& statisticName, int statisticValue) = 0;
};

// The connection to the relay service, as far as the interface uses it.
class RelayService {
public:
    virtual ~RelayService() = default;
    virtual bool InRoom() const = 0;
    virtual std::string CurrentRoomName() const = 0;
    virtual int CurrentRoomPlayerCount() const = 0;
    virtual void LeaveRoom() = 0;
    virtual void Disconnect() = 0;
};

// The advertising controller's interstitials and its pacing rule.
class InterstitialService {
public:
    virtual ~InterstitialService() = default;
    virtual bool goodTimeToShowInterstitial() = 0;
    virtual void ShowInterstitial(bool forceVideoAd) = 0;
};

struct HudServices {
    StatisticsService* statistics = nullptr;
    AchievementTracker* achievements = nullptr;
    RelayService* relay = nullptr;
    InterstitialService* ads = nullptr;
    // The relay's periodic round-trip report in milliseconds; the room label is refreshed on
    // each one.
    Event<int> onPhotonPingBroadcastEvent;

    // The current device's record.
    static HudServices& current();
};

} // namespace mindi
