// What the game asks of the advertising controller: its start once the main menu is reached,
// its pacing rule for interstitials and the interstitial itself, the rewarded advertisement of
// the free coins and the launch advertisement. Callers ask goodTimeToShowInterstitial() before
// ShowInterstitial(); with no controller wired in, no interstitial is ever due, no rewarded
// advertisement is ready and no launch advertisement comes.
#pragma once

#include "engine/Event.h"

#include <functional>

namespace mindi {

// (completed, amount) of a rewarded advertisement.
using RewardAdCallback = std::function<void(bool completed, int amount)>;

class AdvertisingService {
public:
    virtual ~AdvertisingService() = default;
    // Only the first call does anything.
    virtual void StartAdManager() = 0;
    virtual bool goodTimeToShowInterstitial() = 0;
    virtual void ShowInterstitial(bool forceVideoAd) = 0;

    virtual bool rewardVideoReady() { return false; }
    // Reports a completed view to handler; a view not watched to the end may report nothing.
    virtual void ShowRewardVideo(RewardAdCallback handler) { (void)handler; }
    // Adds a completed rewarded view's coins to the player's balance (once per view);
    // done(credited).
    virtual void CreditReward(int amount, std::function<void(bool credited)> done)
    {
        (void)amount;
        if (done)
            done(false);
    }
    virtual bool goodTimeToShowAppOpenAd() { return false; }
    virtual void showAppOpenAd() {}

    // Readiness of a rewarded advertisement changed (ready).
    Event<bool> OnRewardAdLoadedEvent;
    // An app-open advertisement finished loading.
    Event<> onAppOpenAdLoaded;
    // An interstitial went (closed, or finished showing).
    Event<> onInterstitialClosed;
};

} // namespace mindi
