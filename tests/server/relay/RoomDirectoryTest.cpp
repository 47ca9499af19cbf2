// The room directory's rules, held by the in-memory one and by the one on Redis alike; the
// Redis one also joins two nodes' listings. The Redis cases run against a throwaway
// redis-server on a socket in a temporary folder, and skip when there is no redis-server.
#include "RedisProcess.h"
#include "RedisRoomDirectory.h"
#include "RelayServer.h"
#include "RelayTestSupport.h"
#include "SharedDirectory.h"
#include "SocketClient.h"

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace mindi::relay::test {
namespace {

using Name = std::optional<std::string>;

RedisAddress redisAt(const std::string& prefix)
{
    RedisAddress a;
    a.unixSocket = redis().socket();
    a.prefix = prefix;
    return a;
}

struct Kind {
    const char* name;
    std::function<std::unique_ptr<RoomDirectory>(const std::string& prefix)> make;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

class RoomDirectoryTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam().name) == "redis" && !redis().running())
            GTEST_SKIP() << "redis-server not found on PATH: the Redis directory is not tried";
        // A prefix of its own per test keeps the tests apart on one server.
        prefix = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ":";
        dir = GetParam().make(prefix);
        ASSERT_TRUE(dir);
    }

    RoomListing listing(const std::string& name, Properties filter, std::uint8_t max = 4, int players = 1)
    {
        RoomListing l;
        l.appVersion = "1";
        l.name = name;
        l.lobby = LobbyKey{"mp11", LobbyType::Sql};
        l.filter = std::move(filter);
        l.maxPlayers = max;
        l.players = players;
        return l;
    }
    std::optional<std::string> find(Properties filter, std::uint8_t expected = 4)
    {
        return dir->findRandom("1", LobbyKey{"mp11", LobbyType::Sql}, filter, expected);
    }

    // Another node on the same directory, alive while the test runs.
    void bringUp(const std::string& node)
    {
        auto other = GetParam().make(prefix);
        std::string error;
        ASSERT_TRUE(other && other->joinAsNode(node, std::chrono::minutes(1), error)) << error;
        nodes.push_back(std::move(other));
    }

    std::string prefix;
    std::unique_ptr<RoomDirectory> dir;
    std::vector<std::unique_ptr<RoomDirectory>> nodes;
};

TEST_P(RoomDirectoryTest, NamesAreUniquePerVersionAndCountedUntilRemoved)
{
    EXPECT_TRUE(dir->reserve("1", "MindiRoom_1"));
    EXPECT_FALSE(dir->reserve("1", "MindiRoom_1"));
    EXPECT_TRUE(dir->reserve("2", "MindiRoom_1"));
    EXPECT_TRUE(dir->reserve("1", "MindiRoom_2"));
    EXPECT_EQ(dir->roomsInUse("1"), 2);
    EXPECT_EQ(dir->roomsInUse("2"), 1);
    EXPECT_EQ(dir->roomsInUse("3"), 0);
    dir->remove("1", "MindiRoom_1");
    EXPECT_EQ(dir->roomsInUse("1"), 1);
    EXPECT_TRUE(dir->reserve("1", "MindiRoom_1"));
}

