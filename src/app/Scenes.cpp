#include "app/Scenes.h"

#include "app/Options.h"
#include "config/GameManager.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "framework/DemoScene.h"
#include "framework/DialogBox.h"
#include "services/SoundManager.h"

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
    ctx.scenes().loadSceneNow("DemoScene", LoadSceneMode::Single);
}

void stopGame(AppContext& ctx)
{
    if (auto saved = ctx.prefs().save(); !saved)
        std::fprintf(stderr, "mindi: %s\n", saved.error().c_str());
}

} // namespace mindi
