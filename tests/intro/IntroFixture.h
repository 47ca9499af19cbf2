// A device on the manual clock with the objects of the first scene (game manager,
// preferences, sound) and the intro scene, driven the way a script drives it: taps at node
// centres that must reach the node, typed text, the back key. The table scenes are stand-ins
// that count their loads, and a recorder takes the analytics events.
#pragma once

#include "config/Game.h"
#include "config/GameManager.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "engine/Audio.h"
#include "engine/Drawables.h"
#include "framework/DialogBox.h"
#include "services/SoundManager.h"
#include "ui/intro/IntroScene.h"
#include "ui/intro/IntroScreenUIController.h"
#include "ui/intro/IntroServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mindi::test {

// The real assets, plus stand-in effect clips so sound checks need no generated audio.
inline AppOptions introOptions()
{
    static const std::filesystem::path scratch = [] {
        auto dir = std::filesystem::temp_directory_path() / "mindi-intro-tests";
        std::filesystem::create_directories(dir / "FX");
        for (const char* clip : {"ButtonTap", "Slide", "CoinJingle"})
            std::ofstream(dir / "FX" / (std::string(clip) + ".wav")) << "RIFF";
        return dir;
    }();
    AppOptions o = AppOptions::manual();
    o.assetRoots = Assets::defaultRoots();
    o.assetRoots.insert(o.assetRoots.begin(), scratch);
    return o;
}

struct RecordingAnalytics : AnalyticsService {
    struct Entry {
        std::string name, key;
        EventValue value;
    };
    std::vector<Entry> events;
    void LogEvent(GameEvents name, const EventBody& body) override
    {
        events.push_back({std::string(gameEventName(name)), body.key, body.value});
    }
    long count(const std::string& name) const
    {
        return std::count_if(events.begin(), events.end(), [&](const Entry& e) { return e.name == name; });
    }
};

struct IntroFixture : ::testing::Test {
    AppContext ctx{introOptions()};
    ContextScope scope{ctx};
    RecordingAnalytics analytics;
    int tableLoads = 0;
    int hudLoads = 0;

    IntroFixture()
    {
        setNetwork(true);
        IntroServices::current().analytics = &analytics;
        ctx.scenes().registerScene(Game::INTROSCENENAME, [](Node& root) {
            root.addChild("GameManager").add<GameManager>();
            root.addChild("PlayerPreference").add<PlayerPreference>();
            root.addChild("SoundManager").add<SoundManager>();
            buildIntroScene(root);
        });
        ctx.scenes().registerScene(Game::GAMESCENENAME, [this](Node&) { ++tableLoads; });
        ctx.scenes().registerScene(Game::GAMESCENEHUDNAME, [this](Node&) { ++hudLoads; });
    }

    ~IntroFixture() override { IntroServices::current().analytics = nullptr; }

    void setNetwork(bool on)
    {
        static_cast<DesktopPlatform&>(ctx.platform())
            .overrideReachability(on ? NetworkReachability::ReachableViaLocalAreaNetwork
                                     : NetworkReachability::NotReachable);
    }

    // A player who went through the guest login on an earlier run.
    void knownPlayer(const std::string& name = "Marta", int coins = 1000)
    {
        PlayerPreference::setDefaultLangSelected(true);
        PlayerPreference::setIsLoggedIn(true);
        PlayerPreference::setPlayerName(name);
        PlayerPreference::setCoins(coins);
    }

    void loadIntro()
    {
        ctx.scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single);
        step();
    }
    // Loads the intro scene and lets the splash lead on: a known player's main menu is in and
    // its buttons have popped in.
    void launch()
    {
        loadIntro();
        run(3.4);
    }

    // Frames of 1/32 s add up exactly, so whole seconds land on whole seconds.
    void step(double dt = 1.0 / 32.0)
    {
        ctx.manualClock()->advance(dt);
        ctx.frame();
    }
    void run(double seconds)
    {
        const double end = ctx.scheduler().now() + seconds;
        while (ctx.scheduler().now() + 1e-9 < end)
            step(std::min(1.0 / 32.0, end - ctx.scheduler().now()));
    }
    double now() { return ctx.scheduler().now(); }

    Node* find(const std::string& path) { return ctx.world().find("IntroScene/" + path); }
    Node& at(const std::string& path)
    {
        Node* n = find(path);
        EXPECT_NE(n, nullptr) << path;
        return n ? *n : ctx.world();
    }
    bool active(const std::string& path)
    {
        Node* n = find(path);
        return n && n != &ctx.world() && n->activeInHierarchy();
    }
    std::string text(const std::string& path)
    {
        Node& n = at(path);
        Label* l = n.get<Label>() ? n.get<Label>() : n.getInChildren<Label>();
        return l ? l->text() : "<no label>";
    }
    IntroScreenUIController& controller() { return *at("Canvas").get<IntroScreenUIController>(); }

    // A press and release at the node's centre, which must reach it, then the click's delay.
    void tap(const std::string& path, double settle = 0.6)
    {
        Node& n = at(path);
        ASSERT_TRUE(n.activeInHierarchy()) << path << " is not active";
        Node* hit = ctx.input().hit(n.worldCenter());
        bool ours = false;
        for (Node* h = hit; h; h = h->parent())
            ours = ours || h == &n;
        ASSERT_TRUE(ours) << path << " is covered by " << (hit ? hit->path() : "nothing");
        ctx.input().pointerDown(n.worldCenter());
        ctx.input().pointerUp(n.worldCenter());
        step();
        run(settle);
    }
    void type(const std::string& textToType)
    {
        ctx.input().textInput(textToType);
        step();
    }
    void key(Key k)
    {
        ctx.input().keyDown(k);
        ctx.input().keyUp(k);
        step();
    }
    void pressBack() { key(Key::Back); }

    static constexpr const char* DIALOG = "Canvas/DialogBox/Dialog/DialogPanel";
    bool dialogShown() { return DialogBox::showingDialog(); }
    std::string dialogTitle() { return text(std::string(DIALOG) + "/Box/Title"); }
    std::string dialogBody() { return text(std::string(DIALOG) + "/Box/Body"); }
    // Answers the open dialog with its OK (or Yes) button.
    void answerDialog(const char* button = "OkButton")
    {
        run(0.6); // the buttons pop in
        tap(std::string(DIALOG) + "/Box/" + button, 0.9);
    }

    std::string screenShown()
    {
        for (const char* s : {"SplashScreen", "LoginScreen", "MainMenuScreen", "SettingsScreen", "TableTypeScreen"})
            if (active(std::string("Canvas/") + s))
                return s;
        return "none";
    }

    std::vector<std::string> effects()
    {
        std::vector<std::string> out;
        for (auto& p : static_cast<HeadlessAudioDevice&>(ctx.audio()).headlessEffects().journal)
            out.push_back(p.clip);
        return out;
    }
};

} // namespace mindi::test