TEST_P(RoomDirectoryTest, RandomJoinTakesTheOldestMatchingRoomThatHasASeat)
{
    Properties hundred{{"table", 1}, {"mode", 101}, {"bet", 100}};
    Properties fiveHundred{{"table", 1}, {"mode", 101}, {"bet", 500}};
    for (const char* name : {"full", "closed", "other-bet", "five", "first", "second"})
        ASSERT_TRUE(dir->reserve("1", name));
    // Reserved but not yet published: not matchable.
    EXPECT_EQ(find(hundred), std::nullopt);
    dir->publish(listing("full", hundred, 4, 4));
    RoomListing closed = listing("closed", hundred);
    closed.open = false;
    dir->publish(closed);
    dir->publish(listing("other-bet", fiveHundred));
    dir->publish(listing("five", hundred, 5));
    dir->publish(listing("second", hundred));
    dir->publish(listing("first", hundred));
    EXPECT_EQ(find(hundred), Name("first"));
    EXPECT_EQ(find(fiveHundred), Name("other-bet"));
    EXPECT_EQ(find(hundred, 5), Name("five"));
    EXPECT_EQ(find({{"bet", 100}}, 0), Name("five")) << "any size, a partial filter";
    EXPECT_EQ(find({{"bet", 200}}), std::nullopt);
    EXPECT_EQ(dir->findRandom("1", LobbyKey{"mp51", LobbyType::Sql}, hundred, 4), std::nullopt);
    EXPECT_EQ(dir->findRandom("2", LobbyKey{"mp11", LobbyType::Sql}, hundred, 4), std::nullopt);
    // The first fills up and the next one in age is taken; a removed room is gone.
    dir->publish(listing("first", hundred, 4, 4));
    EXPECT_EQ(find(hundred), Name("second"));
    dir->remove("1", "second");
    EXPECT_EQ(find(hundred), std::nullopt);
    // A listing for a name never reserved is ignored.
    dir->publish(listing("stranger", hundred));
    EXPECT_EQ(find(hundred), std::nullopt);
}

