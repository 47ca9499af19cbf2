// The relay core under a sequence of operations from several connections, on a manual clock.
// Each step of the input is one action: an operation built from a few bytes (or a raw frame
// run through the decoder, as the server would), a connection lost or reopened, or time
// passing. After every step the core's own invariants hold, no event reaches a connection
// that is not open, and every table message carries its sender's actor number.
#include "FuzzSupport.h"

#include "RelayCore.h"

#include <array>
#include <map>
#include <set>

using namespace mindi;
using namespace mindi::relay;

namespace {

// The number of slots, not of connections: a slot gets a new connection when action 13 picks it,
// so one run can use many more ids than six.
constexpr int CONNECTIONS = 6;

using fuzz::Input;

// Keeps the harness's own picture of who is connected and which actor number each connection has,
// and holds every event of the core against it. The main loop changes the same two maps when the
// transport side loses or opens a connection.
class CheckingSink final : public EventSink {
public:
    void deliver(std::span<const ConnectionId> to, const Event& event) override
    {
        for (ConnectionId id : to) {
            FUZZ_CHECK(open.contains(id));
            if (const auto* j = std::get_if<EvJoined>(&event)) {
                FUZZ_CHECK(!j->actors.empty());
                // Strictly rising numbers also rule out the same actor being listed twice.
                for (std::size_t i = 1; i < j->actors.size(); ++i)
                    FUZZ_CHECK(j->actors[i - 1].number < j->actors[i].number);
                // Kept for two later checks: the sender the loop expects for a raised message, and
                // the one against echoes below.
                actorOf[id] = j->actorNumber;
            } else if (std::holds_alternative<EvLeftRoom>(event) || std::holds_alternative<EvDisconnected>(event)) {
                actorOf.erase(id);
            } else if (const auto* m = std::get_if<EvMessage>(&event)) {
                // Zero switches the sender check off, for messages that come outside a raise by a
                // connection with a known actor.
                if (expectedSender != 0)
                    FUZZ_CHECK(m->sender == expectedSender);
                // For a connection with no entry, operator[] makes one holding 0, so the check
                // then asks only that the sender is not 0.
                FUZZ_CHECK(m->sender != actorOf[id]); // never an echo
            }
        }
    }
    void close(ConnectionId connection) override
    {
        // Closing a connection that is not open, or closing one twice, makes erase return 0 and
        // fails here.
        FUZZ_CHECK(open.erase(connection) == 1);
        actorOf.erase(connection);
    }

