/*
 * Answers the /Ads/ operations that carry an advertisement from request to reward.
 * operationIndex() turns a target into a number and handle() passes the body to the matching
 * method. Request picks a creative and records a view; its ViewId then links the impression,
 * clicks and completion, and completing a rewarded view yields a token that ClaimReward exchanges
 * for coins on the signed-in account. Records live in the two stores, while the random generator
 * is shared by concurrent calls under mRandomMutex.
 */
#include "AdsService.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace mindi::backend::ads {

using nlohmann::json;

namespace {

// The values are positions in operationNames(): operationIndex() returns one and handle() switches
// on it, so both lists must keep the same order.
enum Op { REQUEST, CREATIVE, IMPRESSION, CLICK, COMPLETE, CLAIM_REWARD };

constexpr size_t MAX_ID_CHARS = 128;

// The creative kinds that may fill a unit of each format.
std::vector<std::string> kindsFor(const std::string& format)
{
    if (format == "banner")
        return {"banner"};
    if (format == "rewarded" || format == "rewardedVideo")
        return {"video"};
    if (format == "interstitial" || format == "appopen" || format == "video")
        return {"fullscreen", "video"};
    // An unknown format, native among them, gets an empty list, which request() turns into no
    // fill.
    return {};
}

bool rewardedFormat(const std::string& format) { return format == "rewarded" || format == "rewardedVideo"; }

// Missing, not a string, empty and longer than 128 bytes all look the same to the caller: nothing.
// Reward tokens have 64 characters and so fit the limit.
std::optional<std::string> textField(const json& body, const char* name)
{
    auto it = body.find(name);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    std::string s = it->get<std::string>();
    if (s.empty() || s.size() > MAX_ID_CHARS)
        return std::nullopt;
    return s;
}

json noFill(const std::string& reason) { return json{{"Fill", false}, {"Reason", reason}}; }

ApiError missing(const char* field) { return invalidParam(field, "is required (1 to 128 characters)"); }

} // namespace

AdsService::AdsService(AdsStore& ads, Store& accounts, Core& core)
    : mAds(ads), mAccounts(accounts), mCore(core), mRandom(std::random_device{}())
{}

const std::vector<std::string>& AdsService::operationNames()
{
    static const std::vector<std::string> names = {"Request", "Creative", "Impression",
                                                   "Click",   "Complete", "ClaimReward"};
    return names;
}

int AdsService::operationIndex(std::string_view target)
{
    constexpr std::string_view PREFIX = "/Ads/";
    if (target.substr(0, PREFIX.size()) != PREFIX)
        return -1;
    // "/Ads/Click?x=1" is cut to "Click" and gives 3; the match is case-sensitive, and -1 means
    // the target names no operation of this service.
    std::string_view name = target.substr(PREFIX.size());
    if (size_t q = name.find('?'); q != std::string_view::npos)
        name = name.substr(0, q);
    const auto& names = operationNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return static_cast<int>(i);
    return -1;
}

CoreResult<json> AdsService::handle(int operation, const json& body, std::string_view authorization)
{
    switch (operation) {
    case REQUEST: return request(body);
    case CREATIVE: return creative(body);
    case IMPRESSION: return impression(body);
    case CLICK: return click(body);
    case COMPLETE: return complete(body);
    case CLAIM_REWARD: return claimReward(body, authorization);
    default: return fail(ApiError{ErrorCode::InvalidRequest, "No such operation", {}, 404});
    }
}

// A rate of 1 or 0 is decided without the lock. Between them the number drawn lies in [0, 1), so a
// rate of 0.25 fills on 0.1 and not on 0.6.
bool AdsService::draw(double fillRate)
{
    if (fillRate >= 1)
        return true;
    if (fillRate <= 0)
        return false;
    std::lock_guard lock(mRandomMutex);
    return std::uniform_real_distribution<double>(0, 1)(mRandom) < fillRate;
}

std::string AdsService::randomKey()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::lock_guard lock(mRandomMutex);
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(mRandom());
    }
    static const char* HEX = "0123456789abcdef";
    std::string s;
    // Two hex digits a byte, high half first: 0xa7 becomes "a7", and 16 bytes make 32 characters.
    for (unsigned char b : bytes) {
        s += HEX[b >> 4];
        s += HEX[b & 15];
    }
    return s;
}

