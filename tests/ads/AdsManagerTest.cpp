// The advertising controller on the manual clock over two stand-in networks: the pacing of
// interstitials, the network each kind comes from by "admobpriority", readiness of both
// networks, the rewarded reward, the launch advertisement's rule, test units and no-fill.
#include "ads/AdsManager.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "engine/Input.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace mindi;

namespace {

// A network whose units fill or not as the test says; answers come on the next frame, as the
// real clients' do.
struct FakeNetwork : AdNetworkClient {
    AppContext& ctx;
    std::string name;
    // Looked up when a request is made, so a change affects later requests only; an advertisement
    // already loaded stays loaded.
    std::set<std::string> filling; // formats that fill; "*": all
    std::vector<std::string> requestedUnits;
    // Holds formats, not units. The two networks use different names for the same kind,
    // "interstitial" against "video" and "rewarded" against "rewardedVideo", and the tests tell
    // them apart by that.
    std::vector<std::string> impressions;
    int completions = 0;

    FakeNetwork(AppContext& c, std::string n) : ctx(c), name(std::move(n)) {}

    void load(const std::string& unit, const std::string& format, LoadDone done) override
    {
        requestedUnits.push_back(unit);
        const bool fill = filling.count("*") || filling.count(format);
        LoadedAd ad;
        ad.network = name;
        ad.unit = unit;
        // Numbered by request, so ids differ within one network: "ab1", "ab2" and so on, which are
        // also plain hex digits.
        ad.fill.viewId = "ab" + std::to_string(requestedUnits.size());
        ad.fill.format = format;
        ad.fill.rewarded = format == "rewarded" || format == "rewardedVideo";
        ad.fill.creative.id = 1;
        // The format "video" is the second network's interstitial and is not rewarded, so it
        // becomes a "fullscreen" creative with duration 0. Only "rewarded" and "rewardedVideo"
        // give a "video" creative, which lasts 15 s.
        ad.fill.creative.kind = ad.fill.rewarded ? "video" : format == "banner" ? "banner" : "fullscreen";
        ad.fill.creative.format = "svg";
        ad.fill.creative.duration = ad.fill.rewarded ? 15 : 0;
        ad.picture = "/nowhere/creative.svg";
        // The closure holds copies of the advertisement and the callback, because load has
        // returned and its locals are gone by the time the closure runs.
        ctx.post([fill, ad, done] {
            if (fill)
                done(Result<LoadedAd>(ad));
            else
                done(Result<LoadedAd>(Error{"no fill"}));
        });
    }
    void reportImpression(const LoadedAd& ad) override { impressions.push_back(ad.fill.format); }
    void reportClick(const LoadedAd&) override {}
    void reportCompleted(const LoadedAd&, CompleteDone done) override
    {
        // The count rises at once but the token arrives only with a later frame, so a test must
        // run a frame after the completion before it can expect a reward. The first token is
        // "cafe1".
        ++completions;
        std::string token = "cafe" + std::to_string(completions);
        ctx.post([done, token] { done(token); });
    }
};

struct AdsManagerTest : ::testing::Test {
    // Declared before the scope and the two networks because all three are built from it, and so
    // it is also destroyed after them.
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    FakeNetwork admob{ctx, "admob"};
    FakeNetwork video{ctx, "video"};
    // Borrowed from the node that the constructor adds to the world; the fixture never deletes it.
    AdsManager* ads = nullptr;

    AdsManagerTest()
    {
        // The device's own coins: no backend account here.
        static_cast<DesktopPlatform&>(ctx.platform()).overrideReachability(NetworkReachability::NotReachable);
        // This is the object shared by everything in the context, so a test can still change it
        // after the manager exists, as the logged-in test does with its callbacks.
        AdsNetworks& nets = ctx.getOrCreate<AdsNetworks>();
        nets.admob = &admob;
        nets.video = &video;
        ctx.world().addChild("Scene");
        ads = &ctx.world().addChild("AdsManager").add<AdsManager>();
    }