    std::set<ConnectionId> open;
    std::map<ConnectionId, std::int32_t> actorOf;
    std::int32_t expectedSender = 0; // while a raised message is handled
};

const std::array<const char*, 4> NAMES = {"MindiRoom_1000", "MindiRoom_1001", "pri", ""};
// Version "1" stands twice, so two of three picks land on it and connections meet more often than
// they miss.
const std::array<const char*, 3> VERSIONS = {"1", "1", "2"};

// Bits work in pairs: the lower one says whether a property is present, the upper one picks its
// value. With b = 0x35 the result is table 1, mode 201 and bet 100, with no reason.
Properties props(std::uint8_t b)
{
    Properties p;
    if (b & 1)
        p.emplace("table", static_cast<std::int32_t>(1 + 2 * ((b >> 1) & 1)));
    if (b & 4)
        p.emplace("mode", static_cast<std::int32_t>((b & 8) ? 101 : 201));
    if (b & 16)
        p.emplace("bet", static_cast<std::int32_t>((b & 32) ? 100 : 500));
    if (b & 64)
        p.emplace("reason", (b & 128) ? Value(std::string("switchtoai")) : Value(std::monostate{}));
    return p;
}

// Takes three bytes for each operation, and a fourth for the properties of a new room. The same
// bits often feed several fields, so some combinations of values cannot occur.
Operation makeOperation(Input& in)
{
    std::uint8_t kind = in.byte() % 13;
    std::uint8_t a = in.byte();
    std::uint8_t b = in.byte();
    const char* name = NAMES[a % NAMES.size()];
    // Uses bits 2 and 3 where the name uses bits 0 and 1, so the two vary apart: a = 6 gives name
    // 2 and lobby 1.
    const char* lobby = NAMES[(a >> 2) % NAMES.size()];
    switch (kind) {
    case 0: return OpConnect{VERSIONS[a % VERSIONS.size()], "p"};
    case 1: return OpJoinLobby{lobby, (b & 1) ? LobbyType::Sql : LobbyType::Default};
    case 2: {
        OpCreateRoom op;
        op.name = name;
        op.maxPlayers = static_cast<std::uint8_t>(b % 5);
        op.open = (b & 8) == 0;
        op.visible = (b & 16) == 0;
        op.properties = props(in.byte());
        for (const auto& [k, v] : op.properties)
            op.lobbyProperties.push_back(k);
        // Bit 32 wins over bit 64, so a negative, a positive and a zero time are all reachable.
        op.playerTtlMs = (b & 32) ? -1 : (b & 64) ? 1000 : 0;
        op.lobbyName = lobby;
        op.lobbyType = (b & 128) ? LobbyType::Sql : LobbyType::Default;
        return op;
    }
    case 3: return OpJoinRoom{name, props(b)};
    case 4: {
        OpJoinRandomRoom op;
        op.filter = props(b);
        op.expectedMaxPlayers = static_cast<std::uint8_t>(a % 5);
        op.lobbyName = lobby;
        op.lobbyType = (a & 128) ? LobbyType::Sql : LobbyType::Default;
        return op;
    }
    case 5: return OpLeaveRoom{(b & 1) != 0};
    case 6: return OpSetPlayerProperties{props(b)};
    case 7: {
        OpSetRoomProperties op{props(b), std::nullopt, std::nullopt};
        if (a & 1)
            op.open = (a & 2) != 0;
        if (a & 4)
            op.visible = (a & 8) != 0;
        return op;
    }
    case 8: return OpRaiseMessage{static_cast<MessageTarget>(a % 4), std::string(b % 40, 'm')};
    // Gives -1 to 6, so numbers that no actor may hold are tried too.
    case 9: return OpSetMasterClient{static_cast<std::int32_t>(a % 8) - 1};
    // Runs from -1000 to 50000, negative values included.
    case 10: return OpSetKeepAlive{static_cast<std::int32_t>(a) * 200 - 1000};
    case 11: return OpPing{a};
    default: return OpDisconnect{};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ManualClock clock;
    MemoryRoomDirectory directory;
    CheckingSink sink;
    CoreLimits limits;
    limits.messageBurst = 40;
    limits.bufferedPerActor = 16;
    limits.roomCreatesPerMinute = 8;
    {
        // The core lives in an inner block so that its destructor has run before the directory is
        // checked below; the clock, directory, sink and limits outlive it.
        RelayCore core(clock, directory, sink, limits);
        ConnectionId nextId = 1;
        std::array<ConnectionId, CONNECTIONS> ids{};
        for (auto& id : ids) {
            id = nextId++;
            // The sink must know the id before the core opens it, or an event sent during open
            // would fail the check in deliver.
            sink.open.insert(id);
            core.open(id);
        }
        Input in(data, size);
        int steps = 0;
        while (!in.empty() && steps++ < 2000) {
            std::uint8_t action = in.byte();
            std::size_t k = (action >> 4) % CONNECTIONS;
            ConnectionId id = ids[k];
            // The low four bits choose the action and the high four the slot: 0x5D loses and
            // reopens slot 5. The thirteen values without a case of their own build an operation.
            switch (action & 15) {
            case 12: // time passes
                clock.advance(static_cast<std::int64_t>(in.byte()) * 100);
                core.tick();
                break;
            case 13: // the transport lost the connection; a new one takes its place
                // The id leaves the sink first, so an event the core still sends to it while
                // handling the loss is caught. If the core had closed it already, erase returns 0
                // and the loss is not reported.
                if (sink.open.erase(id)) {
                    sink.actorOf.erase(id);
                    core.lost(id);
                }
                ids[k] = nextId++;
                sink.open.insert(ids[k]);
                core.open(ids[k]);
                break;
            case 14: { // a raw frame through the decoder
                std::size_t n = in.byte();
                // Decoding comes before the open check, so the decoder runs and the bytes are used
                // up even when the slot's connection is closed.
                auto op = decodeOperation(in.bytes(n));
                if (!sink.open.contains(id))
                    break;
                if (op)
                    core.handle(id, *op.value);
                else
                    core.drop(id, DisconnectCause::DisconnectByServerLogic, describe(op.error));
                break;
            }
            default: {
                Operation op = makeOperation(in);
                if (!sink.open.contains(id))
                    break;
                auto actor = sink.actorOf.find(id);
                // Only a raise by a connection with a recorded actor number sets an expected
                // sender.
                sink.expectedSender = std::holds_alternative<OpRaiseMessage>(op) && actor != sink.actorOf.end()
                                          ? actor->second
                                          : 0;
                core.handle(id, op);
                // Cleared at once, so messages delivered in later steps are not held against this
                // sender.
                sink.expectedSender = 0;
                break;
            }
            }
            // The breaks above leave only the switch, so this also runs after a step that found
            // its connection closed.
            std::string broken = core.checkInvariants();
            if (!broken.empty()) {
                std::fprintf(stderr, "invariant: %s\n", broken.c_str());
                FUZZ_CHECK(broken.empty());
            }
            FUZZ_CHECK(core.connectionCount() <= sink.open.size());
        }
    }
    // Disposing of the core takes its rooms out of the directory.
    FUZZ_CHECK(directory.roomsInUse("1") == 0 && directory.roomsInUse("2") == 0);
    return 0;
}
