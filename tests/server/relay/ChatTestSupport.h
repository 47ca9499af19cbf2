// An in-process chat core on manual clocks, with a sink that keeps every event per connection
// and a ticket signer holding the key the core checks against.
#pragma once

#include "ChatCore.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace mindi::chat::test {

inline backend::TicketSigner::Key keyOf(unsigned char b)
{
    backend::TicketSigner::Key k{};
    k.fill(b);
    return k;
}

class RecordingSink final : public ChatSink {
public:
    void deliver(std::span<const ConnectionId> to, const Event& event) override
    {
        for (ConnectionId id : to)
            events[id].push_back(event);
    }
    void close(ConnectionId connection) override { closed.insert(connection); }

    std::map<ConnectionId, std::vector<Event>> events;
    std::set<ConnectionId> closed;
};

// 2027-01-01 00:00 UTC, in milliseconds: the wall clock's start.
constexpr std::int64_t WALL_START_MS = 1'798'761'600'000;

class ChatFixture : public ::testing::Test {
protected:
    ChatFixture() { wall.advance(WALL_START_MS); }

    virtual ChatLimits makeLimits() { return {}; }
    void SetUp() override { core = std::make_unique<ChatCore>(clock, wall, signer, broker, sink, makeLimits()); }
    void TearDown() override
    {
        if (core) {
            EXPECT_EQ(core->checkInvariants(), "");
        }
    }

    // A ticket for `user`, valid for an hour from the wall clock's now.
    std::string ticket(const std::string& user, std::int64_t lifetimeSeconds = 3600)
    {
        return signer.issue(backend::TicketClaims{7, user, wall.nowMs() / 1000 + lifetimeSeconds});
    }
    // Opens connection `id` and authenticates it as `user`.
    void login(ConnectionId id, const std::string& user)
    {
        core->open(id);
        core->handle(id, OpAuthenticate{ticket(user)});
        ASSERT_EQ(core->userOf(id), user);
    }

    template <typename T>
    std::vector<T> received(ConnectionId id)
    {
        std::vector<T> out;
        for (const Event& e : sink.events[id])
            if (const T* t = std::get_if<T>(&e))
                out.push_back(*t);
        return out;
    }
    // The lines a connection has seen on a channel, as "sender:text", in arrival order.
    std::vector<std::string> lines(ConnectionId id, const std::string& channel)
    {
        std::vector<std::string> out;
        for (const EvMessages& m : received<EvMessages>(id))
            if (m.channel == channel)
                for (std::size_t i = 0; i < m.texts.size(); ++i)
                    out.push_back(m.senders[i] + ":" + m.texts[i]);
        return out;
    }
    // The statuses a connection has been told for `user`, in order.
    std::vector<std::int32_t> statuses(ConnectionId id, const std::string& user)
    {
        std::vector<std::int32_t> out;
        for (const EvStatus& s : received<EvStatus>(id))
            if (s.user == user)
                out.push_back(s.status);
        return out;
    }
    std::optional<EvDisconnected> disconnected(ConnectionId id)
    {
        auto all = received<EvDisconnected>(id);
        if (all.empty())
            return std::nullopt;
        return all.back();
    }
    void clear() { sink.events.clear(); }

    relay::ManualClock clock;
    relay::ManualClock wall;
    backend::TicketSigner signer{keyOf(5)};
    MemoryBroker broker;
    RecordingSink sink;
    std::unique_ptr<ChatCore> core;
};

} // namespace mindi::chat::test