    void step(double dt = 1.0 / 32.0)
    {
        // The clock moves first so that the frame already sees the new time. The default step of
        // 1/32 s is exact in binary, so adding it many times gathers no rounding error.
        ctx.manualClock()->advance(dt);
        ctx.frame();
    }
    void run(double seconds)
    {
        const double end = ctx.scheduler().now() + seconds;
        // The last step is shortened to land on the end: 0.2 s is six steps of 0.03125 and one of
        // 0.0125. The 1e-9 keeps a rounding remainder from causing one more, almost empty frame.
        while (ctx.scheduler().now() + 1e-9 < end)
            step(std::min(1.0 / 32.0, end - ctx.scheduler().now()));
    }
    void start(std::set<std::string> admobFills, std::set<std::string> videoFills)
    {
        // The fills must be set before the manager starts, because a network decides on the fill
        // at the moment it is asked. The two frames then deliver the posted answers and use up
        // 1/16 s, which the timing tests have to allow for.
        admob.filling = std::move(admobFills);
        video.filling = std::move(videoFills);
        ads->StartAdManager();
        step();
        step();
    }
    AdOverlay& overlay() { return *ads->overlay(); }
    // Runs a full-window advertisement to its end and closes it.
    void watchAndClose(double seconds = 16)
    {
        // The default of 16 s outlasts the 15 s rewarded creative, so the view counts as
        // completed. The frame after the close lets posted work, such as the token, arrive.
        run(seconds);
        ASSERT_TRUE(overlay().closeAvailable());
        overlay().close();
        step();
    }
};

} // namespace

TEST_F(AdsManagerTest, TheFirstInterstitialIsDueThirtySecondsAfterCreationThenOneHundredAfterEachShow)
{
    start({"*"}, {});
    ASSERT_TRUE(ads->interstitialAdReady());
    EXPECT_FALSE(ads->goodTimeToShowInterstitial()) << "none right after start-up";
    // Start-up took 0.0625 s, so this reaches 29.5625 s, just short of the thirty; the next half
    // second reaches 30.0625 s.
    run(29.5);
    EXPECT_FALSE(ads->goodTimeToShowInterstitial());
    run(0.5);
    EXPECT_TRUE(ads->goodTimeToShowInterstitial());
    ads->ShowInterstitial(false);
    EXPECT_TRUE(ads->showingFullScreenAd());
    watchAndClose(3.2);
    EXPECT_TRUE(ads->interstitialAdReady()) << "closing requests the next one";
    // The pause counts from the show, not from the close. Taking off the 3.2 s watched and the one
    // frame after closing leaves the clock 99.9 s after the show, and the 0.2 s below carries it
    // to 100.1 s.
    run(99.9 - 3.2 - 1.0 / 32);
    EXPECT_FALSE(ads->goodTimeToShowInterstitial());
    run(0.2);
    EXPECT_TRUE(ads->goodTimeToShowInterstitial());
}

TEST_F(AdsManagerTest, PriorityChoosesTheNetworkOfAnInterstitial)
{
    struct Case {
        int priority;
        bool admobReady, videoReady;
        // In these rows only priority 0 prefers the video network; 1, -1 and 7 prefer the other.
        // Whichever is preferred, an interstitial falls back to the network that has one.
        const char* shownBy; // nullptr: nothing
    } cases[] = {
        {0, true, true, "video"},   {1, true, true, "admob"},    {-1, true, true, "admob"},
        {1, false, true, "video"},  {0, true, false, "admob"},   {-1, false, true, "video"},
        {1, true, false, "admob"},  {0, false, false, nullptr},  {7, true, true, "admob"},
    };
    for (const Case& c : cases) {
        // Each row gets its own context, manager and networks, so no loaded advertisement or
        // pacing is carried from one row to the next.
        AppContext device{AppOptions::manual()};
        ContextScope inner(device);
        FakeNetwork a{device, "admob"}, v{device, "video"};
        device.getOrCreate<AdsNetworks>() = AdsNetworks{&a, &v, {}, {}, {}};
        AdsManager& m = device.world().addChild("AdsManager").add<AdsManager>();
        Game::state().admobPriority = c.priority;
        if (c.admobReady)
            a.filling = {"interstitial"};
        if (c.videoReady)
            v.filling = {"video"};
        m.StartAdManager();
        // Three frames bring the clock to 0.3 s, long before the first interstitial is due. The
        // show below works all the same, so ShowInterstitial(false) does not enforce the pacing; a
        // caller has to ask goodTimeToShowInterstitial first.
        for (int i = 0; i < 3; ++i) {
            device.manualClock()->advance(0.1);
            device.frame();
        }
        int closed = 0;
        // Added before the show, because with nothing to show the closing is announced straight
        // away and a later listener would miss it.
        m.onInterstitialClosed.add([&closed] { ++closed; });
        m.ShowInterstitial(false);
        device.manualClock()->advance(0.1);
        device.frame();
        // The format is checked as well as the network, so that an impression of another kind is
        // not taken for the interstitial. An empty string stands for "nobody showed it" and
        // matches a null shownBy.
        const std::string by = !a.impressions.empty() && a.impressions.back() == "interstitial" ? "admob"
                               : !v.impressions.empty() && v.impressions.back() == "video"      ? "video"
                                                                                                : "";
        SCOPED_TRACE("priority " + std::to_string(c.priority) + " admob " + std::to_string(c.admobReady) + " video " +
                     std::to_string(c.videoReady));
        EXPECT_EQ(by, c.shownBy ? c.shownBy : "");
        EXPECT_EQ(m.showingFullScreenAd(), c.shownBy != nullptr);
        EXPECT_EQ(closed, c.shownBy ? 0 : 1) << "with nothing to show the caller hears of a closing at once";
    }
}