CoreResult<json> AdsService::request(const json& body)
{
    auto network = textField(body, "Network");
    if (!network || (*network != NETWORK_ADMOB && *network != NETWORK_VIDEO))
        return fail(invalidParam("Network", "must be \"admob\" or \"video\""));
    // AdMob requests name a Unit; those of the video network name a Placement and must also carry
    // a GameId, which is checked for presence only.
    const bool admob = *network == NETWORK_ADMOB;
    auto unitId = textField(body, admob ? "Unit" : "Placement");
    if (!unitId)
        return fail(missing(admob ? "Unit" : "Placement"));
    if (!admob && !textField(body, "GameId"))
        return fail(missing("GameId"));
    auto format = textField(body, "Format");
    auto unit = mAds.unit(*network, *unitId);
    if (!unit)
        return fail(storeError(unit.error()));
    if (!*unit)
        return noFill("unknown unit");
    const AdUnit& u = **unit;
    // The wait blocks the calling thread and comes before the fill decision, so a no-fill answer
    // is as slow as a filled one.
    if (u.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(u.delayMs, MAX_DELAY_MS)));
    if (admob && format && *format != u.format) {
        (void)mAds.countRequest(u.network, u.unit, false);
        return noFill("the unit serves " + u.format + " advertisements");
    }
    std::optional<Creative> chosen;
    if (draw(u.fillRate)) {
        auto all = mAds.creatives();
        if (!all)
            return fail(storeError(all.error()));
        std::vector<std::string> kinds = kindsFor(u.format);
        // These point into the list read above, which ends with this block, so the pick is copied
        // into chosen.
        std::vector<const Creative*> fits;
        for (const Creative& c : *all)
            if (c.enabled && std::find(kinds.begin(), kinds.end(), c.kind) != kinds.end())
                fits.push_back(&c);
        if (!fits.empty()) {
            size_t pick = 0;
            {
                std::lock_guard lock(mRandomMutex);
                pick = std::uniform_int_distribution<size_t>(0, fits.size() - 1)(mRandom);
            }
            chosen = *fits[pick];
        }
    }
    (void)mAds.countRequest(u.network, u.unit, chosen.has_value());
    if (!chosen)
        return noFill("no fill");
    // The view is stored before the answer leaves, since the later operations look it up by its
    // id.
    View v;
    v.viewId = randomKey();
    v.network = u.network;
    v.unit = u.unit;
    v.format = u.format;
    v.creative = chosen->id;
    v.created = mCore.clock().now();
    if (auto added = mAds.addView(v); !added)
        return fail(storeError(added.error()));
    // The picture itself is not included; the client fetches it by Id through Creative.
    return json{{"Fill", true},
                {"ViewId", v.viewId},
                {"Format", u.format},
                {"Test", u.test},
                {"Rewarded", rewardedFormat(u.format)},
                {"Creative",
                 json{{"Id", chosen->id},
                      {"Kind", chosen->kind},
                      {"Format", chosen->format},
                      {"Name", chosen->name},
                      {"ClickUrl", chosen->clickUrl},
                      {"Duration", chosen->duration}}}};
}

CoreResult<json> AdsService::creative(const json& body)
{
    auto it = body.find("Id");
    if (it == body.end() || !it->is_number_integer())
        return fail(invalidParam("Id", "must be a whole number"));
    auto c = mAds.creative(it->get<int64_t>());
    if (!c)
        return fail(storeError(c.error()));
    // A disabled creative looks the same as an unknown one.
    if (!*c || !(*c)->enabled)
        return fail(ApiError{ErrorCode::InvalidParams, "No such creative", {}, 404});
    return json{{"Id", (*c)->id}, {"Format", (*c)->format}, {"Data", (*c)->data}};
}

CoreResult<json> AdsService::impression(const json& body)
{
    auto id = textField(body, "ViewId");
    if (!id)
        return fail(missing("ViewId"));
    // The store decides whether this counts; false is passed on in Recorded and is not an error.
    auto r = mAds.markImpression(*id, mCore.clock().now());
    if (!r)
        return fail(storeError(r.error()));
    return json{{"Recorded", *r}};
}

CoreResult<json> AdsService::click(const json& body)
{
    auto id = textField(body, "ViewId");
    if (!id)
        return fail(missing("ViewId"));
    auto r = mAds.addClick(*id);
    if (!r)
        return fail(storeError(r.error()));
    return json{{"Recorded", *r}};
}

CoreResult<json> AdsService::complete(const json& body)
{
    auto id = textField(body, "ViewId");
    if (!id)
        return fail(missing("ViewId"));
    auto v = mAds.view(*id);
    if (!v)
        return fail(storeError(v.error()));
    if (!*v)
        return fail(invalidParam("ViewId", "no such view"));
    const bool rewarded = rewardedFormat((*v)->format);
    // Made before markCompleted() so that token and completion are stored in one call. Two keys
    // give 64 characters; a view without reward passes an empty text.
    const std::string token = rewarded ? randomKey() + randomKey() : std::string();
    auto r = mAds.markCompleted(*id, mCore.clock().now(), token);
    if (!r)
        return fail(storeError(r.error()));
    // A view completes once, after its impression; a repeated completion gets no new token.
    if (!*r)
        return json{{"Recorded", false}};
    json out{{"Recorded", true}};
    if (rewarded) {
        out["RewardToken"] = token;
        out["RewardAmount"] = REWARD_COINS;
    }
    return out;
}

CoreResult<json> AdsService::claimReward(const json& body, std::string_view authorization)
{
    auto who = mCore.authenticate(std::string(authorization));
    if (!who)
        return fail(who.error());
    auto token = textField(body, "RewardToken");
    if (!token)
        return fail(missing("RewardToken"));
    const int64_t now = mCore.clock().now();
    // The token is taken before the coins are credited, so of two claims with the same token the
    // second finds it used and adds nothing.
    auto taken = mAds.claim(*token, who->playFabId, now);
    if (!taken)
        return fail(storeError(taken.error()));
    if (!*taken)
        return fail(invalidParam("RewardToken", "unknown or already used"));
    const Settings& s = mCore.settings();
    // The view's id goes into the ledger reason, linking the coins to the advertisement. A balance
    // that would pass maxBalance fails here with BalanceLimit.
    auto balance = mAccounts.changeCurrency(who->seq, s.currency, REWARD_COINS, s.maxBalance,
                                            rewardReason((*taken)->viewId), now);
    if (!balance) {
        // The token stays good for another try when the credit itself failed.
        (void)mAds.unclaim(*token);
        return fail(storeError(balance.error()));
    }
    return json{{"VirtualCurrency", s.currency}, {"Amount", REWARD_COINS}, {"Balance", *balance}};
}

} // namespace mindi::backend::ads
