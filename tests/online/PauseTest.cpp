// Absences at an online table: the allowance for staying away, nobody waiting for an absent
// person, the master passing on, the catch-up with the master's snapshot, and the drop after
// too long an absence.
#include "OnlineTestSupport.h"

#include "config/Game.h"

using namespace mindi;
using namespace mindi::test;

namespace {

struct Pause : OnlineFixture {
    // People ann (the master), bob, cat and a computer player.
    void openTable(int people = 3)
    {
        // Four names for four seats, so people may be 1 to 4; the computer fills the seats that
        // are left.
        const char* names[] = {"ann", "bob", "cat", "dan"};
        join(names[0], Constants::MULTIPLAYER);
        // The first person gets half a second alone so that it is in the room before the others
        // and becomes the master, which the tests rely on when they take device 0 as master.
        runFor(0.5);
        for (int i = 1; i < people; ++i)
            join(names[i], Constants::MULTIPLAYER);
        // The last device to join is the one waited for; tests that need a moment before the deal
        // is over cannot use this helper.
        ASSERT_TRUE(runUntil([&] { return devices.back()->table->coreLive(); }, 60));
    }
    Device& dev(int i) { return *devices[static_cast<std::size_t>(i)]; }

    // True only while the person's turn clock is really running: the turn is theirs, the timer
    // exists and is cooling down, and the deal is over. A device without a local player or a timer
    // answers false.
    bool onTurn(Device& d)
    {
        Player* me = d.local();
        Timer* t = me && me->mTimer ? me->mTimer->get<Timer>() : nullptr;
        return me && d.table->mTurn == me && t && t->coolingDown && !d.settings().mDealing;
    }
};

} // namespace

TEST_F(Pause, TheAllowanceBeforeTheTableIsReadyIsTenSeconds)
{
    Device& a = join("ann", Constants::MULTIPLAYER);
    // One second alone in the room: the person is seated, but the table is still waiting and no
    // turn or countdown exists to take an allowance from.
    runFor(1);
    ASSERT_TRUE(a.net->InRoom());
    a.pause();
    EXPECT_FLOAT_EQ(a.table->mBgTimeOut, 10);
}

TEST_F(Pause, OnTheOwnTurnTheAllowanceIsWhatIsLeftOfTheTurnLessThreeSeconds)
{
    struct Case {
        double run;
        float allowance;
    };
    // Both numbers fit a turn of 20 seconds. Five seconds in, 15 are left, and less three that is
    // 12. Half a second in, the expected allowance is all 19.5 seconds left, with nothing taken
    // off.
    for (const Case& c : {Case{5, 12}, Case{0.5, 19.5f}}) {
        SCOPED_TRACE(c.run);
        devices.clear();
        openTable(2);
        Device& b = dev(1);
        // Without this bob would tap one second into his turn, and the case that waits five
        // seconds would find the turn over.
        b.taps = false;
        ASSERT_TRUE(runUntil([&] { return onTurn(b); }, 200));
        // The turn clock may have moved a little by the time onTurn is noticed. Running only the
        // difference puts the pause at c.run seconds into the turn, and the assertion before it
        // keeps that difference above zero.
        const double already = b.local()->mTimer->get<Timer>()->elapsed();
        ASSERT_LT(already, c.run);
        runFor(c.run - already);
        b.pause();
        EXPECT_NEAR(b.table->mBgTimeOut, c.allowance, 0.05);
    }
}

TEST_F(Pause, OnARandomTablesResultCardTheAllowanceIsTheCountdownLessThree)
{
    openTable(2);
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    Device& b = dev(1);
    // With 10 seconds left, three are taken off and 7 remain. With 2 left, taking three would give
    // -1, and the expected allowance is the full 2.
    for (auto [left, allowance] : {std::pair{10.f, 7.f}, std::pair{2.f, 2.f}}) {
        b.hud.countdown = left;
        ContextScope scope(*b.ctx);
        // The handler is called directly instead of through pause(), so the device is neither
        // switched off nor silenced and the second case can use it again.
        b.table->handlePauseOfPlayer(true);
        EXPECT_FLOAT_EQ(b.table->mBgTimeOut, allowance) << left << " s left";
    }
}