TEST_F(AdsManagerTest, ReadinessOfBothNetworksInEveryCombination)
{
    // Each bit turns on one fill: 1 and 2 are the first network's interstitial and rewarded, 4 and
    // 8 the video network's. Mask 6, for example, takes the rewarded from the first and the
    // interstitial from the second, so both general answers are true while _videoAdRewardReady
    // stays false.
    for (int mask = 0; mask < 16; ++mask) {
        AppContext device{AppOptions::manual()};
        ContextScope inner(device);
        FakeNetwork a{device, "admob"}, v{device, "video"};
        device.getOrCreate<AdsNetworks>() = AdsNetworks{&a, &v, {}, {}, {}};
        AdsManager& m = device.world().addChild("AdsManager").add<AdsManager>();
        if (mask & 1)
            a.filling.insert("interstitial");
        if (mask & 2)
            a.filling.insert("rewarded");
        if (mask & 4)
            v.filling.insert("video");
        if (mask & 8)
            v.filling.insert("rewardedVideo");
        m.StartAdManager();
        for (int i = 0; i < 3; ++i) {
            device.manualClock()->advance(0.1);
            device.frame();
        }
        SCOPED_TRACE(mask);
        EXPECT_EQ(m.interstitialAdReady(), (mask & 1) || (mask & 4));
        EXPECT_EQ(m.rewardVideoReady(), (mask & 2) || (mask & 8));
        EXPECT_EQ(m._videoAdVideoReady, (mask & 4) != 0);
        EXPECT_EQ(m._videoAdRewardReady, (mask & 8) != 0);
    }
}

TEST_F(AdsManagerTest, ARewardedAdvertisementFallsBackToTheVideoNetworkAndPaysFiveHundred)
{
    struct Case {
        // Rewarded advertisements read the priority differently from interstitials: at -1 the
        // video network is chosen even when both are ready, and the first network is not used even
        // when it alone has one. At 1 the first network leads and the video network is the
        // fallback.
        int priority;
        bool admobReady, videoReady;
        const char* shownBy;
    } cases[] = {
        {1, false, true, "video"}, {1, true, true, "admob"}, {-1, true, true, "video"},
        {0, true, true, "video"},  {-1, true, false, nullptr},
    };
    for (const Case& c : cases) {
        AppContext device{AppOptions::manual()};
        ContextScope inner(device);
        FakeNetwork a{device, "admob"}, v{device, "video"};
        device.getOrCreate<AdsNetworks>() = AdsNetworks{&a, &v, {}, {}, {}};
        AdsManager& m = device.world().addChild("AdsManager").add<AdsManager>();
        Game::state().admobPriority = c.priority;
        if (c.admobReady)
            a.filling = {"rewarded"};
        if (c.videoReady)
            v.filling = {"rewardedVideo"};
        m.StartAdManager();
        for (int i = 0; i < 3; ++i) {
            device.manualClock()->advance(0.1);
            device.frame();
        }
        std::vector<std::pair<bool, int>> reports;
        m.ShowRewardVideo([&reports](bool completed, int amount) { reports.emplace_back(completed, amount); });
        SCOPED_TRACE("priority " + std::to_string(c.priority));
        ASSERT_EQ(m.showingFullScreenAd(), c.shownBy != nullptr);
        if (!c.shownBy) {
            // This differs from an interstitial, where the closing is announced even if nothing
            // was shown. A caller waiting on this callback must be ready for it never to come.
            EXPECT_TRUE(reports.empty()) << "nothing shown, nothing called";
            continue;
        }
        // 128 frames of 0.125 s make 16 s, one more than the creative lasts.
        for (int i = 0; i < 16 * 8; ++i) {
            device.manualClock()->advance(0.125);
            device.frame();
        }
        m.overlay()->close();
        // The token is posted by the fake network, so the report may need this frame to come
        // through.
        device.frame();
        FakeNetwork& shown = std::string(c.shownBy) == "admob" ? a : v;
        EXPECT_EQ(shown.completions, 1);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], std::make_pair(true, AdsManager::REWARD_AMOUNT));
    }
}

