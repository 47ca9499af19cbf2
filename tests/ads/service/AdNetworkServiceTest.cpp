// The two network clients and the controller against the real advertising service: fills with
// their pictures, no-fill from the service's fill rates, a slow unit past the time a player
// waits, a creative that does not load, and a logged-in player's rewarded view credited once
// through the account's coins.
#include "../../account/service/ServiceDevice.h"

#include "ads/AdsManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace mindi;
using namespace mindi::test;
using nlohmann::json;

namespace {

// A file that cannot be opened gives an empty string, so a caller's search for content fails as an
// ordinary expectation.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One simulated device talking to a running service. The link and the networks are created, driven
// and destroyed inside device->with, and a test calls connect first because nothing else here
// creates them.
struct AdsService : ServiceFixture {
    std::unique_ptr<Device> device;
    // The networks go after the link, as in the program.
    std::unique_ptr<ServiceAdNetwork> admob, video;
    std::unique_ptr<AdServiceLink> link;
    mindi::test::TempDir cache;

    // The timeout is a parameter so that a test can give up on a slow unit early instead of
    // waiting for the program's own limit.
    void connect(double timeout = AdServiceLink::REQUEST_TIMEOUT)
    {
        start();
        device = std::make_unique<Device>("device-ads", port());
        device->with([&] {
            link = std::make_unique<AdServiceLink>(*device->ctx, "http://127.0.0.1:" + std::to_string(port()),
                                                   cache.path(), timeout);
            admob = std::make_unique<ServiceAdNetwork>(*link, "admob");
            video = std::make_unique<ServiceAdNetwork>(*link, "video", "mindi-video-android");
            return 0;
        });
    }
    void TearDown() override
    {
        // Networks go first, then the link they were built on, then the device whose context the
        // link uses. A test that ended before connect has no device, and the block is skipped.
        if (device)
            device->with([&] {
                admob.reset();
                video.reset();
                link.reset();
                return 0;
            });
        device.reset();
    }
    // Frames until every advertising answer has arrived.
    void settle()
    {
        // A limit in wall-clock time. When it passes, the loop just ends; the missing answer then
        // shows up in the caller's own checks.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            device->with([&] {
                // Game time moves only here, by a sixtieth of a second per pass, and does not keep
                // step with the wall clock.
                device->ctx->manualClock()->advance(1.0 / 60.0);
                device->ctx->frame();
                return 0;
            });
            // Both the link and the account manager must be idle, since advertising and account
            // requests are counted separately.
            if (link->pending() == 0 && device->manager->pendingRequests() == 0)
                break;
            // Answers come over a real connection, so the loop has to give up some real time for
            // them to arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more frame after the last answer lets work queued during the final pass run before
        // the caller looks at results.
        device->with([&] {
            device->ctx->frame();
            return 0;
        });
    }
    Result<LoadedAd> load(AdNetworkClient& network, const std::string& unit, const std::string& format)
    {
        std::optional<Result<LoadedAd>> got;
        device->with([&] {
            network.load(unit, format, [&got](const Result<LoadedAd>& r) { got = r; });
            return 0;
        });
        // Twice, because the closing frame of the first call can itself start a request, such as
        // the picture that follows a fill, and that call no longer waits for it.
        settle();
        settle();
        EXPECT_TRUE(got.has_value());
        // Without an answer the test gets an error result to fail on, rather than a read from an
        // empty optional.
        return got ? *got : Result<LoadedAd>(Error{"no answer"});
    }
};

} // namespace

TEST_F(AdsService, AFillArrivesWithItsPictureInTheCache)
{
    connect();
    auto ad = load(*admob, "mindi-ads-android-banner", "banner");
    ASSERT_TRUE(ad) << ad.error();
    EXPECT_EQ(ad->fill.creative.kind, "banner");
    EXPECT_TRUE(std::filesystem::is_regular_file(ad->picture));
    // Looks into the file itself: a path to an existing file would not prove that the picture was
    // written to it.
    EXPECT_NE(fileText(ad->picture).find("<svg"), std::string::npos);
    auto placement = load(*video, "rewardedVideo", "rewardedVideo");
    ASSERT_TRUE(placement) << placement.error();
    EXPECT_TRUE(placement->fill.rewarded);
    EXPECT_GT(placement->fill.creative.duration, 0);
}

