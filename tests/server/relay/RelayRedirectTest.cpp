// Two relay nodes in one process, each a core of its own on the manual clock, sharing one
// directory: a join whose room lives on the other node is answered with a redirect there.
#include "RelayTestSupport.h"

namespace mindi::relay::test {
namespace {

const std::string NODE_A = "ws://10.0.0.1:8460/";
const std::string NODE_B = "ws://10.0.0.2:8460/";

Properties tableProps(int bet) { return Properties{{"table", 1}, {"mode", 101}, {"bet", bet}}; }

// One node's view of the shared listing, as a relay node has it: its random joins pick among
// its own rooms; everything else is the shared directory's.
class NodeView final : public RoomDirectory {
public:
    NodeView(MemoryRoomDirectory& shared, std::string node) : mShared(shared), mNode(std::move(node)) {}
    bool reserve(const std::string& v, const std::string& name) override { return mShared.reserve(v, name); }
    void publish(const RoomListing& listing) override { mShared.publish(listing); }
    void remove(const std::string& v, const std::string& name) override { mShared.remove(v, name); }
    std::optional<std::string> findRandom(const std::string& v, const LobbyKey& lobby, const Properties& filter,
                                          std::uint8_t expected) const override
    {
        return mShared.findRandomWhere(v, lobby, filter, expected,
                                       [&](const RoomListing& room) { return room.node == mNode; });
    }
    int roomsInUse(const std::string& v) const override { return mShared.roomsInUse(v); }
    std::optional<std::string> nodeOf(const std::string& v, const std::string& name) const override
    {
        return mShared.nodeOf(v, name);
    }
    std::optional<RoomPlace> findRandomElsewhere(const std::string& v, const LobbyKey& lobby, const Properties& filter,
                                                 std::uint8_t expected, const std::string& self) const override
    {
        return mShared.findRandomElsewhere(v, lobby, filter, expected, self);
    }

private:
    MemoryRoomDirectory& mShared;
    std::string mNode;
};

class RelayRedirectTest : public CoreFixture {
protected:
    RecordingSink sinkB;
    NodeView viewA{directory, NODE_A};
    NodeView viewB{directory, NODE_B};
    RelayCore nodeA{clock, viewA, sink, {}, NODE_A};
    RelayCore nodeB{clock, viewB, sinkB, {}, NODE_B};

    void connectTo(RelayCore& node, ConnectionId id)
    {
        node.open(id);
        node.handle(id, OpConnect{"1", "p" + std::to_string(id)});
    }
    const Event& lastOnB(ConnectionId id) { return sinkB.events[id].back(); }
};

TEST_F(RelayRedirectTest, JoinsFindRoomsOfTheOtherNodeOnlyWhenNoneOfTheirOwnFits)
{
    struct Case {
        const char* what;
        std::function<Operation()> join;
        std::optional<EvRedirect> redirect; // otherwise refused with `code`, or joined on B
        ErrorCode code;
        const char* joinedOnB;
    };
    const std::vector<Case> cases = {
        {"random, only the other node has one", [&] { return Operation{randomOp(tableProps(100))}; },
         EvRedirect{NODE_A, "MindiRoom_A100"}, ErrorCode::Ok, nullptr},
        {"random, this node has one too", [&] { return Operation{randomOp(tableProps(500))}; }, std::nullopt,
         ErrorCode::Ok, "MindiRoom_B500"},
        {"random, no match anywhere", [&] { return Operation{randomOp(tableProps(200))}; }, std::nullopt,
         ErrorCode::NoRandomMatchFound, nullptr},
        {"random, the other node's match is full", [&] { return Operation{randomOp(tableProps(1000))}; }, std::nullopt,
         ErrorCode::NoRandomMatchFound, nullptr},
        {"by name, on the other node",
         [] {
             return Operation{OpJoinRoom{"MindiRoom_4821", {}}};
         },
         EvRedirect{NODE_A, "MindiRoom_4821"}, ErrorCode::Ok, nullptr},
        {"by name, unknown",
         [] {
             return Operation{OpJoinRoom{"MindiRoom_1234", {}}};
         },
         std::nullopt, ErrorCode::GameDoesNotExist, nullptr},
        {"by name, full on the other node: its refusal comes from there",
         [] {
             return Operation{OpJoinRoom{"MindiRoom_A1000", {}}};
         },
         EvRedirect{NODE_A, "MindiRoom_A1000"}, ErrorCode::Ok, nullptr},
    };
    // Node A: an older room for every stake, one private room, one full room; node B: its own 500.
    ConnectionId next = 1;
    for (int bet : {100, 500}) {
        connectTo(nodeA, next);
        nodeA.handle(next++, roomOp("MindiRoom_A" + std::to_string(bet), tableProps(bet)));
    }
    connectTo(nodeA, next);
    nodeA.handle(next++, roomOp("MindiRoom_4821", Properties{{"table", 3}}));
    connectTo(nodeA, next);
    nodeA.handle(next++, roomOp("MindiRoom_A1000", tableProps(1000), 1));
    connectTo(nodeB, next);
    nodeB.handle(next++, roomOp("MindiRoom_B500", tableProps(500)));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionId id = next++;
        connectTo(nodeB, id);
        nodeB.handle(id, c.join());
        const Event& answer = lastOnB(id);
        if (c.redirect) {
            const auto* redirect = std::get_if<EvRedirect>(&answer);
            ASSERT_TRUE(redirect);
            EXPECT_EQ(*redirect, *c.redirect);
        } else if (c.joinedOnB) {
            const auto* joined = std::get_if<EvJoined>(&answer);
            ASSERT_TRUE(joined);
            EXPECT_EQ(joined->roomName, c.joinedOnB);
        } else {
            const auto* failed = std::get_if<EvOperationFailed>(&answer);
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->code, c.code);
        }
    }
    EXPECT_EQ(nodeB.counters().redirects, 3u);
    EXPECT_EQ(nodeA.counters().redirects, 0u);
}