TEST_F(AdsManagerTest, ARewardedAdvertisementClosedEarlyGrantsNothing)
{
    Game::state().admobPriority = 1;
    start({"rewarded"}, {"rewardedVideo"});
    std::vector<std::pair<bool, int>> reports;
    auto record = [&reports](bool completed, int amount) { reports.emplace_back(completed, amount); };
    // Network one reports an early close as not completed.
    ads->ShowRewardVideo(record);
    // Five of the fifteen seconds: the overlay may be closed here, but the view is not complete.
    run(5);
    overlay().close();
    step();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(false, 0));
    EXPECT_EQ(admob.completions, 0);
    // The video network does not call at all (priority 0 leaves network one aside).
    Game::state().admobPriority = 0;
    ads->ShowRewardVideo(record);
    ASSERT_TRUE(ads->showingFullScreenAd());
    run(5);
    overlay().close();
    step();
    // Still the single report from the first network; the second early close added none.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(video.completions, 0);
    // Starts as true so that the false below proves the callback ran. No frame is stepped in
    // between, so the refusal has to come within the call.
    bool credited = true;
    ads->CreditReward(500, [&credited](bool ok) { credited = ok; });
    EXPECT_FALSE(credited) << "no completed view, no coins";
}

TEST_F(AdsManagerTest, ACompletedViewCreditsFiveHundredOnceOnTheDevice)
{
    start({}, {"rewardedVideo"});
    const int before = PlayerProfile::totalCoins();
    int reported = 0;
    // Three outcomes stay distinct: 0 if never called, -1 for an incomplete view, otherwise the
    // amount.
    ads->ShowRewardVideo([&reported](bool completed, int amount) { reported = completed ? amount : -1; });
    watchAndClose();
    step();
    EXPECT_EQ(reported, 500);
    std::vector<bool> credits;
    ads->CreditReward(reported, [&credits](bool ok) { credits.push_back(ok); });
    // The first credit uses up the completed view, so the same request repeated is refused and the
    // coins rise by 500, not 1000.
    ads->CreditReward(reported, [&credits](bool ok) { credits.push_back(ok); });
    EXPECT_EQ(credits, (std::vector<bool>{true, false}));
    EXPECT_EQ(PlayerProfile::totalCoins(), before + 500);
}

TEST_F(AdsManagerTest, ALoggedInPlayersRewardIsCreditedAtTheServiceWithTheViewsToken)
{
    std::vector<std::string> claimed;
    AdsNetworks& nets = ctx.getOrCreate<AdsNetworks>();
    nets.loggedIn = [] { return true; };
    // With loggedIn true, the reward must go through this callback instead of the device's own
    // coins. It answers within the call, so the test needs no frame before checking.
    nets.claimReward = [&claimed](const std::string& token, std::function<void(std::optional<int>)> done) {
        claimed.push_back(token);
        done(std::nullopt); // the service refused: nothing is credited here either
    };
    start({}, {"rewardedVideo"});
    const int before = PlayerProfile::totalCoins();
    ads->ShowRewardVideo([](bool, int) {});
    watchAndClose();
    step();
    bool credited = true;
    ads->CreditReward(500, [&credited](bool ok) { credited = ok; });
    EXPECT_EQ(claimed, std::vector<std::string>{"cafe1"});
    EXPECT_FALSE(credited);
    EXPECT_EQ(PlayerProfile::totalCoins(), before);
    // The service refused the first claim, yet the token is spent all the same: a second request
    // must not send it again.
    ads->CreditReward(500, [&credited](bool ok) { credited = ok; });
    EXPECT_EQ(claimed.size(), 1u) << "a token is claimed once";
}

