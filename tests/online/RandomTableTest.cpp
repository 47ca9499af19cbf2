// Random tables between several devices on one relay: meeting by mode and stake, the wait for
// people, seating with computer players, and whole games played to the result card.
#include "OnlineTestSupport.h"

using namespace mindi;
using namespace mindi::test;

namespace {

struct RandomTable : OnlineFixture {
    // Every device saw the same game: the same tricks, won by the same ids, the same result.
    void expectOneGame()
    {
        // The first device's record is the yardstick for all the others. Comparing it with itself
        // proves nothing about the tricks, but its own counters are still checked.
        const GameRecord& first = devices.front()->table->currentRecord();
        for (auto& d : devices) {
            SCOPED_TRACE(d->name);
            // Exactly one result, so this helper suits only devices that have played a single
            // game.
            EXPECT_EQ(d->hud.results, 1);
            EXPECT_EQ(d->table->coreRefusals(), 0);
            EXPECT_EQ(d->net->droppedMessages(), 0);
            EXPECT_EQ(d->table->droppedPlays(), 0);
            const GameRecord& r = d->table->currentRecord();
            // Must hold before the loop, which indexes both lists with the same i. As an ASSERT in
            // a helper it ends only this function, not the calling test.
            ASSERT_EQ(r.tricks.size(), first.tricks.size());
            for (std::size_t i = 0; i < r.tricks.size(); ++i) {
                EXPECT_EQ(r.tricks[i].winnerId, first.tricks[i].winnerId) << "trick " << i;
                EXPECT_EQ(r.tricks[i].plays, first.tricks[i].plays) << "trick " << i;
            }
            EXPECT_EQ(d->hud.last.scores, devices.front()->hud.last.scores);
            EXPECT_EQ(d->hud.last.winningTeam, devices.front()->hud.last.winningTeam);
        }
    }
};

} // namespace

TEST_F(RandomTable, FourPeoplePlayAWholeGameToTheResultCard)
{
    for (const char* name : {"ann", "bob", "cat", "dan"})
        join(name, Constants::MULTIPLAYER);
    // The fourth person's arrival closes the room and starts the table, long before the wait
    // would run out.
    ASSERT_TRUE(runUntil([&] { return devices[3]->table->mPlayers.size() == 4 && !devices[3]->table->mPlayers[0]->mIsAI; }, 5));
    // Simulated time, far below the 24 s wait that a table with too few people goes through.
    EXPECT_LT(now(), 1);
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    expectOneGame();
    for (auto& d : devices) {
        SCOPED_TRACE(d->name);
        int people = 0;
        for (auto& p : d->table->mPlayers)
            people += p->mIsAI ? 0 : 1;
        EXPECT_EQ(people, 4);
        ASSERT_NE(d->local(), nullptr);
        EXPECT_EQ(d->local()->mName, d->name);
        EXPECT_EQ(d->table->seatOf(d->local()) >= 0, true);
        // Every device seats its own person at scene seat 0, so the same player has a different
        // place on each screen while the ids stay the same.
        EXPECT_EQ(d->local()->mSeatPosition, d->table->mScene.seats[0].hand) << "the local person sits at the bottom";
        // A table that starts with a single person changes to FAKE_MULTIPLAYER. With real
        // opponents the type has to stay as it was.
        EXPECT_EQ(d->settings().mTableType, Constants::MULTIPLAYER);
    }
}

