// People leaving a random table: the computer takes the seat, and when the master leaves the
// new master carries on from the step that was waiting.
#include "OnlineTestSupport.h"

using namespace mindi;
using namespace mindi::test;

namespace {

struct Departures : OnlineFixture {
    Device* ann = nullptr;
    Device* bob = nullptr;

    // Two people (ann first: the master) and two computer players.
    void openTable()
    {
        ann = &join("ann", Constants::MULTIPLAYER);
        runFor(0.5);
        bob = &join("bob", Constants::MULTIPLAYER);
        ASSERT_TRUE(runUntil([&] { return bob->state() != table::GameState::NotYet; }, 30));
        ASSERT_TRUE(ann->net->isMasterClient());
    }

    // The device's person is gone for good: its connection drops and it runs no more.
    void kill(Device& d)
    {
        d.gone = true;
        d.link->lose();
    }

    bool onTurnWithTrick(Device& d, bool trickStarted)
    {
        Player* me = d.local();
        return me && d.table->coreLive() && d.table->mTurn == me && !d.settings().mDealing &&
               (d.table->mThrownCards.empty() != trickStarted);
    }

    int cardsOf(Device& d, int playerId)
    {
        int n = 0;
        for (const Card* c : d.table->mThrownCards)
            n += c->mPlayerId == playerId ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(Departures, ALeaversSeatOnTurnIsPlayedByTheMasterHalfASecondLater)
{
    openTable();
    bob->taps = false;
    ASSERT_TRUE(runUntil([&] { return onTurnWithTrick(*bob, true); }, 200));
    const int id = bob->local()->mID;
    kill(*bob);
    const double left = now();
    ASSERT_TRUE(runUntil([&] { return cardsOf(*ann, id) == 1; }, 10));
    EXPECT_GE(now() - left, 0.5);
    Player* seat = ann->table->playerById(id);
    EXPECT_TRUE(seat->mIsAI);
    EXPECT_EQ(ann->net->getAcksRequired(), 1);
    ASSERT_TRUE(runUntil([&] { return ann->hud.results == 1; }, 400));
    EXPECT_EQ(ann->table->coreRefusals(), 0);
}

TEST_F(Departures, ALeaverWhoHadAlreadyPlayedLeavesTheTurnToTheNextPlayer)
{
    openTable();
    // bob plays his card; the moment it is down he leaves.
    ASSERT_TRUE(runUntil([&] { return bob->local() && cardsOf(*ann, bob->local()->mID) == 1; }, 200));
    const int id = bob->local()->mID;
    kill(*bob);
    ASSERT_TRUE(runUntil([&] { return ann->hud.results == 1; }, 400));
    EXPECT_TRUE(ann->table->playerById(id)->mIsAI);
    EXPECT_EQ(ann->table->coreRefusals(), 0);
}

TEST_F(Departures, TheMasterLeavingInThePickPhaseLeavesTheDealToTheNewMaster)
{
    openTable();
    // Every client has reported its first player; the master goes before it hears the last
    // report, so it never deals.
    ASSERT_TRUE(runUntil([&] { return ann->net->mCounters.mFirstTurnDecided == 1; }, 30));
    ann->gone = true;
    ASSERT_TRUE(runUntil([&] { return bob->net->mCounters.mFirstTurnDecided == 2; }, 5));
    ASSERT_EQ(bob->state(), table::GameState::DealerDecided);
    kill(*ann);
    ASSERT_TRUE(runUntil([&] { return bob->net->isMasterClient(); }, 1));
    ASSERT_TRUE(runUntil([&] { return bob->table->coreLive(); }, 20)) << "the new master deals";
    ASSERT_TRUE(runUntil([&] { return bob->hud.results == 1; }, 400));
    EXPECT_EQ(bob->table->coreRefusals(), 0);
    EXPECT_EQ(bob->table->droppedPlays(), 0);
}

TEST_F(Departures, TheMasterLeavingDuringATrickIsCarriedOnByTheNewMaster)
{
    openTable();
    ann->taps = false;
    ASSERT_TRUE(runUntil([&] { return onTurnWithTrick(*ann, true) || onTurnWithTrick(*ann, false); }, 200));
    const int id = ann->local()->mID;
    kill(*ann);
    ASSERT_TRUE(runUntil([&] { return cardsOf(*bob, id) == 1; }, 10)) << "the new master plays the old master's seat";
    ASSERT_TRUE(runUntil([&] { return bob->hud.results == 1; }, 400));
    EXPECT_TRUE(bob->net->isMasterClient());
    EXPECT_EQ(bob->table->coreRefusals(), 0);
}

// Someone leaves at an arbitrary moment of the game: the others always finish it together.
TEST_F(Departures, ADepartureAtAnyMomentLeavesAGameTheOthersFinish)
{
    for (std::uint32_t seed : {3u, 8u, 15u, 21u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        devices.clear();
        for (int i = 0; i < 3; ++i) {
            join("p" + std::to_string(i), Constants::MULTIPLAYER, seed % 2 ? GamePlayManager::HIDE_MODE
                                                                          : GamePlayManager::CUT_MODE,
                 100, "", seed * 7 + i);
            runFor(0.2);
        }
        std::mt19937 rng(seed);
        const double at = std::uniform_real_distribution<double>(1.0, 60.0)(rng);
        const int who = std::uniform_int_distribution<int>(0, 2)(rng);
        runFor(at);
        kill(*devices[static_cast<std::size_t>(who)]);
        ASSERT_TRUE(runUntil(
            [&] {
                for (auto& d : devices)
                    if (!d->gone && d->hud.results < 1)
                        return false;
                return true;
            },
            600))
            << "left at " << at << " s: device " << who;
        const Device* first = nullptr;
        for (auto& d : devices) {
            if (d->gone)
                continue;
            if (!first)
                first = d.get();
            EXPECT_EQ(d->table->coreRefusals(), 0) << d->name;
            EXPECT_EQ(d->hud.last.scores, first->hud.last.scores) << d->name;
        }
    }
}
