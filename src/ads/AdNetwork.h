// The two advertising networks as the advertising controller loads from them. Both are played
// by the advertising service: a request names the network and its unit (network one: a unit
// identifier; network two: a placement name), and a fill comes with its creative, whose picture
// is fetched at once and kept in the device's ad cache. Requests run through the engine's web
// requests off the main thread; every answer arrives on the main thread. A reply that is
// malformed, empty, late (past REQUEST_TIMEOUT) or whose picture does not load is a no-fill.
#pragma once

#include "ads/AdReply.h"
#include "engine/Result.h"
#include "engine/Web.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mindi {

class AppContext;

// A served advertisement, ready to show.
struct LoadedAd {
    std::string network;
    std::string unit;
    AdFill fill;
    // The creative's picture in the ad cache.
    std::string picture;
};

class AdNetworkClient {
public:
    virtual ~AdNetworkClient() = default;
    // The video network's start-up: the title's game identifier and its test mode.
    virtual void initialize(const std::string& gameId, bool testMode)
    {
        (void)gameId;
        (void)testMode;
    }
    using LoadDone = std::function<void(const Result<LoadedAd>&)>;
    // format: the unit's kind ("banner", "interstitial", "rewarded", "appopen"; placements
    // "banner", "video", "rewardedVideo").
    virtual void load(const std::string& unit, const std::string& format, LoadDone done) = 0;
    virtual void reportImpression(const LoadedAd& ad) = 0;
    virtual void reportClick(const LoadedAd& ad) = 0;
    // A rewarded view's one-time reward token, or nothing.
    using CompleteDone = std::function<void(const std::optional<std::string>& rewardToken)>;
    virtual void reportCompleted(const LoadedAd& ad, CompleteDone done) = 0;
};

// The advertising service as both network clients reach it.
class AdServiceLink {
public:
    // How long a player waits for an advertisement before it counts as no fill.
    static constexpr double REQUEST_TIMEOUT = 5.0;
    static constexpr double CONNECT_TIMEOUT = 2.0;

    // An empty address means no service: every request fails at once.
    AdServiceLink(AppContext& ctx, std::string baseUrl, std::filesystem::path cacheDir,
                  double requestTimeout = REQUEST_TIMEOUT);

    ~AdServiceLink() { *mAlive = false; }
    AdServiceLink(const AdServiceLink&) = delete;
    AdServiceLink& operator=(const AdServiceLink&) = delete;

    const std::string& baseUrl() const { return mBaseUrl; }
    // Requests sent whose answers have not arrived yet.
    int pending() const { return mWeb ? mWeb->pending() : 0; }

    using Done = std::function<void(const Result<WebReply>&)>;
    void post(const std::string& path, std::string body, Done done, const std::string& ticket = {});
    // The picture of a creative, from the cache or the service; its file path.
    void fetchCreative(const AdCreativeInfo& creative, std::function<void(const Result<std::string>&)> done);
    // Credits a completed rewarded view to the logged-in player: the new balance, or nothing.
    void claimReward(const std::string& rewardToken, const std::string& ticket,
                     std::function<void(std::optional<int> balance)> done);

private:
    AppContext& mCtx;
    std::string mBaseUrl;
    std::filesystem::path mCacheDir;
    double mTimeout = REQUEST_TIMEOUT;
    // Answers posted without a request (no service, a cached picture) are dropped with the link.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    std::unique_ptr<Web> mWeb;
};

// One network of the advertising service.
class ServiceAdNetwork : public AdNetworkClient {
public:
    // network: "admob" or "video"; the video network names its game and test mode.
    ServiceAdNetwork(AdServiceLink& link, std::string network, std::string gameId = {}, bool testMode = false);

    void initialize(const std::string& gameId, bool testMode) override
    {
        mGameId = gameId;
        mTestMode = testMode;
    }
    void load(const std::string& unit, const std::string& format, LoadDone done) override;
    void reportImpression(const LoadedAd& ad) override;
    void reportClick(const LoadedAd& ad) override;
    void reportCompleted(const LoadedAd& ad, CompleteDone done) override;

private:
    AdServiceLink& mLink;
    std::string mNetwork;
    std::string mGameId;
    bool mTestMode = false;
};

} // namespace mindi
