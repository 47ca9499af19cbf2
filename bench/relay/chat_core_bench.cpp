// The chat service's own share of the work, without sockets: a message through the chat core
// (stamp, broker, fan-out) and the codec (each event encoded once and queued to every
// receiver, as the endpoint does). Two shapes: one channel of 10,000 subscribers (the friends
// channel every player joins), and 1,000 rooms of four chatting. Each publish is timed from
// the operation to its last receiver's queue; p50/p99 are of those times, and cpu_per_delivery
// is the CPU time of the whole run over the events queued.
#include "ChatCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>

using namespace mindi;
using namespace mindi::chat;

namespace {

class QueueingSink final : public ChatSink {
public:
    void deliver(std::span<const ConnectionId> to, const Event& event) override
    {
        auto frame = std::make_shared<std::string>();
        encodeInto(event, *frame);
        std::shared_ptr<const std::string> shared = std::move(frame);
        for (ConnectionId id : to)
            queues[id].push_back(shared);
        delivered += to.size();
    }
    void close(ConnectionId) override {}
    // The writes went out: queues empty again, keeping their room.
    void drain()
    {
        for (auto& [id, q] : queues)
            q.clear();
    }
    std::unordered_map<ConnectionId, std::vector<std::shared_ptr<const std::string>>> queues;
    std::uint64_t delivered = 0;
};

struct Service {
    Service()
    {
        wall.advance(1'798'761'600'000);
        ChatLimits limits;
        limits.messageBurst = 1 << 30;
        limits.operationBurst = 1 << 30;
        core = std::make_unique<ChatCore>(clock, wall, signer, broker, sink, limits);
    }
    void login(ConnectionId id, const std::string& user)
    {
        core->open(id);
        core->handle(id, OpAuthenticate{signer.issue({1, user, wall.nowMs() / 1000 + 3600})});
    }
    relay::ManualClock clock, wall;
    backend::TicketSigner signer{backend::TicketSigner::Key{}};
    MemoryBroker broker;
    QueueingSink sink;
    std::unique_ptr<ChatCore> core;
};

class Latencies {
public:
    void add(std::chrono::nanoseconds d) { mNs.push_back(d.count()); }
    double percentileUs(double p)
    {
        if (mNs.empty())
            return 0;
        std::size_t i = std::min(mNs.size() - 1, static_cast<std::size_t>(p * static_cast<double>(mNs.size())));
        std::nth_element(mNs.begin(), mNs.begin() + static_cast<std::ptrdiff_t>(i), mNs.end());
        return static_cast<double>(mNs[i]) / 1000.0;
    }

private:
    std::vector<std::int64_t> mNs;
};

void report(benchmark::State& state, Service& s, Latencies& lat)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(s.sink.delivered));
    state.counters["deliveries"] = static_cast<double>(s.sink.delivered);
    state.counters["cpu_per_delivery"] = benchmark::Counter(static_cast<double>(s.sink.delivered),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["p50_us"] = lat.percentileUs(0.5);
    state.counters["p99_us"] = lat.percentileUs(0.99);
}

void BM_ChannelFanOut(benchmark::State& state)
{
    const auto subscribers = static_cast<ConnectionId>(state.range(0));
    Service s;
    for (ConnectionId id = 1; id <= subscribers; ++id) {
        s.login(id, "U" + std::to_string(id));
        s.core->handle(id, OpSubscribe{{"friends_Mindi1"}, 0});
    }
    s.sink.drain();
    s.sink.delivered = 0;
    const OpPublish publish{"friends_Mindi1", "{ name : Vura,message :\"hello everyone\"}"};
    Latencies lat;
    ConnectionId sender = 1;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        s.core->handle(sender, publish);
        lat.add(std::chrono::steady_clock::now() - start);
        sender = sender % subscribers + 1;
        state.PauseTiming();
        s.sink.drain();
        s.clock.advance(1);
        state.ResumeTiming();
    }
    report(state, s, lat);
}
BENCHMARK(BM_ChannelFanOut)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_RoomsOfFourChatting(benchmark::State& state)
{
    const int rooms = static_cast<int>(state.range(0));
    Service s;
    ConnectionId id = 1;
    for (int r = 0; r < rooms; ++r)
        for (int seat = 0; seat < 4; ++seat, ++id) {
            s.login(id, "R" + std::to_string(r) + "S" + std::to_string(seat));
            s.core->handle(id, OpSubscribe{{"roomChat_MindiRoom_" + std::to_string(r)}, 0});
        }
    s.sink.drain();
    s.sink.delivered = 0;
    Latencies lat;
    // One line in every room per iteration, each from the next seat round the table.
    int round = 0;
    std::vector<std::string> channels;
    for (int r = 0; r < rooms; ++r)
        channels.push_back("roomChat_MindiRoom_" + std::to_string(r));
    const std::string text = "{ name : Vura,message :\"your turn\"}";
    for (auto _ : state) {
        for (int r = 0; r < rooms; ++r) {
            auto start = std::chrono::steady_clock::now();
            s.core->handle(static_cast<ConnectionId>(r * 4 + round % 4 + 1), OpPublish{channels[r], text});
            lat.add(std::chrono::steady_clock::now() - start);
        }
        ++round;
        state.PauseTiming();
        s.sink.drain();
        s.clock.advance(1000);
        state.ResumeTiming();
    }
    report(state, s, lat);
}
BENCHMARK(BM_RoomsOfFourChatting)->Arg(1'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
