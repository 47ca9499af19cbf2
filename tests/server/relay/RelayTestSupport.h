// An in-process relay on a manual clock, with a sink that keeps every event per connection.
#pragma once

#include "RelayCore.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace mindi::relay::test {

// Stores a copy of each event, so a test can read it after the call to deliver has returned.
// Events and closes are kept apart, so their order relative to each other is not recorded.
class RecordingSink final : public EventSink {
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

class CoreFixture : public ::testing::Test {
protected:
    ManualClock clock;
    MemoryRoomDirectory directory;
    RecordingSink sink;
    // Declared last because it is built on the three members above: they must exist before it and,
    // as members are destroyed in reverse order, they outlive it.
    RelayCore core{clock, directory, sink};

    // Opens and connects a connection with the given application version.
    void connect(ConnectionId id, const std::string& version = "1", const std::string& nickname = "")
    {
        core.open(id);
        // With no nickname given, connection 7 connects as "p7".
        core.handle(id, OpConnect{version, nickname.empty() ? "p" + std::to_string(id) : nickname});
    }

    // Events of one kind a connection has received, in order; the record is kept.
    template <typename T>
    std::vector<T> received(ConnectionId id)
    {
        std::vector<T> out;
        // Indexing adds an empty list for a connection that has received nothing, so the result is
        // then an empty vector.
        for (const Event& e : sink.events[id])
            if (const T* t = std::get_if<T>(&e))
                out.push_back(*t);
        return out;
    }
    template <typename T>
    T last(ConnectionId id)
    {
        auto all = received<T>(id);
        EXPECT_FALSE(all.empty()) << "no such event for connection " << id;
        // A failed EXPECT does not stop the test, so the empty case needs its own result to keep
        // back() off an empty vector.
        return all.empty() ? T{} : all.back();
    }
    void clear() { sink.events.clear(); }

    OpCreateRoom roomOp(const std::string& name, Properties props = {}, std::uint8_t maxPlayers = 4)
    {
        OpCreateRoom op;
        op.name = name;
        op.maxPlayers = maxPlayers;
        op.lobbyName = "mp11";
        op.lobbyType = LobbyType::Sql;
        // The keys must be copied before props is moved from below.
        for (const auto& [k, v] : props)
            op.lobbyProperties.push_back(k);
        op.properties = std::move(props);
        return op;
    }
    OpJoinRandomRoom randomOp(Properties filter, const std::string& lobby = "mp11")
    {
        OpJoinRandomRoom op;
        op.filter = std::move(filter);
        op.expectedMaxPlayers = 4;
        op.lobbyName = lobby;
        op.lobbyType = LobbyType::Sql;
        return op;
    }
    void expectInvariants() { EXPECT_EQ(core.checkInvariants(), ""); }
};

} // namespace mindi::relay::test
