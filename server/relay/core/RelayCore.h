// The relay core: connections, lobbies, rooms, actors, properties, buffered table messages and
// the master client, with no sockets. A transport hands it operations per connection and it
// answers with events through an EventSink; time comes from an injected Clock, so the whole
// service runs in-process on a manual clock in tests. One core is driven by one thread at a
// time; rooms never share state with each other.
#pragma once

#include "RelayWire.h"
#include "RoomDirectory.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace mindi::relay {

using ConnectionId = std::uint64_t;

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
};

class SteadyClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

class ManualClock final : public Clock {
public:
    std::int64_t nowMs() const override { return mNow; }
    void advance(std::int64_t ms) { mNow += ms; }

private:
    std::int64_t mNow = 0;
};

// Where the core's events go. `deliver` hands one event to several connections at once so a
// transport can encode it once and share the bytes; `close` follows the Disconnected event of
// a connection the core has finished with.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void deliver(std::span<const ConnectionId> to, const Event& event) = 0;
    virtual void close(ConnectionId connection) = 0;
};

struct CoreLimits {
    int messageBurst = 200;      // operations a connection may send at once
    int messagesPerSecond = 100; // and the steady rate after that
    int bufferedPerActor = 4096; // buffered table messages one actor may leave in a room
    std::size_t bufferedBytesPerRoom = 2 * 1024 * 1024;
    int roomCreatesPerMinute = 30;
    std::size_t propertyBytes = 8 * 1024; // keys and values of one actor's or one room's properties
    std::int32_t defaultSilentMs = 10'000;
    std::int32_t minSilentMs = 1'000;
    std::int32_t maxSilentMs = 600'000;
};

struct CoreCounters {
    std::uint64_t operationsIn = 0;
    std::uint64_t messagesIn = 0; // table messages raised
    std::uint64_t eventsOut = 0;  // events handed to connections (one per receiver)
    std::uint64_t timeouts = 0;
    std::uint64_t limitCloses = 0;
    std::uint64_t roomJoins = 0;
    std::uint64_t redirects = 0; // joins sent on to the node that holds the room
};

class RelayCore {
    struct Connection;

public:
    // A connection in no room, taken out of one core to go on in another: a node spreads its
    // rooms over several cores, one thread each, and a connection moves to the core of the
    // room it joins.
    class Handoff {
    public:
        Handoff();
        ~Handoff();
        Handoff(Handoff&&) noexcept;
        Handoff& operator=(Handoff&&) noexcept;
        explicit operator bool() const { return mConnection != nullptr; }

    private:
        friend class RelayCore;
        std::unique_ptr<Connection> mConnection;
    };

    // `node` is the address this node advertises to clients (ws://host:port/); with one, a join
    // whose room the directory lists under another node is answered with EvRedirect there.
    RelayCore(const Clock& clock, RoomDirectory& directory, EventSink& sink, CoreLimits limits = {},
              std::string node = {});
    // Sets the advertised address before the first operation (a node learns its port late).
    void setNode(std::string node) { mNode = std::move(node); }
    ~RelayCore();
    RelayCore(const RelayCore&) = delete;
    RelayCore& operator=(const RelayCore&) = delete;

    // A transport connection opened; it must send Connect first.
    void open(ConnectionId connection);
    void handle(ConnectionId connection, const Operation& op);
    // The connection showed it is alive without an operation (a WebSocket ping).
    void heard(ConnectionId connection);
    // The transport lost the connection (no event goes back to it).
    void lost(ConnectionId connection);
    // Ends a connection from the relay's side: Disconnected(cause, reason), then close.
    void drop(ConnectionId connection, DisconnectCause cause, std::string_view reason);
    // Takes a connection out of this core with all it carries; empty when the connection is
    // unknown here or in a room (a room never moves).
    Handoff release(ConnectionId connection);
    // Takes in a connection released by another core of the same node.
    void adopt(Handoff handoff);
    // The application version a connection said it speaks; empty before Connect.
    std::string appVersionOf(ConnectionId connection) const;
    std::vector<ConnectionId> connectionIds() const;

    // Keep-alive time-outs and expiry of inactive actors; call often (every few hundred ms).
    void tick();

    std::size_t connectionCount() const { return mConnections.size(); }
    std::size_t roomCount() const { return mRooms.size(); }
    const CoreCounters& counters() const { return mCounters; }
    const CoreLimits& limits() const { return mLimits; }

    // What a room looks like now, for tests and checks; empty name when there is no such room.
    struct RoomView {
        std::string name;
        std::int32_t master = 0;
        std::vector<ActorInfo> actors;
        std::size_t buffered = 0;
        bool open = false;
        bool visible = false;
    };
    RoomView room(const std::string& appVersion, const std::string& name) const;
    // Checks the core's own invariants (for fuzzing); returns a description of the first broken one.
    std::string checkInvariants() const;

private:
    struct Room;
    struct Actor;

    Connection* find(ConnectionId id);
    void fail(Connection& c, const Operation& op, ErrorCode code, std::string message);
    void send(ConnectionId to, const Event& ev);
    void sendTo(const Room& room, const Event& ev, ConnectionId except = 0);

    void onConnect(Connection& c, const OpConnect& op, const Operation& raw);
    void onJoinLobby(Connection& c, const OpJoinLobby& op);
    void onCreateRoom(Connection& c, const OpCreateRoom& op, const Operation& raw);
    void onJoinRoom(Connection& c, const OpJoinRoom& op, const Operation& raw);
    void onJoinRandomRoom(Connection& c, const OpJoinRandomRoom& op, const Operation& raw);
    void onLeaveRoom(Connection& c, const OpLeaveRoom& op, const Operation& raw);
    void onSetPlayerProperties(Connection& c, const OpSetPlayerProperties& op, const Operation& raw);
    void onSetRoomProperties(Connection& c, const OpSetRoomProperties& op, const Operation& raw);
    void onRaiseMessage(Connection& c, const OpRaiseMessage& op, const Operation& raw);
    void onSetMasterClient(Connection& c, const OpSetMasterClient& op, const Operation& raw);
    void onSetKeepAlive(Connection& c, const OpSetKeepAlive& op, const Operation& raw);

    bool takeToken(Connection& c);
    void enterRoom(Connection& c, Room& room, const Properties& playerProperties, bool created);
    // Takes the connection's actor out of its room, inactive or gone; may dispose of the room.
    void leaveRoom(Connection& c, bool becomeInactive);
    void removeActor(Room& room, std::size_t index);
    void chooseMaster(Room& room);
    void publish(const Room& room);
    // Sends the joiner to the node holding the room; false when no other node lists it.
    bool redirect(Connection& c, const std::optional<RoomPlace>& place);
    void disposeIfEmpty(Room& room);
    void closeConnection(ConnectionId id);

    const Clock& mClock;
    RoomDirectory& mDirectory;
    EventSink& mSink;
    CoreLimits mLimits;
    std::string mNode;
    CoreCounters mCounters;
    std::unordered_map<ConnectionId, std::unique_ptr<Connection>> mConnections;
    std::unordered_map<std::string, std::unique_ptr<Room>> mRooms; // by version and name
    std::vector<ConnectionId> mScratch;                            // receivers of one event
    std::uint64_t mRoomSerial = 0;
};

} // namespace mindi::relay
