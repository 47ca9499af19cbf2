// The advertising module of the account service: it plays both advertising networks' roles.
// A request names a network and a unit (network one: unit identifiers of banner,
// interstitial, rewarded and app-open units; network two: the placements "banner", "video"
// and "rewardedVideo"); the answer is a fill with a creative or a no-fill. Impressions, clicks
// and completed views are recorded per served advertisement; a completed rewarded view yields
// a one-time token that credits the reward to the player's coins once, with its own ledger
// reason. Operations live under /Ads/ and answer in the service's {code, status, data} form.
#pragma once

#include "Core.h"
#include "AdsStore.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace mindi::backend::ads {

// The coins one completed rewarded view is worth, whatever the title announces.
inline constexpr int64_t REWARD_COINS = 500;
// The longest a unit's configured answer delay may hold a request.
inline constexpr int MAX_DELAY_MS = 20000;

class AdsService {
public:
    AdsService(AdsStore& ads, Store& accounts, Core& core);

    // Operation names under /Ads/, in a fixed order.
    static const std::vector<std::string>& operationNames();
    // Index of the operation a request target names ("/Ads/Request"), or -1.
    static int operationIndex(std::string_view target);

    CoreResult<nlohmann::json> handle(int operation, const nlohmann::json& body, std::string_view authorization);

    // The ledger reason of a reward credit.
    static std::string rewardReason(const std::string& viewId) { return "RewardedAdView " + viewId; }

private:
    CoreResult<nlohmann::json> request(const nlohmann::json& body);
    CoreResult<nlohmann::json> creative(const nlohmann::json& body);
    CoreResult<nlohmann::json> impression(const nlohmann::json& body);
    CoreResult<nlohmann::json> click(const nlohmann::json& body);
    CoreResult<nlohmann::json> complete(const nlohmann::json& body);
    CoreResult<nlohmann::json> claimReward(const nlohmann::json& body, std::string_view authorization);
    bool draw(double fillRate);
    std::string randomKey();

    AdsStore& mAds;
    Store& mAccounts;
    Core& mCore;
    std::mutex mRandomMutex;
    std::mt19937_64 mRandom;
};

} // namespace mindi::backend::ads
