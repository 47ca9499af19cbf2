// Two real relay nodes sharing a throwaway Redis: clients that start on different nodes meet in
// one room through the game's WebSocket link, which follows the nodes' redirects, and a node
// that dies or stops stops being offered.
#include "RedisProcess.h"
#include "RelayProgram.h"
#include "net/RelaySocketLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

namespace mindi {
namespace {

using namespace std::chrono_literals;
using namespace relay;
using relay::test::redis;
using relay::test::RelayProcess;

// One mindi-relay on a free port with the shared directory under `prefix`.
class RelayNode : public RelayProcess {
public:
    RelayNode(const std::string& prefix, const std::string& ttlMs)
        : RelayProcess(
              {"--threads", "1", "--redis-socket", redis().socket(), "--redis-prefix", prefix, "--node-ttl-ms", ttlMs},
              true)
    {}

    bool up() const { return port() != 0; }
};

struct Client {
    explicit Client(const std::string& url) : link(url) {}
    RelaySocketLink link;
    std::vector<Event> seen;

    // The first event of type T (the others are kept), or nothing when the time is up.
    template <typename T>
    std::optional<T> wait(std::chrono::milliseconds limit = 3000ms)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            for (std::size_t i = 0; i < seen.size(); ++i)
                if (auto* t = std::get_if<T>(&seen[i])) {
                    T found = *t;
                    seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(i));
                    return found;
                }
            if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            std::this_thread::sleep_for(2ms);
            link.poll([&](const Event& e) { seen.push_back(e); });
        }
    }
};

Properties stake(int bet) { return Properties{{"table", 1}, {"mode", 101}, {"bet", bet}}; }

// A client on `node` in `lobby`, as the game's start goes.
std::unique_ptr<Client> arrive(const RelayNode& node, const std::string& name, const std::string& lobby)
{
    auto c = std::make_unique<Client>(node.url());
    std::string error;
    EXPECT_TRUE(c->link.open(error)) << error;
    c->link.send(OpConnect{"1", name});
    c->link.send(OpSetPlayerProperties{{{"name", name}}});
    c->link.send(OpJoinLobby{lobby, LobbyType::Sql});
    EXPECT_TRUE(c->wait<EvConnected>());
    EXPECT_TRUE(c->wait<EvLobbyJoined>());
    return c;
}

OpCreateRoom room(const std::string& name, const std::string& lobby, const Properties& props)
{
    OpCreateRoom op;
    op.name = name;
    op.maxPlayers = 4;
    op.lobbyName = lobby;
    op.lobbyType = LobbyType::Sql;
    op.properties = props;
    for (const auto& [k, v] : props)
        op.lobbyProperties.push_back(k);
    return op;
}

OpJoinRandomRoom random(int bet) { return OpJoinRandomRoom{stake(bet), 4, "mp11", LobbyType::Sql, {}}; }

class RelayNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!redis().running())
            GTEST_SKIP() << "redis-server not found on PATH: several nodes are not tried";
        prefix = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ":";
    }
    std::string prefix;
};

