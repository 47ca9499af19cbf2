/*
 * Carries advertising requests to the service as JSON posts and turns the replies into values for
 * the callers. Loading an advertisement takes two steps: a request for a fill, then the fetch of
 * its creative's picture, and the caller hears of success only when the picture has a file path.
 * Every request goes through AdServiceLink::post, which also answers when there is no service. The
 * network clients hold a reference to the link, so it must outlive them.
 */
#include "ads/AdNetwork.h"

#include "engine/AppContext.h"
#include "engine/FileIo.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace mindi {

using nlohmann::json;

AdServiceLink::AdServiceLink(AppContext& ctx, std::string baseUrl, std::filesystem::path cacheDir,
                             double requestTimeout)
    : mCtx(ctx), mBaseUrl(std::move(baseUrl)), mCacheDir(std::move(cacheDir)), mTimeout(requestTimeout)
{
    while (!mBaseUrl.empty() && mBaseUrl.back() == '/')
        mBaseUrl.pop_back();
    // mWeb stays null without an address, and post takes that as its sign that there is no
    // service.
    if (!mBaseUrl.empty())
        mWeb = std::make_unique<Web>(ctx);
}

void AdServiceLink::post(const std::string& path, std::string body, Done done, const std::string& ticket)
{
    // The lambda holds its own share of the alive flag, so it can still read it after the link is
    // destroyed, and then drops the answer.
    if (!mWeb) {
        // No service: the answer still comes on a later frame, like any other.
        mCtx.post([alive = mAlive, done = std::move(done)] {
            if (*alive)
                done(Result<WebReply>(Error{"no advertising service"}));
        });
        return;
    }
    WebRequest r;
    r.method = WebRequest::Method::Post;
    r.url = mBaseUrl + path;
    r.body = std::move(body);
    r.timeoutSeconds = mTimeout;
    // Connecting may not take longer than the whole request: a timeout of 5 leaves 2 seconds for
    // it, a timeout of 1 leaves 1.
    r.connectTimeoutSeconds = std::min(CONNECT_TIMEOUT, mTimeout);
    // Base64 spends four characters on three bytes, so the largest picture grows by a third; the
    // extra 64 KiB is room for the JSON around it.
    r.maxReplyBytes = MAX_CREATIVE_BYTES / 3 * 4 + 64 * 1024;
    if (!ticket.empty())
        r.headers.emplace_back("X-Authorization", ticket);
    mWeb->send(std::move(r), std::move(done));
}

void AdServiceLink::fetchCreative(const AdCreativeInfo& creative,
                                  std::function<void(const Result<std::string>&)> done)
{
    const std::filesystem::path file =
        mCacheDir / ("creative-" + std::to_string(creative.id) + "." + creative.format);
    std::error_code ec;
    // The error-code form does not throw; a file that cannot be examined counts as not cached and
    // is requested. A cached path is answered through the context's queue, so done does not run
    // inside this call.
    if (!mCacheDir.empty() && std::filesystem::is_regular_file(file, ec)) {
        mCtx.post([alive = mAlive, done = std::move(done), path = file.string()] {
            if (*alive)
                done(Result<std::string>(path));
        });
        return;
    }
    json body{{"Id", creative.id}};
    post("/Ads/Creative", body.dump(), [this, creative, file, done = std::move(done)](const Result<WebReply>& r) {
        if (!r) {
            done(Result<std::string>(Error{"the creative did not load: " + r.error()}));
            return;
        }
        // The reply must carry the id and format that were asked for, otherwise a wrong picture
        // would be kept under this creative's file name.
        auto bytes = decodeCreativeReply(r->status, r->body, creative.id, creative.format);
        if (!bytes) {
            done(Result<std::string>(Error{"the creative is not a picture"}));
            return;
        }
        std::error_code mk;
        std::filesystem::create_directories(mCacheDir, mk);
        // Callers receive a path and not the bytes, so a picture that cannot be written is a
        // failure. An error from create_directories is not examined, as the write that follows
        // reports the outcome.
        if (mCacheDir.empty() || !replaceFile(file, *bytes)) {
            done(Result<std::string>(Error{"the creative cannot be kept"}));
            return;
        }
        done(Result<std::string>(file.string()));
    });
}

void AdServiceLink::claimReward(const std::string& rewardToken, const std::string& ticket,
                                std::function<void(std::optional<int>)> done)
{
    post("/Ads/ClaimReward", json{{"RewardToken", rewardToken}}.dump(),
         [done = std::move(done)](const Result<WebReply>& r) {
             // A failed request and a refused or unreadable reply look the same to the caller: no
             // balance.
             done(r ? decodeRewardCredit(r->status, r->body) : std::nullopt);
         },
         ticket);
}

ServiceAdNetwork::ServiceAdNetwork(AdServiceLink& link, std::string network, std::string gameId, bool testMode)
    : mLink(link), mNetwork(std::move(network)), mGameId(std::move(gameId)), mTestMode(testMode)
{}

void ServiceAdNetwork::load(const std::string& unit, const std::string& format, LoadDone done)
{
    json body{{"Network", mNetwork}, {"Format", format}};
    // The video network names its unit as a placement and adds its game and test mode, so
    // initialize has to come before load unless the constructor was given them.
    if (mNetwork == "video") {
        body["Placement"] = unit;
        body["GameId"] = mGameId;
        body["TestMode"] = mTestMode;
    } else {
        body["Unit"] = unit;
    }
    std::string network = mNetwork;
    mLink.post("/Ads/Request", body.dump(),
               [this, network, unit, done = std::move(done)](const Result<WebReply>& r) {
                   if (!r) {
                       done(Result<LoadedAd>(Error{r.error()}));
                       return;
                   }
                   AdReply reply = decodeAdReply(r->status, r->body);
                   if (!reply.fill) {
                       done(Result<LoadedAd>(Error{reply.reason}));
                       return;
                   }
                   LoadedAd ad{network, unit, reply.ad, {}};
                   // The fill is copied into the callback because the reply is gone by the time
                   // the picture arrives. The lambda is mutable so that it can add the path and
                   // move the finished advertisement out.
                   mLink.fetchCreative(ad.fill.creative, [ad, done](const Result<std::string>& picture) mutable {
                       if (!picture) {
                           done(Result<LoadedAd>(Error{picture.error()}));
                           return;
                       }
                       ad.picture = picture.value();
                       done(Result<LoadedAd>(std::move(ad)));
                   });
               });
}

void ServiceAdNetwork::reportImpression(const LoadedAd& ad)
{
    // The report is sent once and its answer ignored, so a lost impression is not sent again.
    mLink.post("/Ads/Impression", json{{"ViewId", ad.fill.viewId}}.dump(), [](const Result<WebReply>&) {});
}

void ServiceAdNetwork::reportClick(const LoadedAd& ad)
{
    mLink.post("/Ads/Click", json{{"ViewId", ad.fill.viewId}}.dump(), [](const Result<WebReply>&) {});
}

void ServiceAdNetwork::reportCompleted(const LoadedAd& ad, CompleteDone done)
{
    // The token handed to done is what claimReward later exchanges for the credit; nothing is
    // passed when the view earned none or the request failed.
    mLink.post("/Ads/Complete", json{{"ViewId", ad.fill.viewId}}.dump(),
               [done = std::move(done)](const Result<WebReply>& r) {
                   done(r ? decodeRewardToken(r->status, r->body) : std::nullopt);
               });
}

} // namespace mindi