TEST_F(Pause, AMasterGoingAwayHandsTheRoomToAnAwakePerson)
{
    openTable(2);
    Device& a = dev(0);
    Device& b = dev(1);
    ASSERT_TRUE(a.net->isMasterClient());
    a.pause();
    // A tenth of a second is far shorter than the allowance, so the handover has to come from the
    // pause itself and not from the relay dropping a silent client.
    runFor(0.1);
    EXPECT_TRUE(b.net->isMasterClient());
    EXPECT_EQ(b.net->mCounters.mNumOfPausedPlayers, 1);
    EXPECT_EQ(b.net->getAcksRequired(), 1) << "nobody waits for the absent person";
}

TEST_F(Pause, TheAcknowledgementCountsMeetTheirThresholdsAsTheParts)
{
    // ackHideCardRPC completes only at exactly the required number, ackSetTurnRPC at or above.
    Device& a = join("ann", Constants::MULTIPLAYER);
    runFor(0.5);
    ASSERT_TRUE(a.net->InRoom());
    int completions = 0;
    ContextScope scope(*a.ctx);
    ScopedHandler<> count(TableNetEvents::current().onAllPlayersSetTurn, [&] { ++completions; });
    a.table->setGameMode(GamePlayManager::CUT_MODE);
    RoomCounters& c = a.net->mCounters;
    // The counters are written by hand to act out a table of three with one device. Required
    // acknowledgements are active people less paused ones: 3 - 0 = 3 here, so the two sent next
    // complete nothing.
    c.mNumOfActivePlayers = 3;
    c.mNumOfPausedPlayers = 0;
    a.net->send(msg::ackHideCardRPC{});
    a.net->send(msg::ackHideCardRPC{});
    c.mNumOfPausedPlayers = 2; // two people went away: one acknowledgement is required now
    // This makes three acknowledgements where 3 - 2 = 1 is required. The count has jumped past the
    // exact match, so nothing completes and it stays at 3.
    a.net->send(msg::ackHideCardRPC{});
    EXPECT_EQ(completions, 0) << "three is not one";
    EXPECT_EQ(c.mHideAck, 3);

    // Everybody is back for the second half; if the requirement stayed at one, the first
    // ackSetTurnRPC would already complete.
    c.mNumOfPausedPlayers = 0;
    a.net->send(msg::ackSetTurnRPC{});
    a.net->send(msg::ackSetTurnRPC{});
    c.mNumOfPausedPlayers = 2;
    a.net->send(msg::ackSetTurnRPC{});
    EXPECT_EQ(completions, 1) << "three is at least one";
    // Completing also clears the count, so the next turn starts from zero.
    EXPECT_EQ(c.mSetTurn, 0);
}

TEST_F(Pause, AnAbsentPersonIsNotWaitedForAndCatchesUpWithASnapshot)
{
    openTable(3);
    Device& a = dev(0);
    Device& b = dev(1);
    // bob goes away in the first trick, between turns.
    ASSERT_TRUE(runUntil([&] { return b.local() && !onTurn(b) && a.table->mThrownCards.size() == 1; }, 200));
    b.pause();
    runFor(0.1);
    // Three people less the one away; the computer's seat does not count.
    EXPECT_EQ(a.net->getAcksRequired(), 2);
    EXPECT_TRUE(a.table->playerById(b.local()->mID)->mPaused);
    // The others go on until bob's turn, where the table waits for him.
    runFor(4);
    const double back = now();
    // A device that is away gets no frames, so its clock stands still. Passing the fixture's time
    // moves it up to the others before the table handles the return.
    b.resume(back);
    ASSERT_TRUE(runUntil([&] { return b.table->snapshotsApplied() == 1; }, 5));
    EXPECT_FALSE(a.table->playerById(b.local()->mID)->mPaused);
    // The snapshot carried the same hands as the master's.
    for (std::size_t i = 0; i < 4; ++i) {
        ContextScope sa(*a.ctx);
        // Ann's hands are read before bob's scope opens, so each table is read with its own
        // context current.
        auto mine = a.table->getAllPlayerCards();
        ContextScope sb(*b.ctx);
        auto his = b.table->getAllPlayerCards();
        EXPECT_EQ(mine.playerCards, his.playerCards);
        EXPECT_EQ(mine.discardCardNames, his.discardCardNames);
    }
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    for (auto& d : devices) {
        SCOPED_TRACE(d->name);
        EXPECT_EQ(d->table->coreRefusals(), 0);
        EXPECT_EQ(d->hud.last.scores, a.hud.last.scores);
    }
}