TEST_P(RoomDirectoryTest, OtherNodesRoomsAreFoundWithTheAddressOfTheirNode)
{
    const std::string a = "ws://10.0.0.1:8460/";
    const std::string b = "ws://10.0.0.2:8460/";
    bringUp(a);
    bringUp(b);
    Properties hundred{{"table", 1}, {"mode", 101}, {"bet", 100}};
    for (const char* name : {"a-old", "lone", "b-only", "a-new"})
        ASSERT_TRUE(dir->reserve("1", name));
    auto on = [&](const char* name, const std::string& node, int players = 1) {
        RoomListing l = listing(name, hundred, 4, players);
        l.node = node;
        dir->publish(l);
    };
    on("a-old", a);
    on("lone", ""); // a node that advertises nothing: nobody can be sent there
    on("b-only", b);
    on("a-new", a);
    auto elsewhere = [&](const std::string& self) {
        return dir->findRandomElsewhere("1", LobbyKey{"mp11", LobbyType::Sql}, hundred, 4, self);
    };
    EXPECT_EQ(elsewhere(a), RoomPlace("b-only", b));
    EXPECT_EQ(elsewhere(b), RoomPlace("a-old", a));
    EXPECT_EQ(elsewhere("ws://10.0.0.3:8460/"), RoomPlace("a-old", a));
    EXPECT_EQ(dir->findRandomElsewhere("1", LobbyKey{"mp11", LobbyType::Sql}, {{"bet", 500}}, 4, b), std::nullopt);
    on("b-only", b, 4);
    EXPECT_EQ(elsewhere(a), std::nullopt) << "full, and the lone node's room is never offered";

    EXPECT_EQ(dir->nodeOf("1", "a-new"), Name(a));
    EXPECT_EQ(dir->nodeOf("1", "lone"), Name(""));
    EXPECT_EQ(dir->nodeOf("1", "nowhere"), std::nullopt);
    EXPECT_EQ(dir->nodeOf("2", "a-new"), std::nullopt);
    dir->remove("1", "a-new");
    EXPECT_EQ(dir->nodeOf("1", "a-new"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RoomDirectoryTest,
    ::testing::Values(Kind{"memory", [](const std::string&) { return std::make_unique<MemoryRoomDirectory>(); }},
                      Kind{"redis",
                           [](const std::string& prefix) -> std::unique_ptr<RoomDirectory> {
                               auto d = std::make_unique<RedisRoomDirectory>(redisAt(prefix));
                               std::string error;
                               if (!d->connect(error)) {
                                   ADD_FAILURE() << error;
                                   return nullptr;
                               }
                               return d;
                           }}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// Two nodes, each with its own core and rooms, sharing one directory on Redis.
TEST(RedisRoomDirectory, TwoNodesShareNamesAndCountsButKeepTheirRooms)
{
    if (!redis().running())
        GTEST_SKIP() << "redis-server not found on PATH: the Redis directory is not tried";
    RedisRoomDirectory dirA(redisAt("nodes:"));
    RedisRoomDirectory dirB(redisAt("nodes:"));
    std::string error;
    ASSERT_TRUE(dirA.connect(error)) << error;
    ASSERT_TRUE(dirB.connect(error)) << error;
    ManualClock clock;
    RecordingSink sinkA, sinkB;
    RelayCore nodeA(clock, dirA, sinkA);
    RelayCore nodeB(clock, dirB, sinkB);
    nodeA.open(1);
    nodeA.handle(1, OpConnect{"1", "a"});
    nodeB.open(2);
    nodeB.handle(2, OpConnect{"1", "b"});
    OpCreateRoom create;
    create.name = "MindiRoom_4821";
    create.maxPlayers = 4;
    nodeA.handle(1, create);
    ASSERT_TRUE(std::holds_alternative<EvJoined>(sinkA.events[1].back()));
    // The name is taken on the other node too, and counted there.
    nodeB.handle(2, create);
    auto* refused = std::get_if<EvOperationFailed>(&sinkB.events[2].back());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::GameIdAlreadyExists);
    nodeB.handle(2, OpJoinLobby{"pri", LobbyType::Sql});
    auto* lobby = std::get_if<EvLobbyJoined>(&sinkB.events[2].back());
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->roomsInUse, 1);
    // The room's state stays on its node: when its last person leaves, the name is free again.
    nodeA.lost(1);
    create.name = "MindiRoom_4821";
    nodeB.handle(2, create);
    EXPECT_TRUE(std::holds_alternative<EvJoined>(sinkB.events[2].back()));
}

// Two relay servers, each with its own rooms, meeting in one directory.
TEST(RedisRoomDirectory, TwoRelayNodesClaimNamesAndCountRoomsTogether)
{
    if (!redis().running())
        GTEST_SKIP() << "redis-server not found on PATH: the Redis directory is not tried";
    RedisRoomDirectory dirA(redisAt("relays:"));
    RedisRoomDirectory dirB(redisAt("relays:"));
    std::string error;
    ASSERT_TRUE(dirA.connect(error)) << error;
    ASSERT_TRUE(dirB.connect(error)) << error;
    boost::asio::io_context ioA{1};
    boost::asio::io_context ioB{1};
    ServerOptions options;
    options.nodeDirectory = &dirA;
    RelayServer nodeA(ioA, options);
    options.nodeDirectory = &dirB;
    options.threads = 2;
    RelayServer nodeB(ioB, options);
    ASSERT_TRUE(nodeA.start(error)) << error;
    ASSERT_TRUE(nodeB.start(error)) << error;
    std::thread runA([&] { ioA.run(); });
    std::thread runB([&] { ioB.run(); });
    {
        SocketClient a(nodeA.port());
        a.send(OpConnect{"1", "a"});
        ASSERT_TRUE(a.waitFor<EvConnected>());
        OpCreateRoom create;
        create.name = "MindiRoom_4821";
        create.maxPlayers = 4;
        a.send(create);
        ASSERT_TRUE(a.waitFor<EvJoined>());

        SocketClient b(nodeB.port());
        b.send(OpConnect{"1", "b"});
        ASSERT_TRUE(b.waitFor<EvConnected>());
        b.send(create);
        auto refused = b.waitFor<EvOperationFailed>();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, ErrorCode::GameIdAlreadyExists);
        b.send(OpJoinLobby{"pri", LobbyType::Sql});
        auto lobby = b.waitFor<EvLobbyJoined>();
        ASSERT_TRUE(lobby);
        EXPECT_EQ(lobby->roomsInUse, 1);
    }
    boost::asio::post(ioA, [&] { nodeA.shutdown(); });
    boost::asio::post(ioB, [&] { nodeB.shutdown(); });
    runA.join();
    runB.join();
}

// A node lists its rooms under its address; other nodes see them while it is heard from.
class RedisRelayNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!redis().running())
            GTEST_SKIP() << "redis-server not found on PATH: the Redis directory is not tried";
        prefix = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ":";
    }
    std::unique_ptr<RedisRoomDirectory> node(const std::string& address, std::chrono::milliseconds ttl)
    {
        auto d = std::make_unique<RedisRoomDirectory>(redisAt(prefix));
        std::string error;
        EXPECT_TRUE(d->connect(error)) << error;
        EXPECT_TRUE(d->joinAsNode(address, ttl, error)) << error;
        return d;
    }
    // An open four-seat room of `node` with one player, as its node's core would list it.
    static RoomListing listing(const std::string& node, const std::string& name)
    {
        RoomListing l;
        l.appVersion = "1";
        l.name = name;
        l.lobby = LobbyKey{"mp11", LobbyType::Sql};
        l.filter = {{"bet", 100}};
        l.maxPlayers = 4;
        l.players = 1;
        l.node = node;
        return l;
    }
    static void list(RoomDirectory& dir, const std::string& node, const std::string& name)
    {
        ASSERT_TRUE(dir.reserve("1", name));
        dir.publish(listing(node, name));
    }
    static std::optional<RoomPlace> random(const RoomDirectory& dir, const std::string& self)
    {
        return dir.findRandomElsewhere("1", LobbyKey{"mp11", LobbyType::Sql}, {{"bet", 100}}, 4, self);
    }

    const std::string a = "ws://127.0.0.1:1/";
    const std::string b = "ws://127.0.0.1:2/";
    std::string prefix;
};

