// What the game asks of the advertising controller: its start once the main menu is reached,
// its pacing rule for interstitials and the interstitial itself. Callers ask
// goodTimeToShowInterstitial() before ShowInterstitial(); with no controller wired in, no
// interstitial is ever due.
#pragma once

namespace mindi {

class AdvertisingService {
public:
    virtual ~AdvertisingService() = default;
    // Only the first call does anything.
    virtual void StartAdManager() = 0;
    virtual bool goodTimeToShowInterstitial() = 0;
    virtual void ShowInterstitial(bool forceVideoAd) = 0;
};

} // namespace mindi