TEST_F(RandomTable, PeopleMeetOnlyAtTheSameModeAndStake)
{
    Device& a = join("ann", Constants::MULTIPLAYER, GamePlayManager::CUT_MODE, 100);
    // Gives ann time to open her room before the others look for one.
    runFor(0.5);
    Device& b = join("bob", Constants::MULTIPLAYER, GamePlayManager::HIDE_MODE, 100);
    Device& c = join("cat", Constants::MULTIPLAYER, GamePlayManager::CUT_MODE, 200);
    // 1000 shares the lobby of 100 (same first digit); the stake still keeps them apart.
    Device& e = join("eve", Constants::MULTIPLAYER, GamePlayManager::CUT_MODE, 1000);
    Device& d = join("dan", Constants::MULTIPLAYER, GamePlayManager::CUT_MODE, 100);
    // Longer than the 1.5 s a random join may wait, so those who find no match have time to end up
    // in a room of their own.
    runFor(3);
    ASSERT_TRUE(a.net->InRoom());
    EXPECT_EQ(a.net->CurrentRoomName(), d.net->CurrentRoomName());
    EXPECT_EQ(a.net->CurrentRoomPlayerCount(), 2);
    // One person per room also shows that bob, cat and eve did not meet each other.
    for (Device* other : {&b, &c, &e}) {
        SCOPED_TRACE(other->name);
        ASSERT_TRUE(other->net->InRoom());
        EXPECT_NE(other->net->CurrentRoomName(), a.net->CurrentRoomName());
        EXPECT_EQ(other->net->CurrentRoomPlayerCount(), 1);
    }
    // The name is "mp", then the first digit of the stake, then a digit from the second argument:
    // 500 and 101 give "mp51", while 1000 and 201 give "mp12".
    EXPECT_EQ(PhotonManager::multiLobbyName(500, 101), "mp51");
    EXPECT_EQ(PhotonManager::multiLobbyName(1000, 201), "mp12");
    EXPECT_EQ(PhotonManager::multiLobbyName(100, 101), "mp11");
}

TEST_F(RandomTable, WithNoRoomsInUseARoomIsCreatedAtOnce)
{
    Device& a = join("ann", Constants::MULTIPLAYER);
    runFor(0.1);
    ASSERT_TRUE(a.net->InRoom()) << "no random join was tried first (that would wait 1.5 s)";
    EXPECT_EQ(a.net->CurrentRoomName().rfind("MindiRoom_", 0), 0u);
    // "MindiRoom_" + a four-digit code + "_" + eighteen digits of file time.
    EXPECT_EQ(a.net->CurrentRoomName().size(), 10u + 4 + 1 + 18);
    EXPECT_TRUE(a.net->isMasterClient());
}

TEST_F(RandomTable, AnEmptyRoomStartsAfter24SecondsWithComputerPlayers)
{
    Device& a = join("ann", Constants::MULTIPLAYER);
    runFor(0.1);
    const int me = a.net->localActor();
    // The result is not asserted here. If the table type never changed, the clock would stand near
    // 30 and the next check would fail.
    runUntil([&] { return a.settings().mTableType == Constants::FAKE_MULTIPLAYER; }, 30);
    EXPECT_NEAR(now(), 24.0, 0.3) << "24 s after the room was joined";
    ASSERT_EQ(a.table->mPlayers.size(), 4u);
    EXPECT_EQ(a.table->mPlayers[0]->mID, me);
    std::set<std::string> names;
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(a.table->mPlayers[i]->mIsAI);
        // Computer players take the ids straight after the person's: for actor 1 they are 2, 3 and
        // 4.
        EXPECT_EQ(a.table->mPlayers[i]->mID, me + i);
        names.insert(a.table->mPlayers[i]->mName);
    }
    EXPECT_EQ(names.size(), 3u) << "distinct computer players";
    // Taken after the switch to a fake table, so messages sent while joining or waiting do not
    // count.
    const auto sent = relay.core().counters().messagesIn;
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 300));
    EXPECT_EQ(relay.core().counters().messagesIn, sent) << "a fake table sends no table message";
    EXPECT_EQ(a.table->coreRefusals(), 0);
}

