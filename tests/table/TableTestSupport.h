// A headless table for tests: one device on the manual clock with the table scene loaded,
// a fixed seed, a deck that can be set card by card, and a clock that moves exactly to a
// wanted moment (landing on every due moment on the way, as the simulator does).
#pragma once

#include "cards/CardValue.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "protocol/TableTransport.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "table/HeadlessHud.h"
#include "table/TableHud.h"
#include "table/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mindi::test {

inline CardValue cardOf(const std::string& name)
{
    auto c = parseCardName(name);
    EXPECT_TRUE(c.ok()) << name;
    return c.ok() ? *c : CardValue{};
}

using FakeHud = HeadlessHud;

// A relay client that only records what the table sends and asks; this device's person is
// the actor `localActor`.
struct RecordingNetwork : TableTransport {
    int localActor = 0;
    bool master = true;
    int connects = 0, left = 0;
    std::vector<TableMessage> sent;

    int count(std::string_view name) const
    {
        return static_cast<int>(
            std::count_if(sent.begin(), sent.end(), [&](const TableMessage& m) { return messageName(m) == name; }));
    }
    void send(const TableMessage& message) override { sent.push_back(message); }
    void connectToTable(int, int, const std::string&) override { ++connects; }
    bool isConnected() const override { return true; }
    bool isMasterClient() const override { return master; }
    std::optional<NetworkIdentity> localIdentity() const override { return NetworkIdentity{localActor, "", true}; }
    void leaveRoomAndDisconnect() override { ++left; }
    void setPreviousMasterId(int) override {}
    void onDealFinished() override {}
    void onPlayerTimedOut(int) override {}
    void startNextOnlineGame() override {}
    void startNextPrivateGame() override {}
    void onContinueToMainMenu() override {}
};

class TableFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t SEED = 7;

    std::unique_ptr<AppContext> ctx;
    std::optional<ContextScope> scope;
    GamePlayManager* table = nullptr;
    Node* root = nullptr;

    void SetUp() override
    {
        ctx = std::make_unique<AppContext>(AppOptions::manual());
        scope.emplace(*ctx);
        PlayerPreference::setCoins(1000);
        ctx->scenes().registerScene(layout::SCENE_NAME, buildGameScene4P);
        ctx->scenes().loadSceneNow(layout::SCENE_NAME, LoadSceneMode::Single);
        root = ctx->scenes().sceneRoot(layout::SCENE_NAME);
        table = root ? root->get<GamePlayManager>() : nullptr;
        ASSERT_NE(table, nullptr);
        table->setSeed(SEED);
    }

    void TearDown() override
    {
        TableHud::setCurrent(nullptr);
        TableTransport::setCurrent(nullptr);
        scope.reset();
        ctx.reset();
    }

    TableSettings& settings() { return TableSettings::current(); }
    double now() const { return ctx->scheduler().now(); }

    // Starts an offline table as the interface would.
    void start(int gameMode = GamePlayManager::CUT_MODE, int bets = 100)
    {
        settings().mTableType = Constants::OFFLINE;
        settings().mGameMode = gameMode;
        settings().mBets = bets;
        TableHudEvents::current().initApp.raise();
    }

    // The dealing order: pick card i goes to list index i, and each player's hand is dealt
    // one card a round in the order given. Call right after start(), before 0.1 s.
    void rig(const std::array<std::string, 4>& picks, const std::array<std::vector<std::string>, 4>& hands)
    {
        std::vector<std::string> list;
        for (const auto& p : picks)
            list.push_back(cardCode(cardOf(p)));
        for (std::size_t r = 0; r < 13; ++r)
            for (int i = 0; i < 4; ++i)
                list.push_back(cardCode(cardOf(hands[i].at(r))));
        table->mCardsDeck->mDeck = list;
        table->mCardsDeck->mDeckTopPtr = 0;
    }

    // Fills the hands up to thirteen cards with the cards nobody holds yet, in deck order, a
    // card to each player in turn; `avoid[i]` lists suit initials player i must not get.
    static std::array<std::vector<std::string>, 4> completeHands(std::array<std::vector<std::string>, 4> hands,
                                                                 const std::array<std::string, 4>& avoid = {})
    {
        std::vector<std::string> used;
        for (const auto& h : hands)
            used.insert(used.end(), h.begin(), h.end());
        int next = 0;
        for (const char* suit : {"C", "D", "S", "H"})
            for (int face = 1; face <= 13; ++face) {
                std::string name = suit + std::to_string(face);
                if (std::find(used.begin(), used.end(), name) != used.end())
                    continue;
                for (int tries = 0; tries < 4; ++tries, next = (next + 1) % 4) {
                    if (hands[next].size() < 13 && avoid[next].find(suit[0]) == std::string::npos) {
                        hands[next].push_back(name);
                        next = (next + 1) % 4;
                        break;
                    }
                }
            }
        for (const auto& h : hands)
            EXPECT_EQ(h.size(), 13u) << "the hands cannot be completed";
        return hands;
    }

    // Moves the clock to exactly `t`, a frame at every due moment on the way.
    void advanceTo(double t)
    {
        for (int guard = 0; guard < 10000000; ++guard) {
            auto due = ctx->scheduler().nextDueTime();
            bool pending = due && *due <= t;
            if (!pending && now() >= t)
                return;
            double target = pending ? std::max(*due, now()) : t;
            ctx->manualClock()->set(target);
            ctx->frame();
        }
        FAIL() << "the clock did not reach " << t;
    }
    void advanceBy(double dt) { advanceTo(now() + dt); }

    // Just before and just after a moment.
    static constexpr double EPS = 1e-6;

    // An online random table of four people, actors 11 to 14 in list order, teams made; this
    // device's person is the one at list index `localIndex`.
    RecordingNetwork& openOnline(RecordingNetwork& net, int localIndex)
    {
        TableTransport::setCurrent(&net);
        settings().mTableType = Constants::MULTIPLAYER;
        settings().mGameMode = GamePlayManager::CUT_MODE;
        settings().mBets = 100;
        net.localActor = 11 + localIndex;
        TableHudEvents::current().initApp.raise();
        EXPECT_EQ(net.connects, 1);
        for (int i = 0; i < 4; ++i) {
            Player& p = *table->mPlayers.at(i);
            p.mID = 11 + i;
            p.mPhotonPlayer = NetworkIdentity{11 + i, "P" + std::to_string(i), i == localIndex};
            p.mIsAI = false;
        }
        table->allotSeats();
        table->makeTeams();
        return net;
    }

    Player& player(int index) { return *table->mPlayers.at(index); }
    Player& local() { return player(0); }

    std::vector<std::string> handNames(const Player& p) const
    {
        std::vector<std::string> out;
        for (Node* n : p.mCards)
            if (const Card* c = n->get<Card>())
                out.push_back(c->toString());
        return out;
    }

    Node* cardInHand(const Player& p, const std::string& name) const
    {
        for (Node* n : p.mCards)
            if (const Card* c = n->get<Card>(); c && c->toString() == name)
                return n;
        return nullptr;
    }

    bool dimmed(const Player& p, const std::string& name) const
    {
        Node* n = cardInHand(p, name);
        const Card* c = n ? n->get<Card>() : nullptr;
        EXPECT_NE(c, nullptr) << name;
        return c && c->mSelected;
    }

    std::vector<std::string> trickNames() const
    {
        std::vector<std::string> out;
        for (const Card* c : table->mThrownCards)
            out.push_back(c->toString());
        return out;
    }

    Timer* timerOf(const Player& p) const { return p.mTimer ? p.mTimer->get<Timer>() : nullptr; }

    // Moves on until the local player's turn has begun (its timer runs) and taps are open.
    bool advanceToLocalTurn(double limit = 200)
    {
        double end = now() + limit;
        while (now() < end) {
            Timer* t = timerOf(local());
            if (table->mTurn == &local() && t && t->coolingDown && !table->mTimedOut && !settings().mDealing)
                return true;
            auto due = ctx->scheduler().nextDueTime();
            if (!due)
                return false;
            advanceTo(*due);
        }
        return false;
    }

    // The first turn of a game begins 7.15 s after its first deal call: 0.1 s to the pick
    // cards, 3 s to the second deal call, 0.1 s to the first round, twelve more rounds 0.25 s
    // apart, then 0.25 + 0.5 + 0.2 s.
    static constexpr double FIRST_TURN = 7.15;
};

} // namespace mindi::test
