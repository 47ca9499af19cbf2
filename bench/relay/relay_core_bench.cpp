// The relay's own share of the work, without sockets: a table message through the core and
// the codec (decode the operation, stamp and route it, encode the event once for its three
// receivers), and a room's whole life of create, three joins and four departures.
#include "RelayCore.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace mindi::relay;

namespace {

// Encodes each event once, as the server does, and counts the receivers.
class EncodingSink final : public EventSink {
public:
    void deliver(std::span<const ConnectionId> to, const Event& event) override
    {
        auto frame = std::make_shared<std::string>();
        encodeInto(event, *frame);
        delivered += to.size();
        bytes += frame->size() * to.size();
        benchmark::DoNotOptimize(frame);
    }
    void close(ConnectionId) override {}
    std::uint64_t delivered = 0;
    std::uint64_t bytes = 0;
};

// A core under the given limits with four connections open and connected.
struct FourConnected {
    explicit FourConnected(CoreLimits limits) : core(clock, directory, sink, limits)
    {
        for (ConnectionId id = 1; id <= 4; ++id) {
            core.open(id);
            core.handle(id, OpConnect{"1", "p"});
        }
    }
    ManualClock clock;
    MemoryRoomDirectory directory;
    EncodingSink sink;
    RelayCore core;
};

void BM_TableMessage(benchmark::State& state)
{
    CoreLimits limits;
    limits.messageBurst = 1 << 30;
    FourConnected fixture(limits);
    RelayCore& core = fixture.core;
    EncodingSink& sink = fixture.sink;
    OpCreateRoom create;
    create.name = "r";
    create.maxPlayers = 4;
    core.handle(1, create);
    for (ConnectionId id = 2; id <= 4; ++id)
        core.handle(id, OpJoinRoom{"r", {}});
    const std::string frame = encode(Operation{OpRaiseMessage{
        MessageTarget::All, encodeTableMessage(TableMessage{"discardCardRPC", {2, std::string("H10")}})}});
    sink.delivered = 0;
    for (auto _ : state) {
        auto op = decodeOperation(frame);
        core.handle(2, *op.value);
    }
    state.counters["deliveries"] = benchmark::Counter(static_cast<double>(sink.delivered), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(sink.delivered));
}
BENCHMARK(BM_TableMessage);

void BM_RoomLife(benchmark::State& state)
{
    CoreLimits limits;
    limits.messageBurst = 1 << 30;
    limits.roomCreatesPerMinute = 1 << 30;
    FourConnected fixture(limits);
    RelayCore& core = fixture.core;
    OpCreateRoom create;
    create.maxPlayers = 4;
    create.properties = {{"table", 1}, {"mode", 101}, {"bet", 100}};
    create.lobbyProperties = {"table", "mode", "bet"};
    std::int64_t joins = 0;
    int n = 0;
    for (auto _ : state) {
        create.name = "MindiRoom_" + std::to_string(n++);
        core.handle(1, create);
        for (ConnectionId id = 2; id <= 4; ++id)
            core.handle(id, OpJoinRoom{create.name, {{"name", std::string("p")}}});
        for (ConnectionId id = 1; id <= 4; ++id)
            core.handle(id, OpLeaveRoom{true});
        joins += 4;
    }
    state.counters["joins"] = benchmark::Counter(static_cast<double>(joins), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoomLife);

} // namespace

BENCHMARK_MAIN();
