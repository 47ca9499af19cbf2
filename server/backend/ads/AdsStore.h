// The advertising module's own tables: the units a network serves (with their fill rate and
// answer delay), the creatives (pictures, and timed creatives for video and rewarded units),
// and one row per served advertisement with its impression, clicks, completion and the
// one-time reward token of a completed rewarded view. SQLite, in the service's database file;
// safe to call from several threads.
#pragma once

#include "Result.h"
#include "Store.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mindi::backend::ads {

// The two networks the module plays: units addressed by unit identifiers, and named placements.
inline constexpr const char* NETWORK_ADMOB = "admob";
inline constexpr const char* NETWORK_VIDEO = "video";

struct AdUnit {
    std::string network;
    std::string unit;
    std::string format; // banner, interstitial, rewarded, appopen (placements: banner, video, rewardedVideo)
    double fillRate = 1.0;
    int delayMs = 0;
    bool test = false;
    int64_t requests = 0;
    int64_t fills = 0;
};

struct Creative {
    int64_t id = 0;
    std::string kind;   // banner, fullscreen, video
    std::string format; // svg, png
    std::string name;
    std::string clickUrl;
    std::string data;      // the picture's bytes (left empty by listings)
    double duration = 0;   // seconds a video creative runs; 0 for pictures
    bool enabled = true;
    int64_t impressions = 0, clicks = 0, completions = 0;
};

struct View {
    std::string viewId;
    std::string network, unit, format;
    int64_t creative = 0;
    int64_t created = 0;
    int64_t impression = 0; // time of the first impression, 0 before
    int64_t clicks = 0;
    int64_t completed = 0;
    std::string rewardToken;
    int64_t claimed = 0;
    std::string claimedBy;
};

class AdsStore {
public:
    virtual ~AdsStore() = default;

    virtual StoreResult<std::optional<AdUnit>> unit(const std::string& network, const std::string& unit) = 0;
    virtual StoreResult<std::vector<AdUnit>> units() = 0;
    // Adds the unit, or changes its format, fill rate, delay and test flag.
    virtual StoreResult<Unit> putUnit(const AdUnit& unit) = 0;
    virtual StoreResult<Unit> countRequest(const std::string& network, const std::string& unit, bool filled) = 0;

    virtual StoreResult<int64_t> addCreative(const Creative& creative, int64_t now) = 0;
    // With counts of impressions, clicks and completions; data left empty.
    virtual StoreResult<std::vector<Creative>> creatives() = 0;
    virtual StoreResult<std::optional<Creative>> creative(int64_t id) = 0;
    // False when there is no such creative.
    virtual StoreResult<bool> setCreativeEnabled(int64_t id, bool enabled) = 0;

    virtual StoreResult<Unit> addView(const View& view) = 0;
    virtual StoreResult<std::optional<View>> view(const std::string& viewId) = 0;
    // The first impression only; false when the view is unknown or already seen.
    virtual StoreResult<bool> markImpression(const std::string& viewId, int64_t now) = 0;
    virtual StoreResult<bool> addClick(const std::string& viewId) = 0;
    // Only a seen, not yet completed view completes; the token is stored with it.
    virtual StoreResult<bool> markCompleted(const std::string& viewId, int64_t now, const std::string& token) = 0;
    // Takes the token once: the view it belongs to, or nothing when unknown or already taken.
    virtual StoreResult<std::optional<View>> claim(const std::string& token, const std::string& who, int64_t now) = 0;
    // Gives a taken token back (the credit it was taken for failed).
    virtual StoreResult<Unit> unclaim(const std::string& token) = 0;
};

// The tables live in the service's SQLite file; a first open seeds the title's units and the
// built-in creatives.
std::unique_ptr<AdsStore> openSqliteAdsStore(const std::string& path, std::string& error);
// The same tables on the service's PostgreSQL database.
std::unique_ptr<AdsStore> openPostgresAdsStore(const std::string& url, std::string& error);
// By the service's database spec (a postgresql:// URL or a SQLite path).
std::unique_ptr<AdsStore> openAdsStore(const std::string& spec, std::string& error);

// What a fresh module serves: the title's units (both networks, the published test units
// included) and a creative of each kind.
std::vector<AdUnit> defaultUnits();
std::vector<Creative> builtInCreatives();

} // namespace mindi::backend::ads