TEST_F(Pause, ASnapshotRebuildsTheHandsOfAClientThatMissedTheDeal)
{
    openTable(2);
    devices.clear();
    // The table is opened by hand because openTable() runs until the core is live, and bob has to
    // go away before that.
    join("ann", Constants::MULTIPLAYER);
    runFor(0.5);
    join("bob", Constants::MULTIPLAYER);
    Device& a = dev(0);
    Device& b = dev(1);
    ASSERT_TRUE(runUntil([&] { return b.state() == table::GameState::Dealing; }, 60));
    // Far enough into the dealing for it to be under way, but not finished, on bob's device.
    runFor(0.8);
    b.pause();
    // Long enough for the others to finish the deal and put the first cards down.
    ASSERT_TRUE(runUntil([&] { return !a.table->mThrownCards.empty(); }, 15));
    b.resume(now());
    ASSERT_TRUE(runUntil([&] { return b.table->snapshotsApplied() >= 1; }, 8));
    // Hands in the hand form ("10,s, 0"), the trick in the trick form ("10, s, 0"): both read.
    std::vector<std::string> mine, his;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(b.table->mPlayers[i]->mCards.size(), a.table->mPlayers[i]->mCards.size()) << "seat " << i;
    // Compared as ordered lists, so the snapshot must restore the order in which the cards were
    // played as well as the cards.
    for (const Card* c : a.table->mThrownCards)
        mine.push_back(c->toString());
    for (const Card* c : b.table->mThrownCards)
        his.push_back(c->toString());
    EXPECT_EQ(his, mine);
    // Two empty tricks would also compare equal; this makes sure that there was something to
    // restore.
    EXPECT_FALSE(mine.empty());
    // Bob never saw the end of the deal, yet his core has to be running after the snapshot for him
    // to play on.
    EXPECT_TRUE(b.table->coreLive());
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    EXPECT_EQ(b.hud.last.scores, a.hud.last.scores);
    EXPECT_EQ(b.table->coreRefusals(), 0);
}

TEST_F(Pause, AnAbsenceLongerThanTheAllowanceDropsThePersonAndTheComputerTakesTheSeat)
{
    openTable(2);
    Device& a = dev(0);
    Device& b = dev(1);
    // Going away outside the own turn keeps the allowance from being the one worked out from the
    // turn clock.
    ASSERT_TRUE(runUntil([&] { return b.local() && !onTurn(b); }, 200));
    const int id = b.local()->mID;
    b.pause();
    const float allowance = b.table->mBgTimeOut;
    // One second beyond the allowance, so that the drop has happened and ann has heard of it
    // before the seat is checked.
    runFor(allowance + 1);
    EXPECT_TRUE(a.table->playerById(id)->mIsAI) << "the relay dropped the silent client";
    b.resume(now());
    {
        // Nothing runs between the return and these checks, so the dialog has to be up by the time
        // resume() ends. The scope is needed for GetLocTxt.
        ContextScope scope(*b.ctx);
        EXPECT_EQ(b.table->lastDialogTitle(), Game::GetLocTxt(LKeys::LEFTTABLE));
        EXPECT_EQ(b.table->lastDialog(), Game::GetLocTxt(LKeys::DROPPEDFROMTABLE));
    }
    ASSERT_TRUE(runUntil([&] { return a.hud.results == 1; }, 400));
}