TEST_F(RandomTable, TwoPeopleAndTwoComputerPlayersPlayAHideModeGame)
{
    Device& a = join("ann", Constants::MULTIPLAYER, GamePlayManager::HIDE_MODE);
    runFor(0.5);
    Device& b = join("bob", Constants::MULTIPLAYER, GamePlayManager::HIDE_MODE);
    runFor(3);
    ASSERT_EQ(a.net->CurrentRoomPlayerCount(), 2);
    EXPECT_EQ(b.state(), table::GameState::NotYet) << "the table waits for the timer";
    // The player list already has an entry at this point, but no person from the room is attached
    // to it. That is why the wait below also looks at the game state and not just at the list's
    // size.
    EXPECT_FALSE(b.table->mPlayers[0]->mPhotonPlayer.has_value()) << "nobody is seated yet";
    ASSERT_TRUE(runUntil([&] { return b.table->mPlayers.size() == 4 && b.state() != table::GameState::NotYet; }, 30));
    // Bob's arrival must not start the table early: the wait still runs its course.
    EXPECT_GT(now(), 23.0);
    // People 1 and 2 (by actor number), then two computer players numbered after them.
    for (Device* d : {&a, &b}) {
        SCOPED_TRACE(d->name);
        const auto& p = d->table->mPlayers;
        // With actors 1 and 2 in the room, the computer players get ids 3 and 4 on both devices.
        EXPECT_EQ(p[0]->mID, a.net->localActor());
        EXPECT_EQ(p[1]->mID, b.net->localActor());
        EXPECT_EQ(p[2]->mID, b.net->localActor() + 1);
        EXPECT_EQ(p[3]->mID, b.net->localActor() + 2);
        EXPECT_TRUE(p[2]->mIsAI && p[3]->mIsAI);
        // Both devices must show the same computer player, not one drawn by each for itself.
        EXPECT_EQ(p[2]->mName, a.table->mPlayers[2]->mName);
        EXPECT_EQ(d->net->getAcksRequired(), 2) << "computer players never acknowledge";
    }
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    expectOneGame();
    // The hidden card is compared between devices below, and two empty values would match without
    // proving anything.
    EXPECT_FALSE(a.table->currentRecord().hiddenCard.empty());
    EXPECT_EQ(a.table->currentRecord().hiddenCard, b.table->currentRecord().hiddenCard);
}

TEST_F(RandomTable, MessagesFromASenderThatMayNotSendThemAreDropped)
{
    for (const char* name : {"ann", "bob", "cat", "dan"})
        join(name, Constants::MULTIPLAYER);
    // Also waits for mTurn to be set, because the player on turn is read through that pointer
    // further down.
    ASSERT_TRUE(runUntil([&] { return devices[0]->table->coreLive() && devices[0]->table->mTurn; }, 60));
    Device& master = *devices[0];
    ASSERT_TRUE(master.net->isMasterClient());
    // Bob is a real member of the room, so the relay passes his frames on. What must stop them is
    // the check each receiving device makes.
    Device& rogue = *devices[1];
    const int victim = devices[2]->net->localActor();
    // Writes straight to bob's link, past his own table code, but with the target and encoding a
    // genuine message of that type would have.
    auto forge = [&](const TableMessage& m) {
        rogue.link->send(relay::OpRaiseMessage{wireTarget(messageTarget(m)), relay::encodeTableMessage(toWire(m))});
    };
    const auto before = master.table->currentRecord().tricks.size();
    // This Player object belongs to the master's table. Other devices hold their own objects for
    // the same person, so the check below goes through mID instead of comparing pointers.
    Player* onTurn = master.table->mTurn;
    // Decisions of the room from a client that is not the master; a play for another seat;
    // a frame that is no table message at all.
    forge(msg::setTurnRPC{victim});
    forge(msg::setTrickWinner{victim, 4});
    forge(msg::discardCardRPC{victim, "S1"});
    forge(msg::dealCards{});
    // A person's hidden card or computer-chosen card from someone else's client; a snapshot
    // only the master may send; a rematch asked in another person's name.
    forge(msg::hideCardRPC{victim, "D2"});
    forge(msg::playAICardRPC{victim, "D2"});
    forge(msg::sendCurrentStateRPC{victim, victim, 0, false, {}, {}, {}, {}, {}, {}, 0, "", 6});
    forge(msg::rematchRequest{victim});
    rogue.link->send(relay::OpRaiseMessage{relay::MessageTarget::All, "\x07garbage"});
    // Long enough to deliver the frames, and short enough that the game does not move on by itself
    // and disturb the comparison with the values noted above.
    runFor(0.01);
    for (auto& d : devices) {
        if (d.get() == &rogue)
            continue;
        SCOPED_TRACE(d->name);
        // Four room decisions and plays, four messages in another person's name or for the master
        // only, and one unreadable frame make nine. Each of the three receivers must have counted
        // every one.
        EXPECT_EQ(d->net->droppedMessages(), 9);
        EXPECT_EQ(d->table->mTurn, d->table->playerById(onTurn->mID));
        EXPECT_EQ(d->table->currentRecord().tricks.size(), before);
    }
    // The dropped frames must leave nothing behind: the same game still has to finish on all
    // devices with no refusals.
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    for (auto& d : devices) {
        EXPECT_EQ(d->hud.results, 1);
        EXPECT_EQ(d->table->coreRefusals(), 0);
    }
}

