/*
 * Connects the advertising controller to the device's services and to the table.
 * installAdvertising builds the link and its two networks and publishes them through AdsNetworks
 * as raw pointers, while AdsWiring keeps ownership. addAdvertisingController then hooks the
 * controller's events to the table and its pause. removeAdvertising undoes the wiring, dropping
 * the borrowed pointers before their owners.
 */
#include "app/Advertising.h"

#include "account/PlayFabManager.h"
#include "ads/AdsManager.h"
#include "app/AccountService.h"
#include "app/Options.h"
#include "engine/AppContext.h"
#include "engine/Assets.h"
#include "table/GamePlayManager.h"
#include "table/TableHud.h"
#include "ui/GameSceneUIController.h"
#include "ui/HudServices.h"
#include "ui/intro/IntroServices.h"

#include <memory>

namespace mindi {

namespace {

// The networks are destroyed after the link, whose pending answers go with it.
struct AdsWiring {
    std::unique_ptr<ServiceAdNetwork> admob;
    std::unique_ptr<ServiceAdNetwork> video;
    std::unique_ptr<AdServiceLink> link;
    // True while the table is paused on behalf of an advertisement, so that closing it lifts that
    // pause and not one the player made.
    bool tableHeld = false;
};

std::filesystem::path adCacheDir(AppContext& ctx)
{
    // A device without a data folder falls back to the user's cache folder; if that is empty too,
    // the result is an empty path and no folder is cleared.
    std::filesystem::path base = ctx.dataDir().empty() ? Assets::userCacheDir() : ctx.dataDir();
    return base.empty() ? std::filesystem::path() : base / "ad-cache";
}

} // namespace

void installAdvertising(AppContext& ctx, const Options& options)
{
    // An offline run reaches an advertising service only when one is named.
    const std::string url = options.online || !options.service.empty() ? serviceUrlFor(options) : std::string();
    const std::filesystem::path cache = adCacheDir(ctx);
    // Creatives are kept for one run: a service started afresh may number them anew.
    std::error_code ec;
    if (!cache.empty())
        std::filesystem::remove_all(cache, ec);
    AdsWiring& w = ctx.getOrCreate<AdsWiring>();
    w.link = std::make_unique<AdServiceLink>(ctx, url, cache);
    w.admob = std::make_unique<ServiceAdNetwork>(*w.link, "admob");
    w.video = std::make_unique<ServiceAdNetwork>(*w.link, "video");
    AdsNetworks& nets = ctx.getOrCreate<AdsNetworks>();
    nets.admob = w.admob.get();
    nets.video = w.video.get();
    AdServiceLink* link = w.link.get();
    // The account client is looked up at each call instead of being captured, because it can be
    // erased while these callbacks still exist.
    nets.loggedIn = [&ctx] {
        PlayFabManager* backend = ctx.find<PlayFabManager>();
        return backend && backend->loggedInToCurrentSession() && !backend->sessionTicket().empty();
    };
    nets.claimReward = [&ctx, link](const std::string& token, std::function<void(std::optional<int>)> done) {
        PlayFabManager* backend = ctx.find<PlayFabManager>();
        link->claimReward(token, backend ? backend->sessionTicket() : std::string(), std::move(done));
    };
    nets.openURL = [&ctx](const std::string& url) { ctx.platform().openURL(url); };
}

void addAdvertisingController(Node& root)
{
    AppContext& ctx = root.context();
    if (AdsManager::instance())
        return;
    AdsManager& ads = root.addChild("AdsManager").add<AdsManager>();
    ContextScope scope(ctx);
    IntroServices::current().ads = &ads;
    HudServices::current().ads = &ads;
    ads.onInterstitialClosed.add([&ctx] {
        if (auto* table = ctx.world().getInChildren<GamePlayManager>())
            table->onInterstitalAdClosed();
    });
    // No turn time runs out behind a full-window advertisement.
    ads.onFullScreenAdChanged.add([&ctx](bool shown) {
        // The table and HUD are looked up at each event, as a scene change may have replaced them
        // since the controller was added.
        AdsWiring& w = ctx.getOrCreate<AdsWiring>();
        auto* table = ctx.world().getInChildren<GamePlayManager>();
        auto* hud = ctx.world().getInChildren<GameSceneUIController>();
        ContextScope inner(ctx);
        // A game the player has already paused is not held, so closing the advertisement leaves it
        // paused.
        if (shown && table && !(hud && hud->gamePaused()) && !w.tableHeld) {
            w.tableHeld = true;
            TableHudEvents::current().pauseChanged.raise(true);
        } else if (!shown && w.tableHeld) {
            // The hold is dropped even when the table has gone meanwhile; otherwise the next
            // advertisement could not pause a new table. Play resumes only if the player has not
            // paused in between.
            w.tableHeld = false;
            if (table && !(hud && hud->gamePaused()))
                TableHudEvents::current().pauseChanged.raise(false);
        }
    });
}

int advertisingRequestsPending(AppContext& ctx)
{
    AdsWiring* w = ctx.find<AdsWiring>();
    return w && w->link ? w->link->pending() : 0;
}

void removeAdvertising(AppContext& ctx)
{
    ContextScope scope(ctx);
    if (auto* services = ctx.find<IntroServices>())
        services->ads = nullptr;
    if (auto* services = ctx.find<HudServices>())
        services->ads = nullptr;
    // AdsNetworks goes first because it points at the networks and link that AdsWiring owns.
    ctx.erase<AdsNetworks>();
    ctx.erase<AdsWiring>();
}

} // namespace mindi
