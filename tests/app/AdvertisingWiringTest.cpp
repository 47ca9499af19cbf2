// The advertising controller wired into a real offline table the way the program wires it: an
// interstitial between two games holds the table's clock while it covers the window, the next
// game follows its closing, and the games dealt are the very ones dealt without it.
#include "account/PlayerProfile.h"
#include "ads/AdsManager.h"
#include "app/Advertising.h"
#include "config/Game.h"
#include "config/GameManager.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "services/SoundManager.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "ui/GameSceneHUD.h"
#include "ui/GameSceneUIController.h"

#include <gtest/gtest.h>

using namespace mindi;

namespace {

// Network one fills interstitials at once; the video network never fills.
struct InstantNetwork : AdNetworkClient {
    AppContext& ctx;
    bool fills;
    InstantNetwork(AppContext& c, bool f) : ctx(c), fills(f) {}
    void load(const std::string& unit, const std::string& format, LoadDone done) override
    {
        LoadedAd ad;
        ad.network = "admob";
        ad.unit = unit;
        ad.fill.viewId = "ab";
        ad.fill.format = format;
        ad.fill.creative = {1, "fullscreen", "svg", "Rummy Rivers", "", 0};
        ad.picture = "/nowhere/creative.svg";
        // Banners and rewarded videos get no fill even from the filling network, so an
        // interstitial is the only advertisement that can appear.
        const bool fill = fills && format == "interstitial";
        // The answer goes through the context's queue instead of being called from inside load.
        // The lambda keeps its own copies of ad and done, because load's locals may be gone when
        // it runs.
        ctx.post([fill, ad, done] { fill ? done(Result<LoadedAd>(ad)) : done(Result<LoadedAd>(Error{"no fill"})); });
    }
    void reportImpression(const LoadedAd&) override {}
    void reportClick(const LoadedAd&) override {}
    void reportCompleted(const LoadedAd&, CompleteDone done) override { done(std::nullopt); }
};

// What one run leaves for comparison. heldAfter starts as true, the failing value, so a run has to
// clear it explicitly.
struct SecondGame {
    GameResult result;
    bool adShown = false;
    bool heldUnderAd = false;
    bool heldAfter = true;
};

// Plays two offline games and returns the second one's result. Stake, coins and seed are the same
// for both values of withAd, so a difference between two runs can come only from the advertising.
SecondGame playTwoGames(bool withAd)
{
    AppContext ctx{AppOptions::manual()};
    ContextScope scope(ctx);
    static_cast<DesktopPlatform&>(ctx.platform()).overrideReachability(NetworkReachability::NotReachable);
    PlayerPreference::ensureFirstLaunchSetUp();
    Node& kept = ctx.world().addChild("Services");
    kept.addChild("GameManager").add<GameManager>();
    kept.addChild("SoundManager").add<SoundManager>();
    // Declared after the context they refer to, so they are destroyed before it.
    InstantNetwork admob(ctx, true), video(ctx, false);
    AdsManager* ads = nullptr;
    if (withAd) {
        // The networks are set before the controller is added and started, since starting may
        // already request advertisements.
        AdsNetworks& nets = ctx.getOrCreate<AdsNetworks>();
        nets.admob = &admob;
        nets.video = &video;
        addAdvertisingController(kept);
        ads = AdsManager::instance();
        ads->StartAdManager();
    }
    ctx.scenes().registerScene(Game::INTROSCENENAME, [](Node&) {});
    ctx.scenes().registerScene(Game::GAMESCENENAME, buildGameScene4P);
    ctx.scenes().registerScene(GAME_SCENE_HUD, buildGameSceneHUD);
    TableSettings& ts = TableSettings::current();
    ts.mTableType = Constants::OFFLINE;
    ts.mGameMode = GamePlayManager::CUT_MODE;
    ts.mBets = 100;
    // Enough coins for the stake of 100 in both games.
    PlayerPreference::setCoins(1000);
    ctx.scenes().loadSceneNow(Game::GAMESCENENAME, LoadSceneMode::Single);
    // Additive, because a second Single load would replace the table that was just loaded.
    ctx.scenes().loadSceneNow(GAME_SCENE_HUD, LoadSceneMode::Additive);
    auto* table = ctx.world().getInChildren<GamePlayManager>();
    auto* hud = ctx.world().getInChildren<GameSceneUIController>();
    // The seed is set after loading and before the first frame is stepped.
    table->setSeed(5);
    auto step = [&] {
        const double now = ctx.scheduler().now();
        // Time moves by at most 0.05 s but stops at the next timer, so each fires at its own
        // moment. At 10.00 with a timer due at 10.02 the clock goes to 10.02; with one overdue
        // since 9.90 it stays at 10.00, as it must not run backwards.
        double next = now + 0.05;
        if (auto due = ctx.scheduler().nextDueTime(); due && *due < next)
            next = std::max(*due, now);
        ctx.manualClock()->set(next);
        ctx.frame();
    };
    // The limit is in game seconds. The condition is evaluated once more at the end, so one that
    // came true on the very last step still counts.
    auto runUntil = [&](auto done, double limit) {
        const double end = ctx.scheduler().now() + limit;
        while (ctx.scheduler().now() < end && !done())
            step();
        return done();
    };
    SecondGame out;
    EXPECT_TRUE(runUntil([&] { return hud->resultShown(); }, 1500));
    if (ads) {
        EXPECT_TRUE(ads->goodTimeToShowInterstitial()) << "more than 30 s went by";
    }
    hud->onNewGame();
    // Without advertising this condition cannot come true, so the plain run simply plays on for
    // the full second.
    runUntil([&] { return ads && ads->showingFullScreenAd(); }, 1.0);
    if (ads && ads->showingFullScreenAd()) {
        out.adShown = true;
        // Read while the advertisement is still open; after closing, the hold would be gone.
        out.heldUnderAd = ctx.scheduler().isHeld(table);
        // The overlay allows closing only after a while, so the run waits for that before it
        // closes it.
        runUntil([&] { return ads->overlay()->closeAvailable(); }, 5);
        ads->overlay()->close();
        // One frame lets the closing reach the table before its hold is read again.
        step();
        out.heldAfter = ctx.scheduler().isHeld(table);
    } else {
        out.heldAfter = false;
    }
    EXPECT_TRUE(runUntil([&] { return table->gamesFinished() == 2; }, 1500));
    out.result = table->lastResult();
    // Removed while both networks are still alive, because the controller was given pointers to
    // these local objects.
    if (ads)
        removeAdvertising(ctx);
    return out;
}

} // namespace

TEST(AdvertisingWiring, AnInterstitialBetweenGamesPausesTheTableAndChangesNoDraw)
{
    const SecondGame plain = playTwoGames(false);
    const SecondGame advertised = playTwoGames(true);
    EXPECT_FALSE(plain.adShown);
    // Asserted, not just expected: without an advertisement the comparisons below would pass or
    // fail for the wrong reason.
    ASSERT_TRUE(advertised.adShown);
    EXPECT_TRUE(advertised.heldUnderAd) << "no turn time runs out under the advertisement";
    EXPECT_FALSE(advertised.heldAfter);
    // Equal results from the same seed show that the pause neither used up a random draw nor
    // changed a move.
    EXPECT_TRUE(advertised.result == plain.result) << "the second game is the same game";
}
