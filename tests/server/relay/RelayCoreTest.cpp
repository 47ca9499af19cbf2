/*
 * Feeds operations straight into a relay core under connection ids and reads back the events its
 * sink recorded for each connection, so no sockets take part. A connection is opened, sends its
 * connect operation, and only then can create or join a room; the room numbers its actors in
 * joining order, starting with the creator as 1. Time stands still until a test advances the
 * manual clock, and silence and expired seats are acted on at the following tick. Tests that build
 * further cores hand them the fixture's clock and directory. Many end by asking the core to check
 * its own invariants.
 */
#include "RelayTestSupport.h"

namespace mindi::relay::test {
namespace {

// Builds both the properties of a room and the filter that looks for it, so a matching pair is
// equal key by key. The values are integers, and the type counts: the text "100" does not match
// the number 100.
Properties tableProps(int table, int mode, int bet)
{
    return Properties{{"table", table}, {"mode", mode}, {"bet", bet}};
}

using RelayCoreTest = CoreFixture;

// One room is created in each case and a second connection looks for it. The filter may name fewer
// keys than the room exposes, but each key it names must be there with an equal value of the same
// type.
TEST_F(RelayCoreTest, RandomJoinMeetsOnlyEqualFilterInTheSameLobbyAndVersion)
{
    struct Case {
        const char* what;
        std::string version;
        std::string lobby;
        Properties filter;
        bool meets;
    };
    const std::vector<Case> cases = {
        {"same mode and stake", "1", "mp11", tableProps(1, 101, 100), true},
        {"part of the filter", "1", "mp11", Properties{{"bet", 100}}, true},
        {"other stake", "1", "mp11", tableProps(1, 101, 1000), false},
        {"other mode", "1", "mp11", tableProps(1, 201, 100), false},
        {"other table kind", "1", "mp11", tableProps(3, 101, 100), false},
        {"other value type", "1", "mp11", Properties{{"bet", std::string("100")}}, false},
        {"key the room does not expose", "1", "mp11", Properties{{"bet", 100}, {"extra", 1}}, false},
        {"other lobby", "1", "mp12", tableProps(1, 101, 100), false},
        {"other version", "2", "mp11", tableProps(1, 101, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new core for each case lets the ids 1 and 2 be opened again. The sink is shared, so
        // its events are cleared too; otherwise an earlier case's join would be read as this
        // one's.
        RelayCore fresh(clock, directory, sink);
        sink.events.clear();
        fresh.open(1);
        fresh.handle(1, OpConnect{"1", "a"});
        fresh.handle(1, roomOp("MindiRoom_1", tableProps(1, 101, 100)));
        fresh.open(2);
        fresh.handle(2, OpConnect{c.version, "b"});
        fresh.handle(2, randomOp(c.filter, c.lobby));
        auto joined = received<EvJoined>(2);
        if (c.meets) {
            ASSERT_EQ(joined.size(), 1u);
            EXPECT_EQ(joined[0].roomName, "MindiRoom_1");
            EXPECT_EQ(joined[0].actorNumber, 2);
        } else {
            EXPECT_TRUE(joined.empty());
            EXPECT_EQ(last<EvOperationFailed>(2).code, ErrorCode::NoRandomMatchFound);
        }
        EXPECT_EQ(fresh.checkInvariants(), "");
    }
}

TEST_F(RelayCoreTest, RandomJoinSkipsClosedInvisibleAndFullRoomsAndTakesTheOldest)
{
    for (ConnectionId id = 1; id <= 9; ++id)
        connect(id);
    core.handle(1, roomOp("closed", tableProps(1, 101, 100)));
    // The two optionals are open and then visible, and an empty one leaves its setting alone. This
    // room is therefore closed but visible and the next one hidden but open, so each is skipped
    // for a single reason.
    core.handle(1, OpSetRoomProperties{{}, false, std::nullopt});
    core.handle(2, roomOp("hidden", tableProps(1, 101, 100)));
    core.handle(2, OpSetRoomProperties{{}, std::nullopt, false});
    // Two seats, one of them taken by the creator: exactly one random join fits before the room is
    // full.
    core.handle(3, roomOp("small", tableProps(1, 101, 100), 2));
    core.handle(4, roomOp("older", tableProps(1, 101, 100)));
    core.handle(5, roomOp("newer", tableProps(1, 101, 100)));

    auto any = randomOp(tableProps(1, 101, 100));
    // Zero asks for no particular room size, so the room of two can match as well as those of the
    // default size.
    any.expectedMaxPlayers = 0;
    core.handle(6, any); // "small" is the oldest open visible room with a seat
    EXPECT_EQ(last<EvJoined>(6).roomName, "small");
    core.handle(7, any); // now full
    EXPECT_EQ(last<EvJoined>(7).roomName, "older");
    // "older" holds two actors by now and "newer" only one, yet "older" is chosen again: age
    // decides, not the number of free seats.
    core.handle(8, randomOp(tableProps(1, 101, 100)));
    EXPECT_EQ(last<EvJoined>(8).roomName, "older");
    expectInvariants();
}

// The count covers the rooms of the caller's version across lobbies. Connection 2, on version 2,
// is told 0 although it enters the room's own lobby, while connection 3, on version 1, is told 1
// from another lobby.
TEST_F(RelayCoreTest, LobbyReportsRoomsInUseOfTheVersion)
{
    connect(1);
    connect(2, "2");
    core.handle(1, OpJoinLobby{"mp11", LobbyType::Sql});
    EXPECT_EQ(last<EvLobbyJoined>(1).roomsInUse, 0);
    core.handle(1, roomOp("r"));
    core.handle(2, OpJoinLobby{"mp11", LobbyType::Sql});
    EXPECT_EQ(last<EvLobbyJoined>(2).roomsInUse, 0);
    connect(3);
    core.handle(3, OpJoinLobby{"pri", LobbyType::Sql});
    EXPECT_EQ(last<EvLobbyJoined>(3).roomsInUse, 1);
}

TEST_F(RelayCoreTest, CreateAndJoinAreRefusedWithTheirReasons)
{
    for (ConnectionId id = 1; id <= 6; ++id)
        connect(id);
    core.handle(1, roomOp("MindiRoom_4821", {}, 2));
    // Creating under a name in use fails and does not turn into a join, hence the check that no
    // joined event arrived.
    core.handle(2, roomOp("MindiRoom_4821"));
    EXPECT_EQ(last<EvOperationFailed>(2).code, ErrorCode::GameIdAlreadyExists);
    EXPECT_TRUE(received<EvJoined>(2).empty());

    core.handle(2, OpJoinRoom{"MindiRoom_9999", {}});
    EXPECT_EQ(last<EvOperationFailed>(2).code, ErrorCode::GameDoesNotExist);
    EXPECT_EQ(last<EvOperationFailed>(2).message, "Game does not exist");

    // The two refusals cost connection 2 nothing: it can still join, and takes the second and last
    // seat as actor 2.
    core.handle(2, OpJoinRoom{"MindiRoom_4821", {}});
    EXPECT_EQ(last<EvJoined>(2).actorNumber, 2);
    core.handle(3, OpJoinRoom{"MindiRoom_4821", {}});
    EXPECT_EQ(last<EvOperationFailed>(3).code, ErrorCode::GameFull);

    core.handle(4, roomOp("closed"));
    // Closed and hidden at once. A join by name still finds the room, so the answer is that it is
    // closed, not that it does not exist.
    core.handle(4, OpSetRoomProperties{{}, false, false});
    core.handle(5, OpJoinRoom{"closed", {}});
    EXPECT_EQ(last<EvOperationFailed>(5).code, ErrorCode::GameClosed);
    EXPECT_EQ(last<EvOperationFailed>(5).operation, operationKind(Operation{OpJoinRoom{}}));

    // The same name under another version is another room.
    core.open(7);
    core.handle(7, OpConnect{"2", "x"});
    core.handle(7, roomOp("MindiRoom_4821"));
    EXPECT_TRUE(last<EvJoined>(7).created);

    // The version 2 room of this name has free seats, so the answer "full" shows that the lookup
    // stayed within the caller's version.
    core.handle(6, OpJoinRoom{"MindiRoom_4821", {}}); // full, and in version 1
    EXPECT_EQ(last<EvOperationFailed>(6).code, ErrorCode::GameFull);
    expectInvariants();
}

TEST_F(RelayCoreTest, ARoomOfNoStatedSizeStillHasACeiling)
{
    connect(1);
    core.handle(1, roomOp("open-ended", {}, 0));
    // Declared outside the loop because its final value is needed: the creator and the joins of 2
    // to 255 make 255 actors, and the loop ends with 256, the first connection to find no seat.
    ConnectionId id = 2;
    for (; id <= 255; ++id) {
        connect(id);
        core.handle(id, OpJoinRoom{"open-ended", {}});
    }
    EXPECT_EQ(core.room("1", "open-ended").actors.size(), 255u);
    connect(id);
    core.handle(id, OpJoinRoom{"open-ended", {}});
    EXPECT_EQ(last<EvOperationFailed>(id).code, ErrorCode::GameFull);
    // With an empty filter and no wanted size, only the lack of a seat can rule the room out.
    // Matchmaking thus keeps the same ceiling as a join by name, but reports that nothing matched
    // instead of a full room.
    OpJoinRandomRoom any = randomOp({});
    any.expectedMaxPlayers = 0;
    core.handle(id, any);
    EXPECT_EQ(last<EvOperationFailed>(id).code, ErrorCode::NoRandomMatchFound);
    expectInvariants();
}

// Player properties reach the room by three routes: with the create operation, set beforehand
// outside a room, and with the join. The third joiner's list must show the result of all three.
TEST_F(RelayCoreTest, JoinedListsActorsAscendingWithPropertiesAndMaster)
{
    for (ConnectionId id = 1; id <= 3; ++id)
        connect(id);
    OpCreateRoom create = roomOp("r", tableProps(1, 101, 100));
    create.playerProperties = {{"name", std::string("Asha")}};
    core.handle(1, create);
    EvJoined first = last<EvJoined>(1);
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.master, 1);
    EXPECT_EQ(first.roomProperties.at("bet"), Value(100));

    core.handle(2, OpSetPlayerProperties{{{"name", std::string("Bela")}, {"avatarurl", std::string("u")}}});
    // The join carries no properties of its own, so those actor 2 set before it must survive and
    // be shown to the others.
    core.handle(2, OpJoinRoom{"r", {}});
    core.handle(3, OpJoinRoom{"r", {{"name", std::string("Chand")}}});
    EvJoined third = last<EvJoined>(3);
    EXPECT_FALSE(third.created);
    EXPECT_EQ(third.actorNumber, 3);
    EXPECT_EQ(third.master, 1);
    ASSERT_EQ(third.actors.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(third.actors[i].number, i + 1);
    EXPECT_EQ(third.actors[0].properties.at("name"), Value(std::string("Asha")));
    EXPECT_EQ(third.actors[1].properties.at("avatarurl"), Value(std::string("u")));
    EXPECT_EQ(third.actors[2].properties.at("name"), Value(std::string("Chand")));

    // Actor 1 hears of actors 2 and 3 but not of itself, which gives two events with the newest at
    // index 1. Actor 3 came last and hears of nobody: its own arrival is told by the joined event.
    auto joinedSeenBy1 = received<EvActorJoined>(1);
    ASSERT_EQ(joinedSeenBy1.size(), 2u);
    EXPECT_EQ(joinedSeenBy1[1].actor.number, 3);
    EXPECT_TRUE(received<EvActorJoined>(3).empty());
}

TEST_F(RelayCoreTest, PropertiesChangeReachesEveryoneAndNullRemoves)
{
    connect(1);
    connect(2);
    core.handle(1, roomOp("r", tableProps(1, 101, 100)));
    core.handle(2, OpJoinRoom{"r", {{"reason", std::string("x")}}});
    clear();
    core.handle(2, OpSetPlayerProperties{{{"reason", std::string("switchtoai")}}});
    // The actor that made the change is told as well as the others, so both connections must hold
    // the event.
    for (ConnectionId id : {1, 2}) {
        auto ev = last<EvPlayerPropertiesChanged>(id);
        EXPECT_EQ(ev.actor, 2);
        EXPECT_EQ(ev.changed.at("reason"), Value(std::string("switchtoai")));
    }
    // The monostate is the null value: it takes the key out of the stored properties instead of
    // being kept under it. Actors are listed in ascending order, so index 1 is actor 2.
    core.handle(2, OpSetPlayerProperties{{{"reason", std::monostate{}}}});
    EXPECT_FALSE(core.room("1", "r").actors[1].properties.contains("reason"));

    // Changing a filter property changes what matchmaking sees.
    core.handle(1, OpSetRoomProperties{{{"bet", 500}}, std::nullopt, std::nullopt});
    EXPECT_EQ(last<EvRoomPropertiesChanged>(2).changed.at("bet"), Value(500));
    connect(3);
    core.handle(3, randomOp(tableProps(1, 101, 500)));
    EXPECT_EQ(last<EvJoined>(3).roomName, "r");
}

TEST_F(RelayCoreTest, MessagesCarryTheStampedSenderToTheirTargets)
{
    for (ConnectionId id = 1; id <= 4; ++id)
        connect(id);
    core.handle(1, roomOp("r"));
    for (ConnectionId id = 2; id <= 4; ++id)
        core.handle(id, OpJoinRoom{"r", {}});
    clear();

    core.handle(3, OpRaiseMessage{MessageTarget::All, "discard"});
    for (ConnectionId id : {1, 2, 4}) {
        auto m = received<EvMessage>(id);
        ASSERT_EQ(m.size(), 1u) << id;
        EXPECT_EQ(m[0].sender, 3);
        EXPECT_EQ(m[0].payload, "discard");
    }
    EXPECT_TRUE(received<EvMessage>(3).empty()); // the sender runs its own handler

    clear();
    core.handle(4, OpRaiseMessage{MessageTarget::MasterClient, "ack"});
    EXPECT_EQ(received<EvMessage>(1).size(), 1u);
    EXPECT_TRUE(received<EvMessage>(2).empty());
    // The count remains 1 because it is still the earlier "ack": a master that addresses the
    // master client gets no copy of its own message.
    core.handle(1, OpRaiseMessage{MessageTarget::MasterClient, "self"});
    EXPECT_EQ(received<EvMessage>(1).size(), 1u);

    // Messages from one sender keep their order.
    clear();
    for (int i = 0; i < 20; ++i)
        core.handle(2, OpRaiseMessage{MessageTarget::AllBuffered, std::to_string(i)});
    auto m = received<EvMessage>(4);
    ASSERT_EQ(m.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(m[i].payload, std::to_string(i));

    // Outside a room there is nobody to send to.
    connect(5);
    core.handle(5, OpRaiseMessage{MessageTarget::All, "x"});
    EXPECT_EQ(last<EvOperationFailed>(5).code, ErrorCode::OperationNotAllowed);
}

TEST_F(RelayCoreTest, BufferedMessagesReplayToLaterJoinersAndDieWithTheRoom)
{
    for (ConnectionId id = 1; id <= 4; ++id)
        connect(id);
    core.handle(1, roomOp("r"));
    core.handle(2, OpJoinRoom{"r", {}});
    core.handle(1, OpRaiseMessage{MessageTarget::AllBuffered, "setTeamInfoRPC"});
    core.handle(1, OpRaiseMessage{MessageTarget::All, "tableSetRPC"});
    core.handle(2, OpRaiseMessage{MessageTarget::OthersBuffered, "setPlayerAsAiRPC"});
    // Two of the three messages are kept, those sent with the buffered targets. The plain one
    // reached whoever was present and is gone for later joiners.
    EXPECT_EQ(core.room("1", "r").buffered, 2u);

    core.handle(3, OpJoinRoom{"r", {}});
    // The replay keeps the sending order, and each message still names its first sender and
    // target, so a late joiner can treat it like the live one.
    auto replay = received<EvMessage>(3);
    ASSERT_EQ(replay.size(), 2u);
    EXPECT_EQ(replay[0].payload, "setTeamInfoRPC");
    EXPECT_EQ(replay[0].sender, 1);
    EXPECT_EQ(replay[0].target, MessageTarget::AllBuffered);
    EXPECT_EQ(replay[1].payload, "setPlayerAsAiRPC");
    EXPECT_EQ(replay[1].sender, 2);
    // The replay follows the joined event.
    ASSERT_FALSE(sink.events[3].empty());
    // The joined event is not the first in the list, as connecting left events of its own, so its
    // place is searched for. The very next event must be the first replayed message: the joiner
    // learns who the actors are before it hears from them.
    std::size_t joinedAt = 0;
    for (std::size_t i = 0; i < sink.events[3].size(); ++i)
        if (std::holds_alternative<EvJoined>(sink.events[3][i]))
            joinedAt = i;
    EXPECT_TRUE(std::holds_alternative<EvMessage>(sink.events[3][joinedAt + 1]));

    for (ConnectionId id = 1; id <= 3; ++id)
        core.handle(id, OpLeaveRoom{false});
    // Asking for a room that no longer exists gives an empty description, hence the blank name.
    // The directory's count must fall too, or lobbies would go on reporting the room.
    EXPECT_EQ(core.room("1", "r").name, "");
    EXPECT_EQ(directory.roomsInUse("1"), 0);

    core.handle(4, roomOp("r"));
    EXPECT_TRUE(last<EvJoined>(4).created);
    EXPECT_EQ(core.room("1", "r").buffered, 0u);
    EXPECT_TRUE(received<EvMessage>(4).empty());
    expectInvariants();
}

TEST_F(RelayCoreTest, MasterGoesToTheLowestActiveActorAndMovesOnRequest)
{
    for (ConnectionId id = 1; id <= 4; ++id)
        connect(id);
    OpCreateRoom create = roomOp("r");
    // A negative time keeps inactive seats without limit, so actor 1 is still in the room, though
    // inactive, when the next master is chosen.
    create.playerTtlMs = -1;
    core.handle(1, create);
    for (ConnectionId id = 2; id <= 4; ++id)
        core.handle(id, OpJoinRoom{"r", {}});

    // Actor 3 is not the master itself: the request may come from another actor, and all four are
    // told the outcome, the old and new master included.
    core.handle(3, OpSetMasterClient{2});
    for (ConnectionId id = 1; id <= 4; ++id)
        EXPECT_EQ(last<EvMasterSwitched>(id).master, 2);
    EXPECT_EQ(core.room("1", "r").master, 2);

    // Actor 1 leaves inactive, then the master (2) leaves: 3 is the lowest active actor.
    core.handle(1, OpLeaveRoom{true});
    EXPECT_EQ(core.room("1", "r").master, 2);
    clear();
    // Of actors 1, 3 and 4 that remain, 1 has the lowest number but is inactive, so the role
    // passes over it to 3.
    core.handle(2, OpLeaveRoom{true});
    EXPECT_EQ(core.room("1", "r").master, 3);
    for (ConnectionId id : {3, 4}) {
        auto left = last<EvActorLeft>(id);
        EXPECT_EQ(left.actor, 2);
        EXPECT_TRUE(left.inactive);
        EXPECT_EQ(last<EvMasterSwitched>(id).master, 3);
        // The departure comes before the master change.
        auto& evs = sink.events[id];
        ASSERT_EQ(evs.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<EvActorLeft>(evs[0]));
    }
    EXPECT_TRUE(received<EvLeftRoom>(2).size() == 1);

    // An inactive actor cannot be made master.
    core.handle(4, OpSetMasterClient{1});
    EXPECT_EQ(last<EvOperationFailed>(4).code, ErrorCode::InvalidOperation);
    EXPECT_EQ(core.room("1", "r").master, 3);
    expectInvariants();
}

// The room's time to live settles what leaving as inactive means: 0 frees the seat at once, -1
// holds it for good, and 5,000 holds it for five seconds. With two seats, a third player's join
// shows whether the seat is held.
TEST_F(RelayCoreTest, InactiveActorsHoldTheirSeatUntilTheirTimeRunsOut)
{
    struct Case {
        std::int32_t ttlMs;
        bool inactive;
    };
    for (Case c : {Case{0, false}, Case{-1, true}, Case{5'000, true}}) {
        SCOPED_TRACE(c.ttlMs);
        RelayCore fresh(clock, directory, sink);
        sink.events.clear();
        for (ConnectionId id = 1; id <= 3; ++id) {
            fresh.open(id);
            fresh.handle(id, OpConnect{"1", "p"});
        }
        OpCreateRoom create = roomOp("r", {}, 2);
        create.playerTtlMs = c.ttlMs;
        fresh.handle(1, create);
        fresh.handle(2, OpJoinRoom{"r", {}});
        fresh.handle(2, OpLeaveRoom{true});
        EXPECT_EQ(last<EvActorLeft>(1).inactive, c.inactive);
        // An inactive actor keeps its seat.
        fresh.handle(3, OpJoinRoom{"r", {}});
        if (c.inactive) {
            EXPECT_EQ(last<EvOperationFailed>(3).code, ErrorCode::GameFull);
            EXPECT_FALSE(fresh.room("1", "r").actors[1].active);
        } else {
            auto joined = last<EvJoined>(3);
            // The freed seat is given out again but its number is not: the newcomer is actor 3,
            // never a second actor 2.
            EXPECT_EQ(joined.actorNumber, 3);
            ASSERT_EQ(joined.actors.size(), 2u);
            EXPECT_EQ(joined.actors[1].number, 3);
            // Leaves again so that only actor 1 remains, which makes the size check below 1 for
            // this case too.
            fresh.handle(3, OpLeaveRoom{false});
        }
        // Exactly the time to live of the last case, with nothing added: a seat is given up when
        // its time is reached, not only once it has passed.
        clock.advance(5'000);
        fresh.handle(1, OpPing{});
        fresh.tick();
        bool expired = c.ttlMs > 0;
        EXPECT_EQ(fresh.room("1", "r").actors.size(), c.ttlMs < 0 ? 2u : 1u);
        if (expired) {
            // A held seat produces two departures for the same actor: the first says inactive, and
            // this one, when the time runs out, says the actor is gone.
            auto left = last<EvActorLeft>(1);
            EXPECT_EQ(left.actor, 2);
            EXPECT_FALSE(left.inactive);
        }
        EXPECT_EQ(fresh.checkInvariants(), "");
    }
}

TEST_F(RelayCoreTest, SilentConnectionsTimeOutWithServerTimeout)
{
    for (ConnectionId id = 1; id <= 3; ++id)
        connect(id);
    core.handle(1, roomOp("r"));
    core.handle(2, OpJoinRoom{"r", {}});
    core.handle(3, OpJoinRoom{"r", {}});
    core.handle(3, OpSetKeepAlive{120'000}); // away, sharing a room code

    clock.advance(9'000);
    core.handle(2, OpPing{7});
    EXPECT_EQ(last<EvPong>(2).clientTime, 7u);
    clock.advance(1'001);
    core.tick();
    // Actor 1 (the master) has said nothing for 10 s; 2 pinged; 3 has a longer allowance.
    EXPECT_EQ(last<EvDisconnected>(1).cause, DisconnectCause::ServerTimeout);
    EXPECT_TRUE(sink.closed.contains(1));
    EXPECT_FALSE(sink.closed.contains(2));
    EXPECT_FALSE(sink.closed.contains(3));
    EXPECT_EQ(last<EvActorLeft>(2).actor, 1);
    EXPECT_EQ(last<EvMasterSwitched>(2).master, 2);

    // The clock stands at 19,501 ms and connection 2 last spoke at 9,000, a silence of 10,501 ms.
    // Connection 3 has been silent from the start but was granted 120,000.
    clock.advance(9'500);
    core.tick();
    EXPECT_TRUE(sink.closed.contains(2));
    EXPECT_FALSE(sink.closed.contains(3));
    // This brings connection 3 to 120,501 ms of silence, just past its allowance. It was the last
    // actor, so the room goes with it.
    clock.advance(101'000);
    core.tick();
    EXPECT_TRUE(sink.closed.contains(3));
    EXPECT_EQ(core.connectionCount(), 0u);
    EXPECT_EQ(core.roomCount(), 0u);

    // The allowance is clamped: a zero would drop a connection at once.
    connect(4);
    core.handle(4, OpSetKeepAlive{0});
    // Still open after 999 ms and closed after 1,001: the zero was raised to a floor of about one
    // second.
    clock.advance(999);
    core.tick();
    EXPECT_FALSE(sink.closed.contains(4));
    clock.advance(2);
    core.tick();
    EXPECT_TRUE(sink.closed.contains(4));
}

TEST_F(RelayCoreTest, AbuseClosesOnlyTheAbusiveConnection)
{
    connect(1);
    connect(2);
    core.handle(1, roomOp("r"));
    core.handle(2, OpJoinRoom{"r", {}});
    // A burst past the rate limit.
    for (int i = 0; i < 250 && !sink.closed.contains(2); ++i)
        core.handle(2, OpRaiseMessage{MessageTarget::All, "x"});
    // The clock did not move during the burst, so no allowance was regained. The loop stops as
    // soon as the connection is closed; 250 is only the bound that keeps the test from running on.
    EXPECT_TRUE(sink.closed.contains(2));
    EXPECT_EQ(last<EvDisconnected>(2).cause, DisconnectCause::DisconnectByOperationLimit);
    EXPECT_FALSE(sink.closed.contains(1));
    EXPECT_EQ(last<EvActorLeft>(1).actor, 2);
    EXPECT_EQ(core.room("1", "r").actors.size(), 1u);

    // The steady rate is allowed for ever.
    for (int i = 0; i < 2'000; ++i) {
        // One message every 10 ms is 100 a second, kept up for 20 seconds. The total of 2,000 is
        // far beyond the burst that closed connection 2, so it is the rate that counts, not the
        // sum.
        clock.advance(10);
        core.handle(1, OpRaiseMessage{MessageTarget::All, "x"});
    }
    EXPECT_FALSE(sink.closed.contains(1));
}

TEST_F(RelayCoreTest, BufferLimitClosesTheSender)
{
    CoreLimits limits;
    limits.bufferedPerActor = 3;
    RelayCore small(clock, directory, sink, limits);
    for (ConnectionId id = 1; id <= 2; ++id) {
        small.open(id);
        small.handle(id, OpConnect{"1", "p"});
    }
    small.handle(1, roomOp("r"));
    small.handle(2, OpJoinRoom{"r", {}});
    for (int i = 0; i < 3; ++i)
        small.handle(2, OpRaiseMessage{MessageTarget::AllBuffered, "m"});
    // The allowance of three is already used up, but an unbuffered message does not count against
    // it.
    small.handle(2, OpRaiseMessage{MessageTarget::All, "not buffered"});
    EXPECT_FALSE(sink.closed.contains(2));
    small.handle(2, OpRaiseMessage{MessageTarget::OthersBuffered, "one too many"});
    EXPECT_TRUE(sink.closed.contains(2));
    EXPECT_EQ(last<EvDisconnected>(2).reason, "too many buffered messages");
    // The fourth message was not stored, and the three before it stay although their sender has
    // been closed: the buffer belongs to the room, which actor 1 keeps alive.
    EXPECT_EQ(small.room("1", "r").buffered, 3u);
    EXPECT_EQ(small.checkInvariants(), "");
}

TEST_F(RelayCoreTest, OperationsNeedAConnectFirstAndDisconnectIsTheClients)
{
    core.open(1);
    core.handle(1, OpJoinLobby{"pri", LobbyType::Sql});
    EXPECT_EQ(last<EvOperationFailed>(1).code, ErrorCode::OperationNotAllowed);
    // A ping is answered even before the connect operation, unlike the lobby request above.
    core.handle(1, OpPing{1});
    EXPECT_EQ(received<EvPong>(1).size(), 1u);
    core.handle(1, OpConnect{"1", "a"});
    EXPECT_EQ(last<EvConnected>(1).connectionId, 1u);
    core.handle(1, OpConnect{"1", "a"});
    EXPECT_EQ(last<EvOperationFailed>(1).code, ErrorCode::OperationNotAllowed);

    connect(2);
    core.handle(1, roomOp("r"));
    core.handle(2, OpJoinRoom{"r", {}});
    core.handle(2, OpDisconnect{});
    EXPECT_EQ(last<EvDisconnected>(2).cause, DisconnectCause::DisconnectByClientLogic);
    EXPECT_TRUE(sink.closed.contains(2));
    EXPECT_FALSE(last<EvActorLeft>(1).inactive); // the room keeps no inactive actors

    // A lost transport leaves the room like a departure.
    connect(3);
    core.handle(3, OpJoinRoom{"r", {}});
    // Actor 2 has already left, so when the master's transport is lost only actor 3 remains to
    // take over.
    core.lost(1);
    EXPECT_EQ(last<EvActorLeft>(3).actor, 1);
    EXPECT_EQ(last<EvMasterSwitched>(3).master, 3);
    expectInvariants();
}

} // namespace
} // namespace mindi::relay::test

namespace mindi::relay::test {
namespace {

// Two cores of one node: a connection released by one goes on in the other with what it
// carried (version, nickname, properties set outside a room, keep-alive allowance, rate).
TEST_F(RelayCoreTest, AConnectionInNoRoomMovesToAnotherCoreWithItsState)
{
    // Each core has its own sink, so the events show which of them served the connection. The
    // clock is shared, so the silence counted in one goes on in the other.
    RecordingSink otherSink;
    RelayCore other(clock, directory, otherSink);
    connect(1, "7", "nick");
    core.handle(1, OpSetPlayerProperties{{{"name", std::string("Asha")}}});
    core.handle(1, OpSetKeepAlive{60'000});
    EXPECT_EQ(core.appVersionOf(1), "7");
    EXPECT_EQ(core.appVersionOf(99), "");

    // Releasing takes the connection out of this core and hands its state to the caller, who must
    // move it into another core. A second release finds nothing and gives an empty handoff.
    RelayCore::Handoff moved = core.release(1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(core.connectionCount(), 0u);
    EXPECT_FALSE(core.release(1)) << "released twice";
    other.adopt(std::move(moved));
    EXPECT_EQ(other.connectionIds(), std::vector<ConnectionId>{1});

    // No new connect operation is sent: the room can be created at once because the connected
    // state, version 7 included, came with the handoff.
    other.handle(1, roomOp("r"));
    auto joined = std::get_if<EvJoined>(&otherSink.events[1].back());
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->actors.size(), 1u);
    EXPECT_EQ(joined->actors[0].nickname, "nick");
    EXPECT_EQ(joined->actors[0].properties.at("name"), Value(std::string("Asha")));
    EXPECT_EQ(other.room("7", "r").actors.size(), 1u);
    // The longer allowance came along: 30 s of silence is fine, past 60 s it is not.
    clock.advance(30'000);
    other.tick();
    EXPECT_FALSE(otherSink.closed.contains(1));
    // A connection in a room stays where the room is.
    EXPECT_FALSE(other.release(1));
    // 30 + 31 = 61 seconds since its last operation; the refused release did not count as a sign
    // of life.
    clock.advance(31'000);
    other.tick();
    EXPECT_TRUE(otherSink.closed.contains(1));
    EXPECT_EQ(other.checkInvariants(), "");
    EXPECT_EQ(core.checkInvariants(), "");
}

} // namespace
} // namespace mindi::relay::test