TEST_F(RelayRedirectTest, TheRedirectedClientJoinsByNameOnTheRoomsNode)
{
    connectTo(nodeA, 1);
    nodeA.handle(1, roomOp("MindiRoom_A100", tableProps(100)));
    connectTo(nodeB, 2);
    nodeB.handle(2, OpJoinLobby{"mp11", LobbyType::Sql});
    nodeB.handle(2, randomOp(tableProps(100)));
    const auto* redirect = std::get_if<EvRedirect>(&lastOnB(2));
    ASSERT_TRUE(redirect);
    // What the client does with it: the same hello on the named node, then the room by name.
    nodeB.lost(2);
    connectTo(nodeA, 3);
    nodeA.handle(3, OpJoinRoom{redirect->roomName, {}});
    EXPECT_EQ(last<EvJoined>(3).roomName, "MindiRoom_A100");
    EXPECT_EQ(last<EvActorJoined>(1).actor.number, 2);
    EXPECT_EQ(nodeA.checkInvariants(), "");
}

TEST_F(RelayRedirectTest, RoomsThatAreGoneOrListedWithoutANodeAreNotOffered)
{
    // A lone node (no advertised address) lists its rooms without one: nobody can be sent there.
    RecordingSink sinkC;
    NodeView viewC(directory, "");
    RelayCore lone(clock, viewC, sinkC);
    lone.open(1);
    lone.handle(1, OpConnect{"1", "c"});
    lone.handle(1, roomOp("MindiRoom_C", tableProps(100)));
    connectTo(nodeB, 2);
    nodeB.handle(2, randomOp(tableProps(100)));
    EXPECT_EQ(std::get<EvOperationFailed>(lastOnB(2)).code, ErrorCode::NoRandomMatchFound);
    nodeB.handle(2, OpJoinRoom{"MindiRoom_C", {}});
    EXPECT_EQ(std::get<EvOperationFailed>(lastOnB(2)).code, ErrorCode::GameDoesNotExist);

    // Once a room's last person leaves its node, the other node stops sending people there.
    connectTo(nodeA, 3);
    nodeA.handle(3, roomOp("MindiRoom_A", tableProps(200)));
    nodeB.handle(2, OpJoinRoom{"MindiRoom_A", {}});
    EXPECT_TRUE(std::holds_alternative<EvRedirect>(lastOnB(2)));
    nodeA.lost(3);
    nodeB.handle(2, OpJoinRoom{"MindiRoom_A", {}});
    EXPECT_EQ(std::get<EvOperationFailed>(lastOnB(2)).code, ErrorCode::GameDoesNotExist);
    nodeB.handle(2, randomOp(tableProps(200)));
    EXPECT_EQ(std::get<EvOperationFailed>(lastOnB(2)).code, ErrorCode::NoRandomMatchFound);

    // A core without an address of its own redirects nobody, whatever the directory lists.
    connectTo(nodeA, 4);
    nodeA.handle(4, roomOp("MindiRoom_A2", tableProps(300)));
    lone.open(5);
    lone.handle(5, OpConnect{"1", "e"});
    lone.handle(5, randomOp(tableProps(300)));
    EXPECT_EQ(std::get<EvOperationFailed>(sinkC.events[5].back()).code, ErrorCode::NoRandomMatchFound);
}

} // namespace
} // namespace mindi::relay::test
