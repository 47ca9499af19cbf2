// The chat core under a sequence of actions from several connections, on manual clocks. Each
// step of the input is one action: an operation built from a few bytes (or a raw frame run
// through the decoder, as the endpoint would), a valid, forged or expired ticket, a
// connection lost or reopened, or time passing. After every step the core's own bookkeeping
// holds, no event reaches a connection that is not open, and every channel line and private
// message carries the user its sender proved.
#include "FuzzSupport.h"

#include "ChatCore.h"

#include <array>
#include <map>
#include <set>

using namespace mindi;
using namespace mindi::chat;

namespace {

constexpr int CONNECTIONS = 6;

using fuzz::Input;

class CheckingSink final : public ChatSink {
public:
    void deliver(std::span<const ConnectionId> to, const Event& event) override
    {
        for (ConnectionId id : to) {
            FUZZ_CHECK(open.contains(id));
            if (const auto* m = std::get_if<EvMessages>(&event)) {
                FUZZ_CHECK(m->senders.size() == m->texts.size());
                if (!expectedSender.empty())
                    FUZZ_CHECK(m->senders[0] == expectedSender);
            } else if (const auto* p = std::get_if<EvPrivateMessage>(&event)) {
                if (!expectedSender.empty())
                    FUZZ_CHECK(p->sender == expectedSender);
            }
        }
    }
    void close(ConnectionId connection) override { FUZZ_CHECK(open.erase(connection) == 1); }

    std::set<ConnectionId> open;
    std::string expectedSender; // while a connection's channel or private message is handled
};

const std::array<const char*, 4> USERS = {"AAAA", "BBBB", "CCCC", "DDDD"};
const std::array<const char*, 4> CHANNELS = {"friends_Mindi1", "roomChat_MindiA", "roomChat_MindiB", ""};

std::vector<std::string> pick(std::uint8_t b, const std::array<const char*, 4>& from)
{
    std::vector<std::string> out;
    for (int i = 0; i < 4; ++i)
        if (b & (1 << i))
            out.emplace_back(from[static_cast<std::size_t>(i)]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    relay::ManualClock clock, wall;
    wall.advance(1'798'761'600'000);
    backend::TicketSigner signer(backend::TicketSigner::Key{});
    backend::TicketSigner forger(backend::TicketSigner::Key{1});
    MemoryBroker broker;
    CheckingSink sink;
    ChatLimits limits;
    limits.subscriptionsPerUser = 3;
    limits.friendsPerList = 3;
    limits.historyPerChannel = 4;
    limits.maxTextBytes = 32;
    ChatCore core(clock, wall, signer, broker, sink, limits);
    std::array<ConnectionId, CONNECTIONS> ids{};
    ConnectionId next = 1;
    for (auto& id : ids) {
        id = next++;
        core.open(id);
        sink.open.insert(id);
    }

    Input in(data, size);
    int steps = 0;
    while (!in.empty() && ++steps < 400) {
        std::uint8_t action = in.byte();
        std::size_t slot = in.byte() % CONNECTIONS;
        ConnectionId id = ids[slot];
        std::uint8_t arg = in.byte();
        auto act = [&](const Operation& op) {
            if (std::holds_alternative<OpPublish>(op) || std::holds_alternative<OpPrivateMessage>(op))
                sink.expectedSender = core.userOf(id);
            if (sink.open.contains(id))
                core.handle(id, op);
            sink.expectedSender.clear();
        };
        std::int64_t expiry = wall.nowMs() / 1000 + (arg & 0x80 ? -5 : 60);
        switch (action % 14) {
        case 0: {
            auto op = decodeOperation(in.bytes(arg % 48));
            if (op)
                act(*op.value);
            break;
        }
        case 1: act(OpAuthenticate{signer.issue({1, USERS[arg % 4], expiry})}); break;
        case 2: act(OpAuthenticate{forger.issue({1, USERS[arg % 4], expiry})}); break;
        case 3: act(OpSubscribe{pick(arg, CHANNELS), static_cast<std::int32_t>(arg >> 4) - 2}); break;
        case 4: act(OpUnsubscribe{pick(arg, CHANNELS)}); break;
        case 5: act(OpPublish{CHANNELS[arg % 4], std::string(arg % 40, 'x')}); break;
        case 6: act(OpPrivateMessage{USERS[arg % 4], std::string(arg % 40, 'y')}); break;
        case 7: act(OpAddFriends{pick(arg, USERS)}); break;
        case 8: act(OpRemoveFriends{pick(arg, USERS)}); break;
        case 9:
            act(OpSetStatus{static_cast<std::int32_t>(arg % 8) - 1,
                            arg & 0x40 ? std::optional<std::string>("m") : std::nullopt});
            break;
        case 10:
            if (sink.open.erase(id) == 1)
                core.lost(id);
            break;
        case 11:
            // A closed slot gets a fresh connection.
            if (!sink.open.contains(id)) {
                ids[slot] = next++;
                core.open(ids[slot]);
                sink.open.insert(ids[slot]);
            }
            break;
        case 12: clock.advance(arg * 100); break;
        case 13:
            wall.advance(arg * 1000);
            core.tick();
            break;
        }
        std::string broken = core.checkInvariants();
        if (!broken.empty()) {
            std::fprintf(stderr, "after step %d: %s\n", steps, broken.c_str());
            FUZZ_CHECK(broken.empty());
        }
        FUZZ_CHECK(core.connectionCount() <= sink.open.size());
    }
    return 0;
}
