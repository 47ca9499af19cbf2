/*
 * Loads advertisements ahead of time from two network clients, keeps the loaded ones in members
 * and hands one at a time to the overlay. StartAdManager() must run first: it reads the unit ids
 * and starts the requests and the repeating reward check. A full-window showing goes through
 * show(), whose closing callback tells the waiting caller and, for interstitials and rewarded
 * views, requests the next one. A completed rewarded view raises mUncreditedViews, and
 * CreditReward() later spends that count, with a token when the reward is booked at the service.
 * Replies arrive through callbacks, so members are set or cleared before control leaves a method.
 */
#include "ads/AdsManager.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/GameSkins.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"

namespace mindi {

namespace {

// Holds the one controller of an AppContext. The pointer does not own it: awake() fills it and
// onDestroy() clears it.
struct AdsManagerSlot {
    AdsManager* instance = nullptr;
};

} // namespace

// Null without a current context, before the first awake() and after the controller is destroyed,
// so callers have to check the result.
AdsManager* AdsManager::instance()
{
    AppContext* ctx = AppContext::current();
    auto* slot = ctx ? ctx->find<AdsManagerSlot>() : nullptr;
    return slot ? slot->instance : nullptr;
}

void AdsManager::awake()
{
    AppContext& ctx = context();
    auto& slot = ctx.getOrCreate<AdsManagerSlot>();
    // A second controller destroys its node before it takes the slot, builds an overlay or
    // registers with TableAds, so the first goes on undisturbed.
    if (slot.instance && slot.instance != this) {
        node().destroy();
        return;
    }
    slot.instance = this;
    // Above every scene, whichever is loaded.
    node().setParent(ctx.scenes().overlayRoot());
    mOverlay = &node().addChild("AdOverlay").add<AdOverlay>();
    // Sets the pacing reference 60 seconds back. With the interval of 90, the first interstitial
    // is due 30 seconds after creation rather than at once or after the full interval.
    mLastInterShownTime = now() - CREATION_OFFSET;
    ContextScope scope(ctx);
    TableAds::setCurrent(this);
}

void AdsManager::onDestroy()
{
    AppContext& ctx = context();
    auto* slot = ctx.find<AdsManagerSlot>();
    // A rejected duplicate also comes through here. It is not the slot's instance, so it must
    // leave the slot, the game state and the TableAds registration of the real controller alone.
    if (!slot || slot->instance != this)
        return;
    slot->instance = nullptr;
    ContextScope scope(ctx);
    Game::state().fullScreenAdShowing = false;
    if (TableAds::current() == this)
        TableAds::setCurrent(nullptr);
    // Ends the reward check, which would otherwise keep rescheduling itself with a pointer to a
    // destroyed controller.
    ctx.scheduler().stopAll(this);
}

double AdsManager::now() const { return context().scheduler().now(); }

AdsNetworks* AdsManager::networks() const { return context().find<AdsNetworks>(); }

// --- start-up --------------------------------------------------------------------------------

void AdsManager::StartAdManager()
{
    // Runs once. A second pass would start another chain of reward checks and request everything
    // again.
    if (_didInitializeAdsManager)
        return;
    _didInitializeAdsManager = true;
    // Read before the first request, because the unit getters choose between test and configured
    // ids by this flag. The ids below must likewise be in place before the Request calls.
    useTestAds = Game::state().useTestAds;
    const GameData& data = GameSkinData::currentGameData();
    _androidBannerID = data.androidBannerID();
    _androidInterstitialID = data.androidInterstitialID();
    _androidExitInterstitialID = data.androidExitInterstitialID();
    _androidRewardID = data.androidRewardID();
    _iosBannerID = data.iosBannerID();
    _iosInterstitialID = data.iosInterstitialID();
    _iosRewardID = data.iosRewardID();
    Game::Log("AdMob initialised");
    AdsNetworks* nets = networks();
    if (nets && nets->video && data.useVideoAds()) {
        nets->video->initialize(data.videoAdAppIDAndroid(), useTestAds);
        // The network's initialisation completes on a later frame.
        context().scheduler().after(this, 0, [this] {
            for (const char* placement : {VIDEOADBANNER, VIDEOADVIDEO, VIDEOADREWARDVIDEO})
                LoadVideoAd(placement);
        });
    }
    scheduleRewardCheck();
    RequestBanner();
    RequestInterstitial();
    RequestAppOpen();
    RequestRewardBasedVideo();
}

std::string AdsManager::bannerUnit() const { return useTestAds ? ANDROIDBANNERIDTEST : _androidBannerID; }
std::string AdsManager::interstitialUnit() const
{
    return useTestAds ? ANDROIDINTERSTITIALIDTEST : _androidInterstitialID;
}
std::string AdsManager::rewardedUnit() const { return useTestAds ? ANDROIDREWARDIDTEST : _androidRewardID; }
std::string AdsManager::appOpenUnit() const { return useTestAds ? ANDROIDAPPOPENTEST : _androidAppOpenAdID; }

// --- showing ---------------------------------------------------------------------------------

bool AdsManager::show(const LoadedAd& ad, FullScreenAd kind, AdNetworkClient* network,
                      std::function<void(bool)> finished)
{
    // Refuses when there is no overlay or it is already occupied. On false neither the finished
    // callback nor the event fires, so the caller has to handle the refusal itself.
    if (!mOverlay || mOverlay->showingFullScreen())
        return false;
    // Captures ad by value: the reference points at a caller's local, which is gone by the time
    // the player clicks.
    auto onClick = [this, ad, network] {
        if (network)
            network->reportClick(ad);
        AdsNetworks* nets = networks();
        if (nets && nets->openURL && !ad.fill.creative.clickUrl.empty())
            nets->openURL(ad.fill.creative.clickUrl);
    };
    // The closing clears the flag and raises the event before finished runs, so reward handlers
    // and closing listeners called from there already find the game state without a full-screen
    // advertisement.
    mOverlay->showFullScreen(ad, kind, onClick, [this, finished = std::move(finished)](bool completed) {
        Game::state().fullScreenAdShowing = false;
        onFullScreenAdChanged.raise(false);
        finished(completed);
    });
    // Reported only once the overlay has taken the advertisement, so a refused one counts no
    // impression.
    if (network)
        network->reportImpression(ad);
    Game::state().fullScreenAdShowing = true;
    onFullScreenAdChanged.raise(true);
    return true;
}

// --- banner ----------------------------------------------------------------------------------

void AdsManager::RequestBanner()
{
    // One banner request per controller: the flag is set before the reply and stays set, so later
    // calls do nothing.
    if (!_adsEnabled || mBannerRequested)
        return;
    mBannerRequested = true;
    AdsNetworks* nets = networks();
    if (!nets || !nets->admob)
        return;
    AdNetworkClient* admob = nets->admob;
    admob->load(bannerUnit(), "banner", [this, admob](const Result<LoadedAd>& r) {
        _admobBannerLoaded = r.ok();
        if (!r) {
            Game::Log("Banner ad failed to load with error: " + r.error());
            return;
        }
        _bannerView = r.value();
        LoadedAd ad = r.value();
        mOverlay->showBanner(ad, [this, admob, ad] {
            admob->reportClick(ad);
            AdsNetworks* n = networks();
            if (n && n->openURL && !ad.fill.creative.clickUrl.empty())
                n->openURL(ad.fill.creative.clickUrl);
        });
        admob->reportImpression(ad);
    });
}

// --- interstitials ---------------------------------------------------------------------------

void AdsManager::RequestInterstitial()
{
    if (!_adsEnabled)
        return;
    // Dropped before the new load, so admobInterstitialCanShow() is false until a reply succeeds,
    // and a failed load leaves nothing old behind.
    _interstitial.reset();
    AdsNetworks* nets = networks();
    if (!nets || !nets->admob)
        return;
    nets->admob->load(interstitialUnit(), "interstitial", [this](const Result<LoadedAd>& r) {
        if (!r) {
            Game::Log("Interstitial ad failed to load with error: " + r.error());
            return;
        }
        _interstitial = r.value();
    });
}

bool AdsManager::admobInterstitialCanShow() const { return _interstitial.has_value(); }
bool AdsManager::admobRewardedCanShow() const { return _rewardBasedVideo.has_value(); }

bool AdsManager::interstitialAdReady() { return admobInterstitialCanShow() || _videoAdVideoReady; }

// Needs a loaded interstitial from either network and 90 seconds since the reference time. Created
// at 100, the reference is 40 and one is due from 130. Shown at 200, the reference becomes 210 and
// the next is due from 300. Rewarded and app-open views do not move the reference.
bool AdsManager::goodTimeToShowInterstitial()
{
    return interstitialAdReady() && now() - mLastInterShownTime >= INTERSTITIAL_INTERVAL;
}

// Requires a stored interstitial, since it dereferences _interstitial unchecked;
// ShowInterstitial() tests that first. The stored one is cleared before showing so it cannot be
// served twice, and the closing requests its successor.
void AdsManager::showAdmobInterstitial()
{
    LoadedAd ad = *_interstitial;
    _interstitial.reset();
    AdsNetworks* nets = networks();
    const FullScreenAd kind = ad.fill.creative.kind == "video" ? FullScreenAd::Video : FullScreenAd::Interstitial;
    show(ad, kind, nets ? nets->admob : nullptr, [this](bool) {
        onInterstitialClosed.raise();
        RequestInterstitial();
    });
}

// Picks the network, then makes sure a caller hears onInterstitialClosed even if nothing could be
// shown. A forced video never falls back to the other network. Otherwise priority 1 prefers admob
// and priority 0 prefers the video network, each giving way to the other when its own is not
// loaded.
void AdsManager::ShowInterstitial(bool forceVideoAd)
{
    bool shown = false;
    if (_adsEnabled && !showingFullScreenAd()) {
        const int priority = Game::state().admobPriority;
        const bool admobCan = admobInterstitialCanShow();
        if (forceVideoAd) {
            shown = ShowVideoAdInterstitial();
        } else if (priority == 1 && admobCan) {
            showAdmobInterstitial();
            mLastInterShownTime = now() + SHOW_OFFSET;
            // With priority 1 and no admob interstitial this tries the video network. With
            // priority 0, no video and a loaded admob interstitial, neither half holds and the
            // last branch serves admob.
            shown = true;
        } else if ((priority == 0 && _videoAdVideoReady) || !admobCan) {
            shown = ShowVideoAdInterstitial();
        } else {
            showAdmobInterstitial();
            mLastInterShownTime = now() + SHOW_OFFSET;
            shown = true;
        }
    }
    // A caller waiting on a loading screen for the closing goes on at once.
    if (!shown)
        context().scheduler().after(this, 0, [this] { onInterstitialClosed.raise(); });
}

// The closing event comes from OnVideoAdFinished(), which ShowVideoAd() also calls when the
// overlay refuses the advertisement, so true here still leads to a closing.
bool AdsManager::ShowVideoAdInterstitial()
{
    if (!_videoAdVideoReady)
        return false;
    ShowVideoAd(VIDEOADVIDEO);
    mLastInterShownTime = now() + SHOW_OFFSET;
    return true;
}

// --- the video network -----------------------------------------------------------------------

void AdsManager::LoadVideoAd(const std::string& placement)
{
    AdsNetworks* nets = networks();
    if (!nets || !nets->video)
        return;
    nets->video->load(placement, placement, [this, placement](const Result<LoadedAd>& r) {
        if (!r) {
            Game::Log("Video ad " + placement + " failed to load: " + r.error());
            mVideoAds.erase(placement);
            setVideoReady(placement, false);
            return;
        }
        mVideoAds[placement] = r.value();
        setVideoReady(placement, true);
    });
}

void AdsManager::setVideoReady(const std::string& placement, bool ready)
{
    if (placement == VIDEOADBANNER)
        _videoAdBannerReady = ready;
    else if (placement == VIDEOADVIDEO)
        _videoAdVideoReady = ready;
    else if (placement == VIDEOADREWARDVIDEO)
        _videoAdRewardReady = ready;
}

void AdsManager::ShowVideoAd(const std::string& placement)
{
    auto it = mVideoAds.find(placement);
    if (it == mVideoAds.end()) {
        setVideoReady(placement, false);
        return;
    }
    // Copied out, then erased with its flag cleared before showing, so the same advertisement
    // cannot be picked again while it runs.
    LoadedAd ad = it->second;
    mVideoAds.erase(it);
    setVideoReady(placement, false);
    AdsNetworks* nets = networks();
    AdNetworkClient* video = nets ? nets->video : nullptr;
    // The rewarded placement is shown as Rewarded whatever its creative; for the others the
    // creative's kind decides.
    FullScreenAd kind = placement == VIDEOADREWARDVIDEO ? FullScreenAd::Rewarded
                        : ad.fill.creative.kind == "video" ? FullScreenAd::Video
                                                           : FullScreenAd::Interstitial;
    const bool shown = show(ad, kind, video, [this, placement, ad, video](bool completed) {
        if (completed && placement == VIDEOADREWARDVIDEO && video) {
            // Count and pending flag are set before OnVideoAdFinished() calls the reward handler,
            // which may go straight to CreditReward(). That call then finds a view to credit and
            // waits for the token instead of failing.
            ++mUncreditedViews;
            mRewardTokenPending = true;
            video->reportCompleted(ad, [this](const std::optional<std::string>& token) {
                mRewardToken = token;
                mRewardTokenPending = false;
                // The waiting call is moved out and the member cleared before it runs, because it
                // re-enters CreditReward(), which may store a new one.
                if (auto after = std::move(mAfterToken)) {
                    mAfterToken = nullptr;
                    after();
                }
            });
        }
        OnVideoAdFinished(placement, completed);
    });
    // A refused showing is finished as not completed, so the placement is loaded again and a
    // caller waiting on the "video" placement hears the closing.
    if (!shown)
        OnVideoAdFinished(placement, false);
}

void AdsManager::OnVideoAdFinished(const std::string& placement, bool completed)
{
    if (placement == VIDEOADVIDEO)
        onInterstitialClosed.raise();
    if (placement == VIDEOADREWARDVIDEO && completed && _rewardAdCallback) {
        // Moved out and cleared first, so a handler that starts another rewarded view can store
        // its own callback without it being wiped afterwards.
        RewardAdCallback handler = std::move(_rewardAdCallback);
        _rewardAdCallback = nullptr;
        handler(true, REWARD_AMOUNT);
    }
    LoadVideoAd(placement);
}

// --- rewarded --------------------------------------------------------------------------------

void AdsManager::RequestRewardBasedVideo()
{
    if (!_adsEnabled)
        return;
    _rewardBasedVideo.reset();
    AdsNetworks* nets = networks();
    if (!nets || !nets->admob)
        return;
    nets->admob->load(rewardedUnit(), "rewarded", [this](const Result<LoadedAd>& r) {
        if (!r) {
            Game::Log("Rewarded ad failed to load with error: " + r.error());
            return;
        }
        _rewardBasedVideo = r.value();
    });
}

bool AdsManager::rewardVideoReady() { return admobRewardedCanShow() || _videoAdRewardReady; }

void AdsManager::ShowRewardVideo(RewardAdCallback handler)
{
    // Returns before touching _rewardAdCallback, so a call during a running view cannot replace
    // the handler that view still has to answer.
    if (!_adsEnabled || showingFullScreenAd())
        return;
    _rewardAdCallback = std::move(handler);
    if (Game::state().admobPriority == 1 && admobRewardedCanShow()) {
        LoadedAd ad = *_rewardBasedVideo;
        _rewardBasedVideo.reset();
        AdsNetworks* nets = networks();
        AdNetworkClient* admob = nets ? nets->admob : nullptr;
        show(ad, FullScreenAd::Rewarded, admob, [this, ad, admob](bool completed) {
            if (completed) {
                // The network grants its reward before the closing is reported.
                ++mUncreditedViews;
                if (admob) {
                    // Set before the report is sent, so a reply that came back at once would not
                    // have its cleared flag overwritten.
                    mRewardTokenPending = true;
                    admob->reportCompleted(ad, [this](const std::optional<std::string>& token) {
                        mRewardToken = token;
                        mRewardTokenPending = false;
                        if (auto after = std::move(mAfterToken)) {
                            mAfterToken = nullptr;
                            after();
                        }
                    });
                }
                Game::Log("Rewarded ad granted " + std::to_string(REWARD_AMOUNT));
                if (_rewardAdCallback) {
                    // Clearing the handler here also tells OnRewardedClosed() below that the view
                    // was answered; otherwise it would report the same view as failed.
                    RewardAdCallback h = std::move(_rewardAdCallback);
                    _rewardAdCallback = nullptr;
                    h(true, REWARD_AMOUNT);
                }
            }
            OnRewardedClosed();
        });
        return;
    }
    if (_videoAdRewardReady) {
        ShowVideoAd(VIDEOADREWARDVIDEO);
        return;
    }
    // Nothing to show: the handler is not called.
}

void AdsManager::OnRewardedClosed()
{
    // A handler still stored at the closing means the view was not completed, so it gets false and
    // 0 coins.
    if (_rewardAdCallback) {
        RewardAdCallback h = std::move(_rewardAdCallback);
        _rewardAdCallback = nullptr;
        h(false, 0);
    }
    RequestRewardBasedVideo();
}

// Pays out one completed view. Without a claim service or login, amount goes to the device's own
// coins. Otherwise the view's token is claimed and the balance the service returns is applied, so
// amount is not used. With one uncredited view offline, CreditReward(500) adds 500 and reports
// true, and a second call reports false.
void AdsManager::CreditReward(int amount, std::function<void(bool)> done)
{
    auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    AdsNetworks* nets = networks();
    const bool booked = nets && nets->claimReward && nets->loggedIn && nets->loggedIn();
    if (mUncreditedViews <= 0) {
        finish(false);
        return;
    }
    if (!booked) {
        // Without a backend account the coins are the device's own.
        --mUncreditedViews;
        // The token belongs to the view just paid on the device; left in place it could be claimed
        // for a later one.
        mRewardToken.reset();
        PlayerProfile::AddCoins(amount);
        finish(true);
        return;
    }
    if (mRewardTokenPending && !mRewardToken) {
        // Parks the whole call until the token reply, which runs it again from the top. The count
        // and the login are therefore checked afresh, and a reply without a token ends in
        // done(false).
        mAfterToken = [this, amount, done] { CreditReward(amount, done); };
        return;
    }
    if (!mRewardToken) {
        finish(false);
        return;
    }
    // View and token are used up before the service answers, so a repeated call in the meantime
    // cannot claim the same token again.
    --mUncreditedViews;
    const std::string token = *mRewardToken;
    mRewardToken.reset();
    // Captures only finish and not the controller, so the reply does not depend on the controller
    // still existing.
    nets->claimReward(token, [finish](std::optional<int> balance) {
        if (!balance) {
            Game::Log("The reward was not credited", LogType::Error);
            finish(false);
            return;
        }
        if (Currency* coins = PlayerProfile::currency())
            coins->ApplyBookedBalance(*balance);
        finish(true);
    });
}

// Each run schedules the next, so the first check comes 10 seconds after the start and the chain
// lasts until onDestroy() stops it.
void AdsManager::scheduleRewardCheck()
{
    context().scheduler().after(this, REWARD_CHECK_INTERVAL, [this] {
        CheckRewardVideoReadiness();
        scheduleRewardCheck();
    });
}

// Raises the event only when readiness differs from the last check. The status starts as false, so
// the first event reports true; an advertisement loaded and used up between two checks raises
// nothing.
void AdsManager::CheckRewardVideoReadiness()
{
    const bool ready = admobRewardedCanShow() || _videoAdRewardReady;
    if (ready != mCurrentVideoStatus) {
        mCurrentVideoStatus = ready;
        OnRewardAdLoadedEvent.raise(ready);
    }
}

// --- app-open --------------------------------------------------------------------------------

void AdsManager::RequestAppOpen()
{
    AdsNetworks* nets = networks();
    if (!nets || !nets->admob)
        return;
    nets->admob->load(appOpenUnit(), "appopen", [this](const Result<LoadedAd>& r) {
        if (!r) {
            Game::Log("App open ad failed to load with error: " + r.error());
            return;
        }
        // Stored and marked ready before the event, so a listener can show it straight away.
        _appOpenAd = r.value();
        mAppLaunchAdReady = true;
        onAppOpenAdLoaded.raise();
    });
}

// The first launch never qualifies, even with -1. With frequency 3, launches 3 and 6 qualify and 4
// does not; with 1, each launch from the second does. Zero and other negative values are turned
// away before the remainder, which also avoids dividing by zero.
bool AdsManager::isLaunchAdLaunch(int launchCount, bool showOnLaunch, int frequency)
{
    if (launchCount < 2 || !showOnLaunch)
        return false;
    if (frequency == -1)
        return true;
    if (frequency <= 0)
        return false;
    return launchCount % frequency == 0;
}

bool AdsManager::goodTimeToShowAppOpenAd()
{
    const GameState& game = Game::state();
    return mAppLaunchAdReady && !_showedInterstitialAdOnlaunch &&
           isLaunchAdLaunch(PlayerPreference::launchCount(), game.showInterstitialOnLaunch,
                            game.interstitialLaunchFrequncy);
}

void AdsManager::showAppOpenAd() { showAppOpenAd(std::nullopt); }

// Uses up the run's single app-open chance. Whether or not anything is shown, the lines at the end
// mark it as spent and drop the stored advertisement, so calling this too early forfeits it until
// the next run.
void AdsManager::showAppOpenAd(const std::optional<LoadedAd>& ad)
{
    const GameState& game = Game::state();
    const std::optional<LoadedAd>& chosen = ad ? ad : _appOpenAd;
    if (!_showedInterstitialAdOnlaunch && chosen &&
        isLaunchAdLaunch(PlayerPreference::launchCount(), game.showInterstitialOnLaunch,
                         game.interstitialLaunchFrequncy)) {
        AdsNetworks* nets = networks();
        // A copy, because chosen may refer to _appOpenAd, which is reset below.
        LoadedAd shown = *chosen;
        show(shown, FullScreenAd::AppOpen, nets ? nets->admob : nullptr, [](bool) {});
    }
    _showedInterstitialAdOnlaunch = true;
    mAppLaunchAdReady = false;
    _appOpenAd.reset();
}

} // namespace mindi