TEST_F(RelayNodes, FourPeopleOnTwoNodesMeetAtARandomTableAndAtAPrivateOne)
{
    RelayNode a(prefix, "10000");
    RelayNode b(prefix, "10000");
    ASSERT_TRUE(a.up() && b.up());

    // Random: the room is made on A; one more from A and two from B find it.
    auto first = arrive(a, "first", "mp11");
    first->link.send(room("MindiRoom_5000_1", "mp11", stake(100)));
    ASSERT_TRUE(first->wait<EvJoined>());
    std::vector<std::unique_ptr<Client>> others;
    others.push_back(arrive(a, "second", "mp11"));
    others.push_back(arrive(b, "third", "mp11"));
    others.push_back(arrive(b, "fourth", "mp11"));
    std::int32_t expected = 2;
    for (auto& c : others) {
        c->link.send(random(100));
        auto joined = c->wait<EvJoined>();
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->roomName, "MindiRoom_5000_1");
        EXPECT_EQ(joined->actorNumber, expected++);
        EXPECT_EQ(joined->actors.front().nickname, "first");
        EXPECT_EQ(c->link.url(), a.url());
    }
    // The properties set on B before the move came along.
    auto arrived = first->wait<EvActorJoined>();
    ASSERT_TRUE(arrived);
    arrived = first->wait<EvActorJoined>();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->actor.properties.at("name"), Value(std::string("third")));
    others.back()->link.send(OpRaiseMessage{MessageTarget::All, "from B"});
    auto m = first->wait<EvMessage>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "from B");
    EXPECT_EQ(m->sender, 4);
    // Another stake finds nothing on either node.
    auto other = arrive(b, "other", "mp11");
    other->link.send(random(500));
    auto refused = other->wait<EvOperationFailed>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::NoRandomMatchFound);

    // Private: made on B under its code, joined by that code from A.
    auto host = arrive(b, "host", "pri");
    host->link.send(room("MindiRoom_4821", "pri", Properties{{"table", 3}, {"mode", -1}, {"bet", 100}}));
    ASSERT_TRUE(host->wait<EvJoined>());
    for (const char* name : {"f1", "f2", "f3"}) {
        auto friendOnA = arrive(a, name, "pri");
        friendOnA->link.send(OpJoinRoom{"MindiRoom_4821", {}});
        auto joined = friendOnA->wait<EvJoined>();
        ASSERT_TRUE(joined) << name;
        EXPECT_EQ(joined->roomName, "MindiRoom_4821");
        EXPECT_EQ(friendOnA->link.url(), b.url());
        others.push_back(std::move(friendOnA));
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(host->wait<EvActorJoined>()) << i;
}

TEST_F(RelayNodes, ADeadNodesRoomsStopBeingOfferedAndAStoppedNodesAtOnce)
{
    RelayNode a(prefix, "600");
    RelayNode b(prefix, "600");
    RelayNode c(prefix, "60000");
    ASSERT_TRUE(a.up() && b.up() && c.up());
    auto onA = arrive(a, "a", "pri");
    onA->link.send(room("MindiRoom_1111", "pri", {}));
    ASSERT_TRUE(onA->wait<EvJoined>());
    auto onC = arrive(c, "c", "pri");
    onC->link.send(room("MindiRoom_3333", "pri", {}));
    ASSERT_TRUE(onC->wait<EvJoined>());

    // Killed: a join sent there at once gets the ordinary refusal, soon, and stays where it was.
    a.stop(SIGKILL);
    auto seeker = arrive(b, "seeker", "pri");
    seeker->link.send(OpJoinRoom{"MindiRoom_1111", {}});
    auto refused = seeker->wait<EvOperationFailed>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::GameDoesNotExist);
    EXPECT_EQ(seeker->link.url(), b.url());
    // Past its time to live the directory forgets its rooms: counted no more, the code free again.
    int inUse = -1;
    for (auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;) {
        seeker->link.send(OpJoinLobby{"pri", LobbyType::Sql});
        auto lobby = seeker->wait<EvLobbyJoined>();
        ASSERT_TRUE(lobby);
        inUse = lobby->roomsInUse;
        if (inUse == 1)
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(inUse, 1) << "only C's room is left";
    seeker->link.send(room("MindiRoom_1111", "pri", {}));
    auto made = seeker->wait<EvJoined>();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->created);

    // Stopped with SIGTERM: its rooms go at once, long before its time to live would be up.
    c.stop(SIGTERM);
    auto late = arrive(b, "late", "pri");
    late->link.send(OpJoinLobby{"pri", LobbyType::Sql});
    auto lobby = late->wait<EvLobbyJoined>();
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->roomsInUse, 1) << "the seeker's room on B only";
    late->link.send(OpJoinRoom{"MindiRoom_3333", {}});
    refused = late->wait<EvOperationFailed>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::GameDoesNotExist);
}

} // namespace
} // namespace mindi
