// The room directory's rules, held by the in-memory one and by the one on Redis alike; the
// Redis one also joins two nodes' listings. The Redis cases run against a throwaway
// redis-server on a socket in a temporary folder, and skip when there is no redis-server.
#include "RedisRoomDirectory.h"
#include "RelayServer.h"
#include "RelayTestSupport.h"
#include "SocketClient.h"

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mindi::relay::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Name = std::optional<std::string>;

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/usr/sbin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

// A redis-server of its own, on a Unix socket, keeping nothing on disk.
class RedisProcess {
public:
    RedisProcess()
    {
        std::string program = findProgram("redis-server");
        if (program.empty())
            return;
        char dirTemplate[] = "/tmp/mindi-redis-XXXXXX";
        if (!mkdtemp(dirTemplate))
            return;
        mDir = dirTemplate;
        mSocket = (mDir / "redis.sock").string();
        std::vector<std::string> args = {program, "--port",       "0",    "--unixsocket", mSocket, "--save", "",
                                         "--appendonly", "no", "--dir", mDir.string(), "--loglevel", "warning"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            mPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 200 && mPid != 0 && !fs::exists(mSocket); ++i)
            std::this_thread::sleep_for(10ms);
    }
    ~RedisProcess()
    {
        if (mPid != 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
        if (!mDir.empty()) {
            std::error_code ignored;
            fs::remove_all(mDir, ignored);
        }
    }
    bool running() const { return mPid != 0 && fs::exists(mSocket); }
    RedisAddress address(const std::string& prefix = "test:") const
    {
        RedisAddress a;
        a.unixSocket = mSocket;
        a.prefix = prefix;
        return a;
    }

private:
    pid_t mPid = 0;
    fs::path mDir;
    std::string mSocket;
};

RedisProcess& redis()
{
    static RedisProcess process;
    return process;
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

    std::string prefix;
    std::unique_ptr<RoomDirectory> dir;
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

INSTANTIATE_TEST_SUITE_P(
    Kinds, RoomDirectoryTest,
    ::testing::Values(Kind{"memory", [](const std::string&) { return std::make_unique<MemoryRoomDirectory>(); }},
                      Kind{"redis",
                           [](const std::string& prefix) -> std::unique_ptr<RoomDirectory> {
                               auto d = std::make_unique<RedisRoomDirectory>(redis().address(prefix));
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
    RedisRoomDirectory dirA(redis().address("nodes:"));
    RedisRoomDirectory dirB(redis().address("nodes:"));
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
    RedisRoomDirectory dirA(redis().address("relays:"));
    RedisRoomDirectory dirB(redis().address("relays:"));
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