TEST_F(AdsManagerTest, TheLaunchAdvertisementComesOnLaunchesThreeSixNine)
{
    for (int launch = 1; launch <= 9; ++launch) {
        // A positive interval n means every nth launch, 0 means never, and -1 means every launch
        // from the second on. The false flag overrides the interval.
        EXPECT_EQ(AdsManager::isLaunchAdLaunch(launch, true, 3), launch % 3 == 0) << launch;
        EXPECT_FALSE(AdsManager::isLaunchAdLaunch(launch, true, 0)) << launch;
        EXPECT_EQ(AdsManager::isLaunchAdLaunch(launch, true, -1), launch >= 2) << launch;
        EXPECT_FALSE(AdsManager::isLaunchAdLaunch(launch, false, 3)) << launch;
    }
}

TEST_F(AdsManagerTest, LaunchesOneToThreeAndASecondAppOpenLoadInOneProcess)
{
    for (int launch = 1; launch <= 3; ++launch) {
        AppContext device{AppOptions::manual()};
        ContextScope inner(device);
        FakeNetwork a{device, "admob"}, v{device, "video"};
        a.filling = {"appopen"};
        device.getOrCreate<AdsNetworks>() = AdsNetworks{&a, &v, {}, {}, {}};
        PlayerPreference::setLaunchCount(launch);
        AdsManager& m = device.world().addChild("AdsManager").add<AdsManager>();
        int loaded = 0;
        m.onAppOpenAdLoaded.add([&loaded] { ++loaded; });
        m.StartAdManager();
        device.manualClock()->advance(0.1);
        device.frame();
        // The advertisement loads on every launch; the launch rule decides only whether it is
        // shown.
        ASSERT_EQ(loaded, 1);
        SCOPED_TRACE(launch);
        EXPECT_EQ(m.goodTimeToShowAppOpenAd(), launch == 3);
        // Called on launches 1 and 2 as well, where it must show nothing. Even then the call uses
        // up the decision for this process.
        m.showAppOpenAd();
        EXPECT_EQ(m.showingFullScreenAd(), launch == 3);
        EXPECT_FALSE(m.goodTimeToShowAppOpenAd()) << "decided for this process";
        if (launch == 3) {
            m.overlay()->close();
            // Forty frames make 4 s, longer than the 3.2 s after which the first test finds the
            // close control available, so the second close takes effect.
            for (int i = 0; i < 40; ++i) {
                device.manualClock()->advance(0.1);
                device.frame();
            }
            m.overlay()->close();
            EXPECT_FALSE(m.showingFullScreenAd());
            // A fresh load succeeds and is announced, so the refusal to show that follows cannot
            // be blamed on a missing advertisement.
            m.RequestAppOpen();
            device.manualClock()->advance(0.1);
            device.frame();
            EXPECT_EQ(loaded, 2);
            EXPECT_FALSE(m.goodTimeToShowAppOpenAd());
            m.showAppOpenAd();
            EXPECT_FALSE(m.showingFullScreenAd()) << "at most one app-open advertisement a process";
        }
    }
}

TEST_F(AdsManagerTest, TestAdsSwitchEveryRequestToThePublishedTestUnits)
{
    // Must be set before the start, since that is when the units are requested.
    Game::state().useTestAds = true;
    start({"*"}, {});
    // Turning the list into a set makes the comparison ignore the order of the requests and any
    // repeats.
    const std::set<std::string> units(admob.requestedUnits.begin(), admob.requestedUnits.end());
    EXPECT_EQ(units, (std::set<std::string>{AdsManager::ANDROIDBANNERIDTEST, AdsManager::ANDROIDINTERSTITIALIDTEST,
                                            AdsManager::ANDROIDREWARDIDTEST, AdsManager::ANDROIDAPPOPENTEST}));
    EXPECT_TRUE(ads->useTestAds);
}

TEST_F(AdsManagerTest, WithoutTestAdsTheConfiguredUnitsAreAsked)
{
    start({"*"}, {});
    for (const std::string& unit : admob.requestedUnits)
        EXPECT_EQ(unit.find("3940256099942544"), std::string::npos) << unit;
    // One request each for banner, interstitial, rewarded and app-open. The count also keeps the
    // loop above from passing on an empty list.
    EXPECT_EQ(admob.requestedUnits.size(), 4u);
}

