// The chat core: channels with history, private messages, friend lists and online status,
// with no sockets. A transport hands it operations per connection and it answers with events
// through a ChatSink; time comes from injected clocks, so the service runs in-process on a
// manual clock in tests. Messages between users travel through a ChannelBroker, so several
// nodes can share channels later; one core is driven by one thread at a time.
//
// A connection must first prove its user with the account service's session ticket; the user
// id the ticket proves is the sender stamped on everything the connection sends. A user is
// online to its friends from its first authenticated connection until its last one ends.
#pragma once

#include "ChatBroker.h"
#include "ChatWire.h"
#include "RelayCore.h"
#include "Ticket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace mindi::chat {

using relay::Clock;
using ConnectionId = std::uint64_t;

// Where the core's events go. `deliver` hands one event to several connections at once so a
// transport can encode it once; `close` follows the Disconnected event of a connection the
// core has finished with. Neither may call back into the core.
class ChatSink {
public:
    virtual ~ChatSink() = default;
    virtual void deliver(std::span<const ConnectionId> to, const Event& event) = 0;
    virtual void close(ConnectionId connection) = 0;
};

struct ChatLimits {
    std::size_t maxTextBytes = 1024; // one message or status message
    std::size_t maxNameBytes = 128;  // a channel name or a user id
    int messageBurst = 10;           // messages (channel and private) a user may send at once
    int messagesPerSecond = 5;       // and the steady rate after that
    int operationBurst = 100;        // operations of any kind per connection
    int operationsPerSecond = 50;    // and the steady rate after that
    std::size_t subscriptionsPerUser = 32;
    std::size_t friendsPerList = 500;
    std::size_t historyPerChannel = 50;
    std::int64_t authenticateWithinMs = 10'000;
    std::int64_t silentMs = 60'000; // no operation or ping for this long ends a connection
};

struct ChatCounters {
    std::uint64_t operationsIn = 0;
    std::uint64_t published = 0;       // channel messages accepted
    std::uint64_t privateMessages = 0; // private messages accepted
    std::uint64_t deliveries = 0;      // events handed to connections (one per receiver)
    std::uint64_t statusChanges = 0;   // status publications (connects, drops, explicit changes)
    std::uint64_t authenticated = 0;
    std::uint64_t authFailures = 0;
    std::uint64_t limitCloses = 0;
    std::uint64_t timeouts = 0;
};

// The signer that checks session tickets, asked at each authentication; null while the service
// has no key yet (every authentication is then refused, and tried again by the client later).
using TicketSource = std::function<const backend::TicketSigner*()>;

class ChatCore final : private BrokerNode {
public:
    // `clock` paces rates and time-outs; `wallClock` (milliseconds since the epoch) judges the
    // tickets' expiry.
    ChatCore(const Clock& clock, const Clock& wallClock, const backend::TicketSigner& tickets, ChannelBroker& broker,
             ChatSink& sink, ChatLimits limits = {});
    ChatCore(const Clock& clock, const Clock& wallClock, TicketSource tickets, ChannelBroker& broker, ChatSink& sink,
             ChatLimits limits = {});
    ~ChatCore() override;
    ChatCore(const ChatCore&) = delete;
    ChatCore& operator=(const ChatCore&) = delete;

    // A transport connection opened; it must authenticate first.
    void open(ConnectionId connection);
    void handle(ConnectionId connection, const Operation& op);
    // The connection showed it is alive without an operation (a WebSocket ping).
    void heard(ConnectionId connection);
    // The transport lost the connection (no event goes back to it).
    void lost(ConnectionId connection);
    // Ends a connection from the service's side: Disconnected(cause, reason), then close.
    void drop(ConnectionId connection, DisconnectCause cause, std::string_view reason);
    // Authentication deadlines and silent connections; call every few hundred ms.
    void tick();

    std::size_t connectionCount() const { return mConnections.size(); }
    std::size_t userCount() const { return mUsers.size(); }
    std::size_t channelCount() const { return mChannels.size(); }
    const ChatCounters& counters() const { return mCounters; }
    const ChatLimits& limits() const { return mLimits; }
    // The user a connection has proved, empty before that.
    std::string userOf(ConnectionId connection) const;
    // Checks the core's own bookkeeping (for fuzzing); describes the first fault found.
    std::string checkInvariants() const;

private:
    struct Bucket {
        double tokens = -1; // below zero: not started
        std::int64_t lastMs = 0;
        bool take(std::int64_t nowMs, int perSecond, int burst);
    };
    struct Connection {
        std::string user; // empty until authenticated
        std::int64_t openedMs = 0;
        std::int64_t heardMs = 0;
        Bucket operations;
        std::set<std::string> channels;
        std::set<std::string> friends;
    };
    struct User {
        std::vector<ConnectionId> connections;
        std::int32_t status = ONLINE;
        std::string statusMessage;
        Bucket messages;
        std::size_t subscriptions = 0;
    };
    struct Channel {
        std::vector<ConnectionId> subscribers; // in subscription order
    };

    void onBrokerMessage(const BrokerMessage& message) override;

    void onAuthenticate(ConnectionId id, Connection& c, const OpAuthenticate& op);
    void onSubscribe(ConnectionId id, Connection& c, const OpSubscribe& op);
    void onUnsubscribe(ConnectionId id, Connection& c, const OpUnsubscribe& op);
    void onPublish(ConnectionId id, Connection& c, const OpPublish& op);
    void onPrivateMessage(ConnectionId id, Connection& c, const OpPrivateMessage& op);
    void onAddFriends(ConnectionId id, Connection& c, const OpAddFriends& op);
    void onRemoveFriends(ConnectionId id, Connection& c, const OpRemoveFriends& op);
    void onSetStatus(ConnectionId id, Connection& c, const OpSetStatus& op);

    // False (and the connection dropped or told) when a text, a name or the user's rate is over its limit.
    bool textAllowed(ConnectionId id, const std::string& text);
    bool nameAllowed(const std::string& name) const;
    bool takeMessage(ConnectionId id, User& user);
    void fail(ConnectionId id, const Operation& op, std::string message);
    void send(ConnectionId to, const Event& event);
    void sendTo(std::span<const ConnectionId> to, const Event& event);
    void leaveChannel(ConnectionId id, std::string channel);
    void unwatch(ConnectionId id, const std::string& friendId);
    void publishStatus(const std::string& user, std::int32_t status, const std::string& message);
    void remove(ConnectionId id);

    const Clock& mClock;
    const Clock& mWallClock;
    TicketSource mTickets;
    ChannelBroker& mBroker;
    ChatSink& mSink;
    ChatLimits mLimits;
    ChatCounters mCounters;
    std::unordered_map<ConnectionId, Connection> mConnections;
    std::unordered_map<std::string, User> mUsers;
    std::unordered_map<std::string, Channel> mChannels;
    std::unordered_map<std::string, std::vector<ConnectionId>> mWatchers; // a user -> connections listing it
};

} // namespace mindi::chat