// Someone goes away at an arbitrary moment for a few seconds: the game always finishes, the
// same on every device that stayed at the table.
TEST_F(Pause, AnAbsenceAtAnyMomentLeavesAGameEveryoneFinishes)
{
    for (std::uint32_t seed : {9u, 41u, 43u, 60u, 85u, 98u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        devices.clear();
        // Odd seeds play hide mode and even ones cut mode, so this list covers both: 60 and 98 are
        // the cut games.
        const int mode = seed % 2 ? GamePlayManager::HIDE_MODE : GamePlayManager::CUT_MODE;
        for (int i = 0; i < 3; ++i) {
            // Each device gets its own seed, for example 117, 118 and 119 for seed 9.
            join("p" + std::to_string(i), Constants::MULTIPLAYER, mode, 100, "", seed * 13 + i);
            runFor(0.2);
        }
        // The moment, the length and the person are drawn from one generator in this order. Adding
        // or reordering a draw changes the scenario that each seed stands for.
        std::mt19937 rng(seed);
        const double at = std::uniform_real_distribution<double>(1.0, 60.0)(rng);
        const double away = std::uniform_real_distribution<double>(0.5, 8.0)(rng);
        Device& d = *devices[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 2)(rng))];
        runFor(at);
        d.pause();
        runFor(away);
        d.resume(now());
        // An absence of up to 8 seconds can outlast a short allowance. A device marked as having
        // quit is therefore neither waited for nor compared.
        auto stillSeated = [&](Device& x) { return !x.settings().mDeliberateQuit; };
        ASSERT_TRUE(runUntil(
            [&] {
                for (auto& x : devices)
                    if (stillSeated(*x) && x->hud.results < 1)
                        return false;
                return true;
            },
            600))
            << d.name << " away at " << at << " s for " << away << " s";
        // The first device still seated sets the scores that the others must match; device 0 may
        // be the one that left.
        const Device* first = nullptr;
        for (auto& x : devices) {
            if (!stillSeated(*x))
                continue;
            if (!first)
                first = x.get();
            EXPECT_EQ(x->hud.last.scores, first->hud.last.scores) << x->name;
        }
    }
}

// Two people away at once, their absences overlapping, at a table of four.
TEST_F(Pause, TwoOverlappingAbsencesLeaveAGameEveryoneFinishes)
{
    for (std::uint32_t seed : {27u, 3u, 12u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        devices.clear();
        const int mode = seed % 2 ? GamePlayManager::HIDE_MODE : GamePlayManager::CUT_MODE;
        for (int i = 0; i < 4; ++i) {
            join("p" + std::to_string(i), Constants::MULTIPLAYER, mode, 100, "", seed * 13 + i);
            runFor(0.2);
        }
        std::mt19937 rng(seed);
        const double at = std::uniform_real_distribution<double>(1.0, 60.0)(rng);
        const double away = std::uniform_real_distribution<double>(0.5, 8.0)(rng);
        Device& d = *devices[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 1)(rng))];
        // The first absentee comes from devices 0 and 1 and the second from 2 and 3, so they are
        // never the same device.
        Device& e = *devices[static_cast<std::size_t>(std::uniform_int_distribution<int>(2, 3)(rng))];
        runFor(at);
        d.pause();
        // With away at 6 seconds, the first person is gone from 0 to 6 and the second from 3 to 8.
        // They are both absent for three seconds, and the second returns to a table the first has
        // already rejoined.
        runFor(away / 2);
        e.pause();
        runFor(away / 2);
        d.resume(now());
        runFor(away / 3);
        e.resume(now());
        // Both people are back, so allResults() waits for all four devices. The 600 seconds are
        // time on the fixture's manual clock.
        ASSERT_TRUE(runUntil([&] { return allResults(); }, 600)) << "away at " << at << " s for " << away << " s";
        for (auto& x : devices) {
            EXPECT_EQ(x->hud.last.scores, devices.front()->hud.last.scores) << x->name;
            EXPECT_EQ(x->table->coreRefusals(), 0) << x->name;
        }
    }
}
