#include "app/Scenes.h"

#include "app/Options.h"
#include "cards/Constants.h"
#include "config/Game.h"
#include "config/GameManager.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "framework/DemoScene.h"
#include "framework/DialogBox.h"
#include "services/SoundManager.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "ui/GameSceneHUD.h"
#include "ui/intro/IntroScene.h"
#include "ui/intro/UIBootScene.h"

#include <cstdio>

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
}

} // namespace

void startGame(AppContext& ctx, const Options& options)
{
    GameManager::keepEngineLog(options.log);
    if (auto loaded = ctx.prefs().load(); !loaded) {
        // The damaged file was set aside; the first-launch set-up starts the player afresh.
        std::fprintf(stderr, "mindi: %s; it was set aside and the game starts afresh\n", loaded.error().c_str());
    }
    // Preferences are saved whenever the application goes to or comes back from the background.
    ctx.platform().onApplicationPause.add([&ctx](bool) { (void)ctx.prefs().save(); });
    // The desktop has no share sheet: the text went to the clipboard; say so with a toast.
    ctx.platform().onShared.add([](const std::string& text) { DialogBox::ShowToastMessage(text, 3); });

    ctx.scenes().registerScene("DemoScene", [](Node& root) {
        addPersistentObjects(root);
        buildDemoScene(root);
    });
    ctx.scenes().registerScene(Game::GAMESCENENAME, [](Node& root) { buildGameScene4P(root); });
    ctx.scenes().registerScene(Game::GAMESCENEHUDNAME, [](Node& root) { buildGameSceneHUD(root); });
    bool keepLog = options.log;
    ctx.scenes().registerScene(BOOT_SCENE, [keepLog](Node& root) {
        addPersistentObjects(root);
        buildBootScene(root, keepLog);
    });
    ctx.scenes().registerScene(Game::INTROSCENENAME, [](Node& root) {
        addPersistentObjects(root);
        buildIntroScene(root);
    });

    if (options.table) {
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
        return;
    }
    ctx.scenes().loadSceneNow(options.demo ? "DemoScene" : BOOT_SCENE, LoadSceneMode::Single);
}

void stopGame(AppContext& ctx)
{
    if (auto saved = ctx.prefs().save(); !saved)
        std::fprintf(stderr, "mindi: %s\n", saved.error().c_str());
}

} // namespace mindi
