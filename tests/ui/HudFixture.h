// A device on the manual clock with the headless audio device, the objects of the first
// scene (game manager, sound), the game-scene HUD loaded over an empty table, and a stand-in
// for the table that counts what the HUD asks of it. Helpers build result data: four players
// in two teams and the eight mindi result cards.
#pragma once

#include "account/PlayerProfile.h"
#include "cards/Card.h"
#include "cards/CardTemplate.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "config/Game.h"
#include "config/GameManager.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "services/SoundManager.h"
#include "table/GameBook.h"
#include "table/TableHud.h"
#include "ui/GameSceneHUD.h"
#include "ui/GameSceneUIController.h"
#include "ui/HudServices.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace mindi::test {

// Counts the HUD's requests, as the table would receive them.
struct TableStandIn {
    int initApp = 0;
    int startNewGame = 0;
    int rematch = 0;
    int continueToMenu = 0;
    ScopedHandler<> a, b, c, d;

    void attach()
    {
        auto& events = TableHudEvents::current();
        a = ScopedHandler<>(events.initApp, [this] { ++initApp; });
        b = ScopedHandler<>(events.startNewGame, [this] { ++startNewGame; });
        c = ScopedHandler<>(events.onRematchRequest, [this] { ++rematch; });
        d = ScopedHandler<>(events.onContinueToMainMenu, [this] { ++continueToMenu; });
    }
};

struct RecordingStatistics : StatisticsService {
    std::vector<std::pair<std::string, int>> submitted;
    void SubmitStatistic(const std::string& name, int value) override { submitted.emplace_back(name, value); }
};

struct RecordingAchievements : AchievementTracker {
    std::vector<std::pair<std::string, int>> steps;
    void IncrementAchievement(const std::string& name, int count) override { steps.emplace_back(name, count); }
};

struct RecordingRelay : RelayService {
    bool inRoom = true;
    std::string roomName = "mindi_ABCD";
    int players = 4;
    int left = 0;
    int disconnected = 0;
    bool InRoom() const override { return inRoom; }
    std::string CurrentRoomName() const override { return roomName; }
    int CurrentRoomPlayerCount() const override { return players; }
    void LeaveRoom() override
    {
        ++left;
        inRoom = false;
    }
    void Disconnect() override { ++disconnected; }
};

struct RecordingAds : AdvertisingService {
    bool due = true;
    int shown = 0;
    void StartAdManager() override {}
    bool goodTimeToShowInterstitial() override { return due; }
    void ShowInterstitial(bool) override { ++shown; }
};

struct HudFixture : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    TableStandIn table;
    Node* hudRoot = nullptr;
    Node* tableRoot = nullptr;
    int introLoads = 0;
    std::array<Player, 4> players;

    HudFixture()
    {
        static_cast<DesktopPlatform&>(ctx.platform()).overrideReachability(NetworkReachability::NotReachable);
        PlayerPreference::ensureFirstLaunchSetUp();
        Node& services = ctx.world().addChild("Services");
        services.addChild("GameManager").add<GameManager>();
        services.addChild("SoundManager").add<SoundManager>();
        ctx.scenes().registerScene(Game::INTROSCENENAME, [this](Node&) { ++introLoads; });
        ctx.scenes().registerScene(GAME_SCENE_HUD, buildGameSceneHUD);
        table.attach();
        const char* names[] = {"Alexandra", "Lily", "Thomas", "Robert"};
        for (int i = 0; i < 4; ++i) {
            players[i].mID = i + 1;
            players[i].mName = names[i];
            players[i].mTeamId = i % 2 == 0 ? 1 : 2;
        }
    }

    ~HudFixture() override
    {
        // The recorders of a test go before the device does.
        HudServices& services = HudServices::current();
        PlayerProfile::connectAchievements(nullptr);
        GameBook::current().statistics = nullptr;
        services.relay = nullptr;
        services.ads = nullptr;
    }

    // Loads the HUD over an empty table and lets its start-up and first screen finish.
    void loadHud()
    {
        tableRoot = &ctx.world().addChild(Game::GAMESCENENAME);
        ctx.scenes().loadSceneNow(GAME_SCENE_HUD, LoadSceneMode::Additive);
        hudRoot = ctx.scenes().sceneRoot(GAME_SCENE_HUD);
        settle();
    }

    GameSceneUIController& hud() { return *hudRoot->find("Canvas")->get<GameSceneUIController>(); }
    Node& node(std::string_view path)
    {
        Node* n = hudRoot->find(path);
        EXPECT_NE(n, nullptr) << path;
        return *n;
    }

    // Frames of 1/32 s add up exactly, so whole seconds land on whole seconds.
    void step(double dt = 1.0 / 32.0)
    {
        ctx.manualClock()->advance(dt);
        ctx.frame();
    }
    void run(double seconds, double frame = 1.0 / 32.0)
    {
        const double end = ctx.scheduler().now() + seconds;
        while (ctx.scheduler().now() + 1e-9 < end)
            step(std::min(frame, end - ctx.scheduler().now()));
    }
    // Long enough for any screen or window transition to end.
    void settle() { run(1.5); }

    void pressBack()
    {
        ctx.input().keyDown(Key::Back);
        ctx.input().keyUp(Key::Back);
        step();
    }

    std::vector<Player*> playerList() { return {&players[0], &players[1], &players[2], &players[3]}; }

    // The eight mindi result cards: the four tens in the order clubs, diamonds, spades,
    // hearts, twice, each marked with the team that took that ten.
    std::vector<Node*> mindiCards(std::array<int, 4> owners)
    {
        static constexpr std::array<CardSymbols, 4> suits{CardSymbols::Club, CardSymbols::Diamond, CardSymbols::Spade,
                                                          CardSymbols::Heart};
        std::vector<Node*> cards;
        for (int copy = 0; copy < 2; ++copy) {
            for (int s = 0; s < 4; ++s) {
                Node& n = buildCardObject(*tableRoot);
                auto& card = n.add<Card>();
                card.apply(CardValue::of(suits[s], FaceCards::Ten));
                card.mPlayerId = owners[s];
                n.setName(card.toString());
                n.setRotation(35);
                n.setScale({0.3f, 0.3f});
                n.setActive(false);
                cards.push_back(&n);
            }
        }
        return cards;
    }

    void setTable(int tableType, int bets, int coins)
    {
        TableSettings::current().mTableType = tableType;
        TableSettings::current().mBets = bets;
        PlayerPreference::setCoins(coins);
    }

    // A result for team `winners` with mindis 3-1 in its favour.
    void showResult(int winners)
    {
        const int losers = 3 - winners;
        hud().showResults(playerList(), winners, mindiCards({winners, winners, winners, losers}), 8, 5, nullptr);
    }
};

} // namespace mindi::test