TEST_F(RandomTable, APlayTheRulesRefuseIsDroppedAndADuplicateIsIgnoredButAcknowledged)
{
    for (const char* name : {"ann", "bob", "cat", "dan"})
        join(name, Constants::MULTIPLAYER);
    Device& master = *devices[0];
    // Wait for a person (not the master) to be on turn with an empty trick.
    Device* mover = nullptr;
    // The condition also stores the device it found in mover. If it times out, the ASSERT ends the
    // test before the null pointer is used. An empty trick matters because the card counts below
    // start from zero.
    ASSERT_TRUE(runUntil(
        [&] {
            for (auto& d : devices) {
                Player* me = d->local();
                if (d.get() != &master && me && d->table->mTurn == me && d->table->coreLive() &&
                    d->table->mThrownCards.empty()) {
                    mover = d.get();
                    return true;
                }
            }
            return false;
        },
        120));
    // Stops the mover from playing by himself, so the next card in his name is the one raised
    // below.
    mover->taps = false;
    const int id = mover->net->localActor();
    // Sends as the mover himself. The sender is therefore entitled to play for this seat, and only
    // the rules of the game can refuse the card.
    auto raise = [&](const TableMessage& m) {
        mover->link->send(relay::OpRaiseMessage{wireTarget(messageTarget(m)), relay::encodeTableMessage(toWire(m))});
    };
    // A card the seat does not hold.
    std::string notHeld;
    // Takes the first card of any other player's hand, as the master's table knows it.
    for (auto& p : master.table->mPlayers)
        if (p->mID != id && !p->mCards.empty()) {
            notHeld = p->mCards.front()->get<Card>()->toString();
            break;
        }
    raise(msg::discardCardRPC{id, notHeld});
    runFor(0.01);
    EXPECT_EQ(master.table->droppedPlays(), 1);
    EXPECT_TRUE(master.table->mThrownCards.empty());
    EXPECT_EQ(master.net->mCounters.mDiscarded, 0) << "a refused play did not happen: nobody acknowledges it";

    // A real play, then the same play again: laid down once, acknowledged twice.
    master.net->mCounters.mDiscarded = 0;
    // Every device starts from zero, so acknowledgements of earlier plays cannot hide what
    // follows.
    for (auto& d : devices)
        d->net->mCounters.mDiscarded = 0;
    // Lets the mover tap once without delay, then stops him again as soon as the master has his
    // card on the table.
    mover->taps = true;
    mover->tapDelay = 0;
    ASSERT_TRUE(runUntil([&] { return master.table->mThrownCards.size() == 1; }, 30));
    const std::string played = master.table->mThrownCards.front()->toString();
    mover->taps = false;
    std::vector<int> acksBefore;
    raise(msg::discardCardRPC{id, played});
    // Picks dan, or cat if dan is the mover, so the watcher is neither the mover nor the master.
    Device* watcher = devices[3].get() == mover ? devices[2].get() : devices[3].get();
    ContextScope scope(*watcher->ctx);
    // These values are read after the duplicate was sent but before the watcher handles it, so any
    // difference comes from the update below.
    const std::size_t cards = watcher->table->mThrownCards.size();
    const int refused = watcher->table->droppedPlays();
    const int acks = watcher->net->mCounters.mDiscarded;
    // Updates this one device directly instead of calling runFor, so the rest of the game does not
    // advance between the two readings.
    watcher->net->update();
    EXPECT_EQ(watcher->table->mThrownCards.size(), cards) << "the duplicate changes no table";
    EXPECT_EQ(watcher->table->droppedPlays(), refused) << "a duplicate is not a refused play";
    EXPECT_GT(watcher->net->mCounters.mDiscarded, acks) << "but it is acknowledged";
}

