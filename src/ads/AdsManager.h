// The advertising controller: one per device, made with the first scene and kept for the
// whole run (a second one removes itself). It serves banner, interstitial, rewarded and
// app-open advertisements from network one and the "banner", "video" and "rewardedVideo"
// placements of the video network; the title data chooses the preferred network
// ("admobpriority") and test units ("testads"). Callers decide when an interstitial is due with
// goodTimeToShowInterstitial(); the controller decides which network serves it. A completed
// rewarded advertisement always reports 500 coins.
//
// The networks are installed for the device before the controller is made (AdsNetworks);
// without them every advertisement is a no-fill and every caller goes on at once.
#pragma once

#include "ads/AdNetwork.h"
#include "ads/AdOverlay.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "protocol/Advertising.h"
#include "protocol/TableTransport.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace mindi {

// What the device's controller loads from and credits with; installed by the program.
struct AdsNetworks {
    AdNetworkClient* admob = nullptr;
    AdNetworkClient* video = nullptr;
    // Credits a completed rewarded view at the service for the logged-in player: the new
    // balance, or nothing. Unset: the coins are the device's own (an offline title).
    std::function<void(const std::string& rewardToken, std::function<void(std::optional<int>)> done)> claimReward;
    // Whether the player is logged in to the backend, so a reward is credited there.
    std::function<bool()> loggedIn;
    // Opens an advertiser's page.
    std::function<void(const std::string& url)> openURL;
};

class AdsManager : public Component, public AdvertisingService, public TableAds {
public:
    // The video network's placements.
    static constexpr const char* VIDEOADBANNER = "banner";
    static constexpr const char* VIDEOADVIDEO = "video";
    static constexpr const char* VIDEOADREWARDVIDEO = "rewardedVideo";
    // The network's published test units.
    static constexpr const char* ANDROIDBANNERIDTEST = "ca-app-pub-3940256099942544/6300978111";
    static constexpr const char* ANDROIDINTERSTITIALIDTEST = "ca-app-pub-3940256099942544/1033173712";
    static constexpr const char* ANDROIDREWARDIDTEST = "ca-app-pub-3940256099942544/5224354917";
    static constexpr const char* ANDROIDNATIVEADIDTEST = "ca-app-pub-3940256099942544/2247696110";
    static constexpr const char* ANDROIDAPPOPENTEST = "ca-app-pub-3940256099942544/3419835294";
    static constexpr const char* IOSBANNERIDTEST = "ca-app-pub-3940256099942544/2934735716";
    static constexpr const char* IOSINTERSTITIALIDTEST = "ca-app-pub-3940256099942544/4411468910";
    static constexpr const char* IOSREWARDIDTEST = "ca-app-pub-3940256099942544/1712485313";
    static constexpr const char* IOSNATIVEADIDTEST = "ca-app-pub-3940256099942544/3986624511";
    static constexpr const char* IOSAPPOPENTEST = "ca-app-pub-3940256099942544/3419835294";

    // The reward of a completed rewarded advertisement, whatever a network or the title says.
    static constexpr int REWARD_AMOUNT = 500;
    // Pacing: the next interstitial is due this long after the reference time...
    static constexpr double INTERSTITIAL_INTERVAL = 90;
    // ...which a show puts this far ahead; creation puts it this far back.
    static constexpr double SHOW_OFFSET = 10;
    static constexpr double CREATION_OFFSET = 60;
    static constexpr double REWARD_CHECK_INTERVAL = 10;

    static AdsManager* instance();

    // Fields.
    std::optional<LoadedAd> _interstitial;
    std::optional<LoadedAd> _bannerView;
    std::optional<LoadedAd> _rewardBasedVideo;
    std::optional<LoadedAd> _appOpenAd;
    bool _didInitializeAdsManager = false;
    bool _admobBannerLoaded = false;
    bool _adsEnabled = true;
    bool useTestAds = false;
    std::string _androidBannerID, _androidInterstitialID, _androidExitInterstitialID, _androidRewardID;
    std::string _iosBannerID, _iosInterstitialID, _iosRewardID;
    // The title's app-open units (not part of its configuration).
    std::string _androidAppOpenAdID = "ca-app-pub-7305561942830126/4718203659";
    std::string _iosAppOpenAdID = "ca-app-pub-7305561942830126/9026481735";
    bool _videoAdBannerReady = false, _videoAdVideoReady = false, _videoAdRewardReady = false;
    double mLastInterShownTime = 0;
    bool _showedInterstitialAdOnlaunch = false;
    bool mAppLaunchAdReady = false;
    bool mCurrentVideoStatus = false;
    RewardAdCallback _rewardAdCallback;

    // AdvertisingService.
    void StartAdManager() override;
    bool goodTimeToShowInterstitial() override;
    void ShowInterstitial(bool forceVideoAd) override;
    bool rewardVideoReady() override;
    void ShowRewardVideo(RewardAdCallback handler) override;
    void CreditReward(int amount, std::function<void(bool)> done) override;
    bool goodTimeToShowAppOpenAd() override;
    void showAppOpenAd() override;
    // With an advertisement of its own instead of the stored one.
    void showAppOpenAd(const std::optional<LoadedAd>& ad);

    // TableAds.
    bool isInterstitialDue() override { return goodTimeToShowInterstitial(); }
    void showInterstitial() override { ShowInterstitial(false); }

    bool interstitialAdReady();
    bool admobInterstitialCanShow() const;
    bool admobRewardedCanShow() const;

    void RequestBanner();
    void RequestInterstitial();
    void RequestRewardBasedVideo();
    void RequestAppOpen();
    void LoadVideoAd(const std::string& placement);
    void CheckRewardVideoReadiness();

    // The launch rule: launches >= 2 that match the frequency n (n > 0: divisible by n; 0:
    // never; -1: every launch).
    static bool isLaunchAdLaunch(int launchCount, bool showOnLaunch, int frequency);

    // The unit of each kind, test or configured.
    std::string bannerUnit() const;
    std::string interstitialUnit() const;
    std::string rewardedUnit() const;
    std::string appOpenUnit() const;

    // A full-window advertisement is showing (true) or went (false).
    Event<bool> onFullScreenAdChanged;
    AdOverlay* overlay() const { return mOverlay; }
    bool showingFullScreenAd() const { return mOverlay && mOverlay->showingFullScreen(); }

protected:
    void awake() override;
    void onDestroy() override;

private:
    double now() const;
    AdsNetworks* networks() const;
    bool show(const LoadedAd& ad, FullScreenAd kind, AdNetworkClient* network, std::function<void(bool)> finished);
    void showAdmobInterstitial();
    bool ShowVideoAdInterstitial();
    void ShowVideoAd(const std::string& placement);
    void setVideoReady(const std::string& placement, bool ready);
    void OnVideoAdFinished(const std::string& placement, bool completed);
    void OnRewardedClosed();
    // The rewarded readiness check, every REWARD_CHECK_INTERVAL seconds.
    void scheduleRewardCheck();

    AdOverlay* mOverlay = nullptr;
    std::map<std::string, LoadedAd> mVideoAds;
    // The reward token of the last completed rewarded view, until it is credited.
    std::optional<std::string> mRewardToken;
    bool mRewardTokenPending = false;
    // Completed rewarded views whose coins were not credited yet.
    int mUncreditedViews = 0;
    std::function<void()> mAfterToken;
    bool mBannerRequested = false;
};

} // namespace mindi
