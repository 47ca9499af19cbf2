// Several devices in one process at online tables: each a device context with the table scene,
// its own relay client over an in-process link to one relay core, all on one manual clock.
// The clock moves from one due moment to the next on every device at once; what a device
// sends reaches the others at the same moment, at their next poll. People play as a person
// would, by tapping: the card a tap chooses is the computer player's choice for that seat.
#pragma once

#include "InProcessRelay.h"
#include "TableTestSupport.h"

#include "account/PlayerProfile.h"
#include "net/PhotonManager.h"
#include "net/TableWire.h"
#include "table/AutoPerson.h"

#include <functional>
#include <set>
#include <limits>
#include <random>

namespace mindi::test {

struct Device {
    std::string name;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<InProcessLink> link;
    std::unique_ptr<PhotonManager> net;
    HeadlessHud hud;
    GamePlayManager* table = nullptr;
    bool taps = true;    // the person plays its turns
    bool gone = false;   // the device is switched off: no frames, no polls
    double tapDelay = 1; // seconds into its turn before the person taps

    ~Device()
    {
        if (!ctx)
            return;
        ContextScope scope(*ctx);
        TableHud::setCurrent(nullptr);
        net.reset();
        link.reset();
    }

    TableSettings& settings()
    {
        ContextScope scope(*ctx);
        return TableSettings::current();
    }
    table::GameState state()
    {
        ContextScope scope(*ctx);
        return SharedTableState::current().mGameState;
    }
    // The app goes to the background: it runs no more and its connection falls silent.
    void pause()
    {
        ContextScope scope(*ctx);
        table->handlePause(true);
        gone = true;
        link->setSilent(true);
    }
    // The app comes back at the fixture's time `now`.
    void resume(double now)
    {
        gone = false;
        link->setSilent(false);
        ContextScope scope(*ctx);
        ctx->manualClock()->set(now);
        table->handlePause(false);
    }

    Player* local()
    {
        ContextScope scope(*ctx);
        return table->localPlayer();
    }
};

class OnlineFixture : public ::testing::Test {
protected:
    InProcessRelay relay;
    std::vector<std::unique_ptr<Device>> devices;
    double mNow = 0;

    void TearDown() override
    {
        devices.clear();
    }

    double now() const { return mNow; }

    // A device whose person asks for a table of this kind, mode and stake (and room code).
    Device& join(const std::string& name, int tableType, int mode = GamePlayManager::CUT_MODE, int bet = 100,
                 const std::string& code = "", std::uint32_t seed = 0)
    {
        Device& d = add(name, seed ? seed : static_cast<std::uint32_t>(devices.size() + 1) * 7919u);
        ContextScope scope(*d.ctx);
        TableSettings& ts = TableSettings::current();
        ts.mTableType = tableType;
        ts.mGameMode = mode;
        ts.mBets = bet;
        ts.mJoinRoomCode = code;
        TableHudEvents::current().initApp.raise();
        return d;
    }

    Device& add(const std::string& name, std::uint32_t seed)
    {
        auto d = std::make_unique<Device>();
        d->name = name;
        d->ctx = std::make_unique<AppContext>(AppOptions::manual());
        ContextScope scope(*d->ctx);
        d->ctx->manualClock()->set(mNow);
        d->ctx->frame();
        PlayerPreference::setCoins(1000);
        d->ctx->scenes().registerScene(layout::SCENE_NAME, buildGameScene4P);
        d->ctx->scenes().loadSceneNow(layout::SCENE_NAME, LoadSceneMode::Single);
        Node* root = d->ctx->scenes().sceneRoot(layout::SCENE_NAME);
        d->table = root ? root->get<GamePlayManager>() : nullptr;
        EXPECT_NE(d->table, nullptr);
        d->table->setSeed(seed);
        TableHud::setCurrent(&d->hud);
        d->link = relay.link();
        d->net = std::make_unique<PhotonManager>(*d->link);
        d->net->setSeed(seed);
        d->net->setPlayerIdentity(name, "https://pictures.example/" + name);
        devices.push_back(std::move(d));
        return *devices.back();
    }

    // A person taps on its own turn: the hidden card first in hide mode, then the card the
    // computer player would choose for that seat.
    void tapIfDue(Device& d)
    {
        if (!d.taps || d.gone)
            return;
        ContextScope scope(*d.ctx);
        tapAsComputerWould(*d.table, d.tapDelay);
    }

    // One moment: every device takes what arrived, people tap, then every device runs a frame
    // at the next due moment (the same moment while messages are still travelling).
    void step(double limit)
    {
        bool pending = false;
        for (int round = 0; round < 50; ++round) {
            pending = false;
            for (auto& d : devices) {
                if (d->gone)
                    continue;
                if (d->link->hasPending()) {
                    pending = true;
                    d->net->update();
                }
            }
            if (!pending)
                break;
        }
        for (auto& d : devices)
            tapIfDue(*d);
        double next = std::numeric_limits<double>::infinity();
        bool busy = false;
        for (auto& d : devices) {
            if (d->gone)
                continue;
            if (auto due = d->ctx->scheduler().nextDueTime())
                next = std::min(next, *due);
            busy = busy || d->link->hasPending();
        }
        double target = busy ? mNow : std::min(next, mNow + 0.25);
        target = std::min(std::max(target, mNow), limit);
        mNow = target;
        relay.advanceTo(mNow);
        for (auto& d : devices) {
            if (d->gone)
                continue;
            ContextScope scope(*d->ctx);
            d->ctx->manualClock()->set(mNow);
            d->ctx->frame();
        }
    }

    // Runs until the condition holds or the clock reaches now + seconds; answers the condition.
    bool runUntil(const std::function<bool()>& done, double seconds)
    {
        const double end = mNow + seconds;
        for (int guard = 0; guard < 2000000; ++guard) {
            if (done())
                return true;
            if (mNow >= end)
                return false;
            step(end);
        }
        return done();
    }
    void runFor(double seconds)
    {
        runUntil([] { return false; }, seconds);
    }

    bool allResults(int games = 1)
    {
        for (auto& d : devices)
            if (!d->gone && d->hud.results < games)
                return false;
        return true;
    }
};

} // namespace mindi::test
