/*
 * Checks that a GameManager counts one launch per program run, survives reloads of its scene as
 * the single instance, sets the engine log switch and is kept per AppContext. ProgramRun acts out
 * a run: its constructor loads the preferences and the first scene, and its destructor saves them,
 * so two runs on one folder behave like a restart. Calls that look up the current device need an
 * open ContextScope.
 */
#include "config/GameManager.h"
#include "config/PlayerPreference.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

using namespace mindi;
using mindi::test::TempDir;

namespace {

// One run of the program on a device whose data lives in dataDir.
struct ProgramRun {
    AppContext ctx;
    explicit ProgramRun(const std::filesystem::path& dataDir) : ctx(options(dataDir))
    {
        // The stored count must be read before the scene creates a GameManager, or the launch
        // would be added to an empty store.
        EXPECT_TRUE(ctx.prefs().load().ok());
        ctx.scenes().registerScene("IntroScene", [](Node& root) { root.addChild("GameManager").add<GameManager>(); });
        ctx.scenes().loadSceneNow("IntroScene", LoadSceneMode::Single);
        ctx.frame();
    }
    ~ProgramRun()
    {
        // What quitting does: the store is written.
        EXPECT_TRUE(ctx.prefs().save().ok());
    }
    static AppOptions options(const std::filesystem::path& dataDir)
    {
        AppOptions o = AppOptions::manual();
        o.dataDir = dataDir;
        return o;
    }
    int launchCount()
    {
        ContextScope scope(ctx);
        return PlayerPreference::launchCount();
    }
};

} // namespace

TEST(GameManager, EachRunCountsOneLaunchHoweverOftenTheFirstSceneLoads)
{
    TempDir data;
    {
        // The inner block ends the first run before the second begins. Its destructor writes the
        // count of 1, which the second run loads from the same folder and raises to 2.
        ProgramRun first(data.path());
        EXPECT_EQ(first.launchCount(), 1);
        GameManager* original = nullptr;
        {
            ContextScope scope(first.ctx);
            original = GameManager::instance();
        }
        ASSERT_NE(original, nullptr);
        for (int reload = 0; reload < 2; ++reload) {
            // Single mode replaces the loaded scene, and its builder adds a new GameManager each
            // time. The frame afterwards lets the surplus copy go.
            first.ctx.scenes().loadSceneNow("IntroScene", LoadSceneMode::Single);
            first.ctx.frame();
        }
        EXPECT_EQ(first.launchCount(), 1);
        ContextScope scope(first.ctx);
        // The copies that came with the reloads removed themselves; the first one lives on.
        EXPECT_EQ(GameManager::instance(), original);
        std::vector<GameManager*> all;
        first.ctx.world().getAllInChildren(all);
        // One pointer, equal to the original, proves both that no copy is left and that the first
        // object was not replaced by a newer one.
        EXPECT_EQ(all, std::vector<GameManager*>{original});
    }
    ProgramRun second(data.path());
    EXPECT_EQ(second.launchCount(), 2);
}

TEST(GameManager, SwitchesTheEngineLogOffUnlessKeptForDiagnostics)
{
    // The log switch and the keep flag outlive a context, so both are put back at the end for the
    // tests that follow.
    const bool was = Log::enabled();
    for (bool keep : {false, true}) {
        Log::setEnabled(true);
        GameManager::keepEngineLog(keep);
        AppContext ctx(AppOptions::manual());
        ContextScope scope(ctx);
        ctx.world().addChild("GameManager").add<GameManager>();
        EXPECT_EQ(Log::enabled(), keep);
    }
    GameManager::keepEngineLog(false);
    Log::setEnabled(was);
}

TEST(GameManager, DevicesHaveTheirOwnInstance)
{
    AppContext a(AppOptions::manual());
    AppContext b(AppOptions::manual());
    auto& ma = a.world().addChild("GameManager").add<GameManager>();
    auto& mb = b.world().addChild("GameManager").add<GameManager>();
    {
        // The same static call must answer differently depending on which context is current.
        ContextScope scope(a);
        EXPECT_EQ(GameManager::instance(), &ma);
    }
    ContextScope scope(b);
    EXPECT_EQ(GameManager::instance(), &mb);
}