TEST_F(AdsManagerTest, NoFillAnywhereLeavesEveryCallerGoingOn)
{
    start({}, {});
    // Past the thirty-second wait, so the missing advertisement is the only thing left that can
    // make the answers below false.
    run(31);
    EXPECT_FALSE(ads->interstitialAdReady());
    EXPECT_FALSE(ads->goodTimeToShowInterstitial());
    EXPECT_FALSE(ads->rewardVideoReady());
    EXPECT_FALSE(ads->isInterstitialDue());
    int closed = 0;
    ads->onInterstitialClosed.add([&closed] { ++closed; });
    ads->showInterstitial();
    step();
    EXPECT_EQ(closed, 1) << "a table waiting for the closing goes on at once";
    bool called = false;
    ads->ShowRewardVideo([&called](bool, int) { called = true; });
    // Longer than a whole rewarded view, so a late callback would be caught too.
    run(20);
    EXPECT_FALSE(called);
    EXPECT_FALSE(ads->showingFullScreenAd());
    EXPECT_FALSE(overlay().bannerShown());
}

TEST_F(AdsManagerTest, RewardedReadinessIsReportedEveryTenSecondsWhenItChanges)
{
    std::vector<bool> reports;
    ads->OnRewardAdLoadedEvent.add([&reports](bool ready) { reports.push_back(ready); });
    start({}, {"rewardedVideo"});
    // With the 0.0625 s of start-up this is 9.5625 s, before the first check; one more second
    // takes it past 10 s.
    run(9.5);
    EXPECT_TRUE(reports.empty()) << "the first check is 10 s after start-up";
    run(1);
    EXPECT_EQ(reports, std::vector<bool>{true});
    run(20);
    EXPECT_EQ(reports, std::vector<bool>{true}) << "unchanged readiness is not reported again";
    // The advertisement already loaded can still be shown. Only the request for its successor goes
    // unfilled, which turns readiness to false by the next check.
    video.filling.clear();
    ads->ShowRewardVideo([](bool, int) {});
    watchAndClose();
    run(10);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(AdsManagerTest, TheBannerMakesRoomForTheScenesAboveIt)
{
    start({"banner"}, {});
    ASSERT_TRUE(overlay().bannerShown());
    Node* scene = ctx.world().child("Scene");
    ASSERT_NE(scene, nullptr);
    // The scale is the share of the 720 units of height left above the banner. A banner 72 high,
    // for example, would give 0.9, and the scene would move right by 1280 * 0.1 / 2 = 64 to stay
    // centred.
    const float s = AdOverlay::sceneScale();
    EXPECT_FLOAT_EQ(scene->scale().y, s);
    // The scene's bottom edge meets the banner's top edge.
    EXPECT_FLOAT_EQ(720 * s, 720 - AdOverlay::BANNER_HEIGHT);
    EXPECT_FLOAT_EQ(scene->position().x, 1280 * (1 - s) / 2);
    Node& later = ctx.world().addChild("LaterScene");
    step();
    EXPECT_FLOAT_EQ(later.scale().x, s) << "a scene loaded later fits too";
}

TEST_F(AdsManagerTest, TheBackKeyClosesAFullWindowAdvertisementOnlyOnceItsCloseControlIsThere)
{
    start({"interstitial"}, {});
    run(30);
    ads->ShowInterstitial(false);
    ASSERT_TRUE(ads->showingFullScreenAd());
    EXPECT_TRUE(Game::state().fullScreenAdShowing) << "the scenes leave the back key alone";
    // Press and release both come before the frame, so a key tapped within a single frame has to
    // be noticed.
    ctx.input().keyDown(Key::Back);
    ctx.input().keyUp(Key::Back);
    step();
    EXPECT_TRUE(ads->showingFullScreenAd()) << "not before the close control";
    run(3);
    ctx.input().keyDown(Key::Back);
    ctx.input().keyUp(Key::Back);
    step();
    EXPECT_FALSE(ads->showingFullScreenAd());
    // The flag must be cleared with the close, or the scenes would go on ignoring the back key.
    EXPECT_FALSE(Game::state().fullScreenAdShowing);
}