TEST_F(RandomTable, TheNextGameOfARandomTableSeatsTheSamePeopleWithNewComputerPlayers)
{
    Device& a = join("ann", Constants::MULTIPLAYER);
    runFor(0.5);
    Device& b = join("bob", Constants::MULTIPLAYER);
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    // Collected now, because the player list will hold other computer players once the next game
    // is seated.
    std::set<std::string> firstNames;
    for (auto& p : a.table->mPlayers)
        if (p->mIsAI)
            firstNames.insert(p->mName);
    // The result countdown runs out on both: each asks for the next game.
    for (Device* d : {&b, &a}) {
        // TableHudEvents::current() belongs to the active context, so without this scope the event
        // would not reach the intended device.
        ContextScope scope(*d->ctx);
        d->hud.shown = false;
        TableHudEvents::current().startNewGame.raise();
    }
    ASSERT_TRUE(runUntil([&] { return allResults(2); }, 400));
    for (Device* d : {&a, &b}) {
        SCOPED_TRACE(d->name);
        EXPECT_EQ(d->hud.results, 2);
        EXPECT_EQ(d->table->coreRefusals(), 0);
        EXPECT_EQ(d->hud.last.scores, a.hud.last.scores);
        ASSERT_EQ(d->table->mPlayers.size(), 4u);
        // The people keep their places and ids from the first game: ann first, bob second.
        EXPECT_EQ(d->table->mPlayers[0]->mID, a.net->localActor());
        EXPECT_EQ(d->table->mPlayers[1]->mID, b.net->localActor());
        for (int i : {2, 3})
            EXPECT_EQ(firstNames.count(d->table->mPlayers[i]->mName), 0u) << "newly drawn computer players";
    }
}

TEST_F(RandomTable, APersonWhoseTurnRunsOutIsPlayedForByTheirOwnClient)
{
    Device& a = join("ann", Constants::MULTIPLAYER);
    runFor(0.5);
    Device& b = join("bob", Constants::MULTIPLAYER);
    b.taps = false; // bob never taps: every turn of his runs out
    // local() is tested first because it can be null until the person is seated.
    ASSERT_TRUE(runUntil([&] { return b.local() && b.table->coreLive(); }, 60));
    const int id = b.local()->mID;
    ASSERT_TRUE(runUntil([&] { return a.table->currentRecord().tricks.size() >= 2; }, 200));
    // Each of bob's cards came from his own client after his 20 s ran out.
    int bobs = 0;
    for (const auto& t : a.table->currentRecord().tricks)
        for (const auto& p : t.plays)
            bobs += p.first == id ? 1 : 0;
    // One card in each of the two tricks. A turn played twice, or played by someone else under
    // another id, would change the count.
    EXPECT_EQ(bobs, 2);
    // Two turns of 20 s each have run out by now.
    EXPECT_GT(now(), 40.0);
    // The limit is higher than the usual 400 because every turn of bob's takes its full 20 s.
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 600));
    EXPECT_EQ(a.table->coreRefusals(), 0);
    EXPECT_EQ(b.table->coreRefusals(), 0);
    EXPECT_EQ(a.hud.last.scores, b.hud.last.scores);
}

// Many deals, both modes, people and computer players mixed: every device keeps the same game.
TEST_F(RandomTable, ManyDealsStayInStepOnEveryDevice)
{
    // One game to play. The seed decides both the number of people and the random seeds of their
    // devices.
    struct Case {
        int mode;
        int people;
        std::uint32_t seed;
    };
    std::vector<Case> cases;
    // Six cases: each seed is played in both modes. People are 2 + seed % 3, so seeds 11 and 23
    // give four people and 37 gives three with one computer player.
    for (std::uint32_t seed : {11u, 23u, 37u})
        for (int mode : {GamePlayManager::CUT_MODE, GamePlayManager::HIDE_MODE})
            cases.push_back({mode, 2 + static_cast<int>(seed % 3), seed});
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", people " + std::to_string(c.people) + ", seed " +
                     std::to_string(c.seed));
        // Each case starts with new devices, which expectOneGame() relies on since it wants
        // exactly one result. The relay and its clock carry on from the previous case, and
        // references to the old devices are no longer valid.
        devices.clear();
        for (int i = 0; i < c.people; ++i) {
            // Gives every device its own repeatable seed: for seed 11 they are 341, 342, 343 and
            // 344.
            join("p" + std::to_string(i), Constants::MULTIPLAYER, c.mode, 100, "", c.seed * 31 + i);
            // Lets each person enter the room before the next one looks for it.
            runFor(0.2);
        }
        ASSERT_TRUE(runUntil([&] { return allResults(); }, 500));
        expectOneGame();
    }
}