TEST_F(RedisRelayNodes, ADeadNodesRoomsStopBeingOfferedAndItsNamesComeFree)
{
    auto dirA = node(a, 300ms);
    auto dirB = node(b, std::chrono::minutes(1));
    list(*dirA, a, "MindiRoom_4821");
    list(*dirA, a, "MindiRoom_7000_1");
    dirA->heartbeat(); // alive for a while yet, however slowly the listing went
    EXPECT_EQ(random(*dirB, b), RoomPlace("MindiRoom_4821", a));
    EXPECT_EQ(dirB->nodeOf("1", "MindiRoom_7000_1"), Name(a));
    EXPECT_FALSE(dirB->reserve("1", "MindiRoom_4821"));

    // A stops being heard from (killed): past its time to live nothing of it is offered ...
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(random(*dirB, b), std::nullopt);
    EXPECT_EQ(dirB->nodeOf("1", "MindiRoom_7000_1"), std::nullopt);
    // ... its names can be had again, and the next heartbeat of a living node clears the rest.
    EXPECT_TRUE(dirB->reserve("1", "MindiRoom_4821"));
    dirB->heartbeat();
    EXPECT_EQ(dirB->roomsInUse("1"), 1);
    // Should A come back, it cannot take out or overwrite what B holds now.
    dirA->remove("1", "MindiRoom_4821");
    RoomListing stale;
    stale.appVersion = "1";
    stale.name = "MindiRoom_4821";
    stale.node = a;
    stale.open = true;
    dirA->publish(stale);
    EXPECT_EQ(dirB->nodeOf("1", "MindiRoom_4821"), Name(b));
    EXPECT_EQ(dirB->roomsInUse("1"), 1);
}