TEST_F(AdsService, NoFillASlowUnitAndAMissingCreativeAreFailures)
{
    // Half a second is well below the 1.5 s delay set further down, so the client's own limit
    // decides the outcome.
    connect(0.5);
    // A fill rate of 0 means the service never fills this unit, which makes the no-fill certain
    // and not a matter of chance.
    ASSERT_EQ(admin({"ads-set-fill", "admob", "mindi-ads-android-interstitial", "0"}).first, 0);
    EXPECT_FALSE(load(*admob, "mindi-ads-android-interstitial", "interstitial"));
    // Rate 1 with a delay of 1500 ms: the unit would fill every time, only too late, so the
    // failure can come from nothing but the waiting time.
    ASSERT_EQ(admin({"ads-set-fill", "video", "video", "1", "1500"}).first, 0);
    const auto started = std::chrono::steady_clock::now();
    auto slow = load(*video, "video", "video");
    EXPECT_FALSE(slow) << "an answer later than the player waits is no fill";
    // 1400 ms is less than the service's delay, so staying under it proves that the client gave up
    // by itself and did not wait for the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
    std::optional<Result<std::string>> picture;
    device->with([&] {
        AdCreativeInfo missing;
        // An id the service has no creative for; the fetch must still call back, with an error.
        missing.id = 999;
        missing.format = "svg";
        link->fetchCreative(missing, [&picture](const Result<std::string>& r) { picture = r; });
        return 0;
    });
    settle();
    ASSERT_TRUE(picture.has_value());
    // This tests the result inside the optional; that a result arrived at all was asserted just
    // before.
    EXPECT_FALSE(*picture);
}

TEST_F(AdsService, ALoggedInPlayersWatchedRewardIsCreditedOnceByTheService)
{
    connect();
    device->login();
    AdsManager* ads = nullptr;
    device->with([&] {
        // The networks and both callbacks are filled in before the manager is added and asked for
        // a video, so it finds them on its first request.
        AdsNetworks& nets = device->ctx->getOrCreate<AdsNetworks>();
        nets.admob = admob.get();
        nets.video = video.get();
        nets.loggedIn = [this] { return device->manager->loggedInToCurrentSession(); };
        // The claim carries the token of the watched view together with the player's session
        // ticket, which lets the service book the coins on the right account.
        nets.claimReward = [this](const std::string& token, std::function<void(std::optional<int>)> done) {
            link->claimReward(token, device->manager->sessionTicket(), std::move(done));
        };
        ads = &device->ctx->world().addChild("AdsManager").add<AdsManager>();
        ads->LoadVideoAd(AdsManager::VIDEOADREWARDVIDEO);
        return 0;
    });
    settle();
    settle();
    ASSERT_TRUE(ads->rewardVideoReady());
    // Tells three outcomes apart: 0 when nothing was reported, -1 for a view that did not count as
    // completed, otherwise the amount.
    int reported = 0;
    device->with([&] {
        ads->ShowRewardVideo([&reported](bool completed, int amount) { reported = completed ? amount : -1; });
        return 0;
    });
    ASSERT_TRUE(ads->showingFullScreenAd());
    device->advance(16);
    device->with([&] {
        ads->overlay()->close();
        return 0;
    });
    settle();
    settle();
    EXPECT_EQ(reported, 500);
    std::vector<bool> credits;
    device->with([&] {
        ads->CreditReward(reported, [&credits](bool ok) { credits.push_back(ok); });
        return 0;
    });
    settle();
    // The same amount is credited a second time with no new view behind it, and must be refused.
    device->with([&] {
        ads->CreditReward(reported, [&credits](bool ok) { credits.push_back(ok); });
        return 0;
    });
    settle();
    EXPECT_EQ(credits, (std::vector<bool>{true, false}));
    // The credit of 500 brings the total to 1500; had the second call counted too, it would be
    // 2000.
    EXPECT_EQ(device->with([] { return PlayerProfile::totalCoins(); }), 1500);
    const std::string id = device->with([] { return PlayerProfile::playFabID(); });
    json p = player(id);
    EXPECT_EQ(p["VirtualCurrency"]["CN"], 1500) << "booked by the service, not sent again by the game";
    int rewards = 0;
    // Counts ledger entries whose reason starts with the prefix: rfind with position 0 can match
    // only at the beginning.
    for (const json& l : p["Ledger"])
        rewards += l["reason"].get<std::string>().rfind("RewardedAdView ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(rewards, 1);
}
