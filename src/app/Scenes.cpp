#include "app/Scenes.h"

#include "account/PlayerProfile.h"
#include "ads/MG_MoreGames.h"
#include "app/AccountService.h"
#include "app/Advertising.h"
#include "app/RelayClient.h"
#include "app/Options.h"
#include "app/SaveNotice.h"
#include "cards/Constants.h"
#include "config/Game.h"
#include "config/GameManager.h"
#include "config/GameSkins.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "engine/FileIo.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "framework/DemoScene.h"
#include "framework/DialogBox.h"
#include "services/SoundManager.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "ui/GameSceneHUD.h"
#include "ui/intro/IntroScene.h"
#include "ui/intro/TableFriends.h"
#include "ui/intro/UIBootScene.h"

namespace mindi {

namespace {

// The objects that live for the whole run; the first scene brings them, later loads of that
// scene bring copies that remove themselves.
void addPersistentObjects(Node& root)
{
    Node& manager = root.addChild("GameManager");
    manager.add<GameManager>();
    Node& prefs = root.addChild("PlayerPreference");
    prefs.add<PlayerPreference>();
    Node& sound = root.addChild("SoundManager");
    sound.add<SoundManager>(0.8f, 1.0f);
    root.addChild("SaveNotice").add<SaveNotice>();
    addAdvertisingController(root);
}

// The profile folder belongs to one running copy at a time; the lock lives as long as the device.
struct ProfileOwnership {
    ProfileLock lock;
};

// Takes the profile folder, or, when another copy has it, runs this one without saving.
void claimProfile(AppContext& ctx, const Options& options)
{
    if (ctx.dataDir().empty())
        return;
    ProfileLock lock = ProfileLock::tryAcquire(ctx.dataDir());
    switch (lock.status()) {
    case ProfileLock::Status::Held:
        // Only now is no other write in flight: a temporary beside the file is a dead one's.
        removeStaleTemporaries(ctx.prefs().file());
        removeStaleTemporaries(ctx.dataDir() / "device-id");
        break;
    case ProfileLock::Status::Busy: {
        std::string holder = lock.holderPid() > 0 ? " (process " + std::to_string(lock.holderPid()) + ")" : "";
        PlayerPreference::refuseSaving(SaveProblem::Kind::InUse, "another copy of the game" + holder +
                                                                     " is using the profile \"" + options.profile +
                                                                     "\" in " + ctx.dataDir().string() +
                                                                     "; nothing of this run will be saved");
        break;
    }
    case ProfileLock::Status::Failed:
        // A folder that cannot even hold a lock file cannot hold the preferences either; the
        // first save will say why. Nothing else writes here meanwhile.
        Log::report("the profile folder cannot be locked: " + lock.error());
        break;
    }
    ctx.getOrCreate<ProfileOwnership>().lock = std::move(lock);
}

} // namespace

Result<void> startGame(AppContext& ctx, const Options& options)
{
    // Diagnostics asked for with --log or MINDI_LOG stay on past the start-up.
    const bool keepLog = options.log || Log::enabled();
    GameManager::keepEngineLog(keepLog);
    claimProfile(ctx, options);
    // A file that cannot be used was set aside (or left alone) and reported; the first-launch
    // set-up starts the player afresh and the first scene tells them.
    (void)PlayerPreference::loadSavedGame();
    // The maker's game list and the catalogue's settings are files of the account service.
    MG_Sources& sources = MG_Sources::current();
    sources.ownServerListUrl = serviceUrlFor(options) + "/static/games/list.json";
    sources.settingsUrl = serviceUrlFor(options) + "/static/games/settings.txt";
    if (options.online || options.offline) {
        // Every skin of this run is played as the title the command line asks for.
        for (GameSkin& skin : GameSkinData::gameSkin()->skins)
            skin.gameData.setGameMode(options.offline ? GameMode::Offline : GameMode::Online);
    }
    // An online title looks for its account service (and starts it where it may); an offline
    // one never talks to a service at all.
    const bool onlineTitle = GameSkinData::currentGameData().gameMode() == GameMode::Online;
    if (onlineTitle && !options.demo && !options.table) {
        connectAccountService(ctx, options);
        connectRelayClient(ctx, options);
    } else if (onlineTitle) {
        // A table straight from the command line skips the login, so this run has no backend
        // session: it plays on the device's data like a run without the service.
        if (auto* desktop = dynamic_cast<DesktopPlatform*>(&ctx.platform()))
            desktop->overrideReachability(NetworkReachability::NotReachable);
    }
    installAdvertising(ctx, options);
    // The desktop has no share sheet: the text went to the clipboard; say so with a toast.
    ctx.platform().onShared.add([](const std::string& text) { DialogBox::ShowToastMessage(text, 3); });

    ctx.scenes().registerScene("DemoScene", [](Node& root) {
        addPersistentObjects(root);
        buildDemoScene(root);
    });
    // A fixed seed replays the same deals at every table of the run, also one started from the menu.
    ctx.scenes().registerScene(Game::GAMESCENENAME, [seed = options.seed](Node& root) {
        buildGameScene4P(root);
        if (seed)
            if (auto* table = root.getInChildren<GamePlayManager>())
                table->setSeed(*seed);
    });
    ctx.scenes().registerScene(Game::GAMESCENEHUDNAME, [](Node& root) {
        buildGameSceneHUD(root);
        addTableFriends(root);
    });
    ctx.scenes().registerScene(BOOT_SCENE, [keepLog](Node& root) {
        addPersistentObjects(root);
        buildBootScene(root, keepLog);
    });
    ctx.scenes().registerScene(Game::INTROSCENENAME, [](Node& root) {
        addPersistentObjects(root);
        buildIntroScene(root);
    });

    if (options.table) {
        // The menu's rule: a balance must be greater than the stake, or the table does not start.
        const int coins = PlayerProfile::totalCoins();
        if (options.bet >= coins)
            return Error{"not enough coins for a table of " + std::to_string(options.bet) + " (the balance is " +
                         std::to_string(coins) + ")"};
        // What the menu will do: the table's settings first, then the table and its interface.
        TableSettings& table = TableSettings::current();
        table.mTableType = Constants::OFFLINE;
        table.mGameMode = options.mode == "hide" ? GamePlayManager::HIDE_MODE : GamePlayManager::CUT_MODE;
        table.mBets = options.bet;
        table.mJoinRoomCode.clear();
        ctx.scenes().registerScene("Launch", [](Node& root) { addPersistentObjects(root); });
        ctx.scenes().loadSceneNow("Launch", LoadSceneMode::Single);
        ctx.scenes().loadSceneNow(Game::GAMESCENENAME, LoadSceneMode::Single);
        ctx.scenes().loadSceneNow(Game::GAMESCENEHUDNAME, LoadSceneMode::Additive);
        if (options.seed)
            if (auto* table = ctx.world().getInChildren<GamePlayManager>())
                table->setSeed(*options.seed);
        return {};
    }
    ctx.scenes().loadSceneNow(options.demo ? "DemoScene" : BOOT_SCENE, LoadSceneMode::Single);
    return {};
}

void stopGame(AppContext& ctx)
{
    // A failure is logged by the saver (once per cause).
    ContextScope scope(ctx);
    (void)PlayerPreference::saveNow();
    disconnectRelayClient(ctx);
    disconnectAccountService(ctx);
    removeAdvertising(ctx);
}

} // namespace mindi