TEST_F(RedisRelayNodes, ANodeTakenForDeadListsItsRoomsAgainWhenHeardFrom)
{
    auto dirA = node(a, 300ms);
    auto dirB = node(b, std::chrono::minutes(1));
    SharedDirectory nodeA(dirA.get());
    for (const char* name : {"kept", "taken"}) {
        ASSERT_TRUE(nodeA.reserve("1", name, 0));
        nodeA.publish(listing(a, name));
    }
    // A loses touch for longer than its time to live; B forgets its rooms and takes one name.
    std::this_thread::sleep_for(450ms);
    dirB->heartbeat();
    EXPECT_EQ(dirB->roomsInUse("1"), 0);
    list(*dirB, b, "taken");
    // Heard from again, A lists what it still holds; the name B took stays B's.
    nodeA.heartbeat();
    EXPECT_EQ(dirB->nodeOf("1", "kept"), Name(a));
    EXPECT_EQ(random(*dirB, b), RoomPlace("kept", a));
    EXPECT_EQ(dirB->nodeOf("1", "taken"), Name(b));
    EXPECT_EQ(dirB->roomsInUse("1"), 2);
    // An ordinary heartbeat changes nothing.
    nodeA.heartbeat();
    EXPECT_EQ(dirB->roomsInUse("1"), 2);
}

TEST_F(RedisRelayNodes, ANodeThatLeavesOrRestartsTakesItsOldRoomsOut)
{
    auto dirB = node(b, std::chrono::minutes(1));
    {
        auto dirA = node(a, std::chrono::minutes(1));
        list(*dirA, a, "left-behind");
        list(*dirA, a, "also");
        EXPECT_EQ(dirB->roomsInUse("1"), 2);
        dirA->leave();
        EXPECT_EQ(dirB->roomsInUse("1"), 0);
        EXPECT_EQ(random(*dirB, b), std::nullopt);
    }
    {
        auto crashed = node(a, std::chrono::minutes(1));
        list(*crashed, a, "from-the-first-run");
        list(*dirB, b, "of-b");
    }
    // Restarted under the same address before its listing expired: the old rooms are not there.
    auto again = node(a, std::chrono::minutes(1));
    EXPECT_EQ(dirB->nodeOf("1", "from-the-first-run"), std::nullopt);
    EXPECT_EQ(dirB->nodeOf("1", "of-b"), Name(b));
    EXPECT_EQ(dirB->roomsInUse("1"), 1);
}

TEST_F(RedisRelayNodes, ARelayNodeAdvertisesWhereItListensUnlessToldOtherwise)
{
    RedisRoomDirectory dir(redisAt(prefix));
    std::string error;
    ASSERT_TRUE(dir.connect(error)) << error;
    struct Case {
        const char* bind;
        const char* advertise;
        bool starts;
    };
    for (const Case& c :
         {Case{"127.0.0.1", "", true}, Case{"0.0.0.0", "", false}, Case{"0.0.0.0", "ws://relay.example:8460/", true}}) {
        SCOPED_TRACE(std::string(c.bind) + " " + c.advertise);
        boost::asio::io_context io{1};
        ServerOptions options;
        options.nodeDirectory = &dir;
        options.bind = c.bind;
        options.advertise = c.advertise;
        RelayServer server(io, options);
        error.clear();
        ASSERT_EQ(server.start(error), c.starts) << error;
        if (!c.starts) {
            EXPECT_NE(error.find("--advertise"), std::string::npos) << error;
            continue;
        }
        std::string expected = *c.advertise ? std::string(c.advertise)
                                            : "ws://127.0.0.1:" + std::to_string(server.port()) + "/";
        EXPECT_EQ(server.advertise(), expected);
    }
}

TEST(RedisRoomDirectory, AnUnreachableDirectoryRefusesInsteadOfGuessing)
{
    RedisAddress nowhere;
    nowhere.unixSocket = "/nonexistent/mindi-redis.sock";
    RedisRoomDirectory dir(nowhere);
    std::string error;
    EXPECT_FALSE(dir.connect(error));
    EXPECT_NE(error.find("cannot reach"), std::string::npos) << error;
    EXPECT_FALSE(dir.reserve("1", "r"));
    EXPECT_EQ(dir.findRandom("1", LobbyKey{}, {}, 0), std::nullopt);
    EXPECT_EQ(dir.roomsInUse("1"), 0);
}

} // namespace
} // namespace mindi::relay::test
