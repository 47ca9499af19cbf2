/*
 * Turns client operations into channel, friend and status state, and broker messages into events
 * for the sink. A published message goes out to the broker and returns through onBrokerMessage(),
 * which finds the local connections to deliver it to. What a connection holds is mirrored in
 * mUsers, mChannels and mWatchers; an entry there lasts while a connection needs it, and the
 * broker subscription comes and goes with it. Both drop() and lost() end in remove(), which undoes
 * all of this, so references to a connection are dead after a drop.
 */
#include "ChatCore.h"

#include <algorithm>
#include <cassert>

namespace mindi::chat {

namespace {

// Joins several lambdas into one object whose overloads std::visit chooses between by the
// operation's type. An operation type that no lambda accepts stops the build.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Friends never see a user who chose to be invisible.
std::int32_t visibleStatus(std::int32_t status) { return status == INVISIBLE ? OFFLINE : status; }

// The highest status onSetStatus() accepts, itself included.
constexpr std::int32_t MAX_STATUS = 100;

} // namespace

// A token bucket: each accepted call costs one token, and time refills it up to `burst`. At 10 per
// second, an empty bucket holds 2.5 tokens after 250 ms, so two calls pass and a third is refused.
bool ChatCore::Bucket::take(std::int64_t nowMs, int perSecond, int burst)
{
    // A negative count marks a bucket not used yet; it starts full.
    if (tokens < 0) {
        tokens = burst;
        lastMs = nowMs;
    }
    // A clock that stands still or steps back adds nothing and leaves the refill time alone.
    if (nowMs > lastMs) {
        tokens = std::min<double>(burst, tokens + static_cast<double>(nowMs - lastMs) * perSecond / 1000.0);
        lastMs = nowMs;
    }
    // A refusal costs nothing, and the fraction already gathered stays for the next call.
    if (tokens < 1)
        return false;
    tokens -= 1;
    return true;
}

// Wraps a fixed signer as a source. It is held by reference, so the signer must outlive this
// object.
ChatCore::ChatCore(const Clock& clock, const Clock& wallClock, const backend::TicketSigner& tickets,
                   ChannelBroker& broker, ChatSink& sink, ChatLimits limits)
    : ChatCore(clock, wallClock, TicketSource([&tickets] { return &tickets; }), broker, sink, limits)
{}

// The source is asked at each authentication, so it may return null at first and a signer later.
ChatCore::ChatCore(const Clock& clock, const Clock& wallClock, TicketSource tickets, ChannelBroker& broker,
                   ChatSink& sink, ChatLimits limits)
    : mClock(clock), mWallClock(wallClock), mTickets(std::move(tickets)), mBroker(broker), mSink(sink),
      mLimits(limits)
{}

ChatCore::~ChatCore()
{
    // Leave the broker quietly: the sink may already be gone, so nobody is told.
    mBroker.detach(*this);
    // Detaching came first because the broker keeps a channel's history while a node is still
    // subscribed to it.
    for (const auto& [name, ch] : mChannels)
        mBroker.forget(name);
    for (const auto& [name, u] : mUsers)
        mBroker.setPresence(name, OFFLINE, "");
}

void ChatCore::open(ConnectionId connection)
{
    assert(!mConnections.contains(connection));
    Connection& c = mConnections[connection];
    // The silence timer starts at opening too, so a connection that never sends anything still
    // runs out of time.
    c.openedMs = c.heardMs = mClock.nowMs();
}

// Empty both for an unknown connection and for one not yet authenticated.
std::string ChatCore::userOf(ConnectionId connection) const
{
    auto it = mConnections.find(connection);
    return it == mConnections.end() ? std::string() : it->second.user;
}

// Resets the silence timer without spending an operation token.
void ChatCore::heard(ConnectionId connection)
{
    auto it = mConnections.find(connection);
    if (it != mConnections.end())
        it->second.heardMs = mClock.nowMs();
}

void ChatCore::handle(ConnectionId id, const Operation& op)
{
    auto it = mConnections.find(id);
    // An operation for a connection already removed is ignored.
    if (it == mConnections.end())
        return;
    // This reference dies as soon as drop() runs, so a handler must return after a drop without
    // touching it.
    Connection& c = it->second;
    ++mCounters.operationsIn;
    std::int64_t now = mClock.nowMs();
    c.heardMs = now;
    // Charged before anything else, so pings and operations refused below count as well.
    if (!c.operations.take(now, mLimits.operationsPerSecond, mLimits.operationBurst)) {
        ++mCounters.limitCloses;
        drop(id, DisconnectCause::DisconnectByOperationLimit,
             "more than " + std::to_string(mLimits.operationsPerSecond) + " operations a second");
        return;
    }
    // An empty user name is the mark of an unauthenticated connection; until it is set only
    // authenticating, pinging and disconnecting are allowed.
    bool authenticated = !c.user.empty();
    if (!authenticated && !std::holds_alternative<OpAuthenticate>(op) && !std::holds_alternative<OpPing>(op) &&
        !std::holds_alternative<OpDisconnect>(op)) {
        drop(id, DisconnectCause::OperationNotAllowedInCurrentState, "authenticate first");
        return;
    }
    std::visit(Overloaded{
                   [&](const OpAuthenticate& o) { onAuthenticate(id, c, o); },
                   [&](const OpSubscribe& o) { onSubscribe(id, c, o); },
                   [&](const OpUnsubscribe& o) { onUnsubscribe(id, c, o); },
                   [&](const OpPublish& o) { onPublish(id, c, o); },
                   [&](const OpPrivateMessage& o) { onPrivateMessage(id, c, o); },
                   [&](const OpAddFriends& o) { onAddFriends(id, c, o); },
                   [&](const OpRemoveFriends& o) { onRemoveFriends(id, c, o); },
                   [&](const OpSetStatus& o) { onSetStatus(id, c, o); },
                   [&](const OpPing& o) {
                       // Echoes the client's own time next to the server's wall clock; limits and
                       // timeouts use the other clock.
                       send(id, EvPong{o.clientTime, static_cast<std::uint64_t>(mWallClock.nowMs())});
                   },
                   [&](const OpDisconnect&) { drop(id, DisconnectCause::DisconnectByClientLogic, ""); },
               },
               op);
}

void ChatCore::onAuthenticate(ConnectionId id, Connection& c, const OpAuthenticate& op)
{
    // A second attempt is only refused; the connection stays open under its first user.
    if (!c.user.empty()) {
        fail(id, op, "already authenticated");
        return;
    }
    const backend::TicketSigner* signer = mTickets();
    if (!signer) {
        ++mCounters.authFailures;
        drop(id, DisconnectCause::DisconnectByServerLogic,
             "the chat cannot check session tickets yet (the account service's key is missing); try again later");
        return;
    }
    // Ticket expiry is in seconds, the clock in milliseconds.
    auto claims = signer->verify(op.ticket, mWallClock.nowMs() / 1000);
    // An empty id must not get through: it would leave the connection looking unauthenticated.
    if (!claims || claims->playFabId.empty() || !nameAllowed(claims->playFabId)) {
        ++mCounters.authFailures;
        // error() may be read only when verification failed, so `!claims` has to be tested first.
        bool expired = !claims && claims.error() == backend::TicketProblem::Expired;
        drop(id, DisconnectCause::InvalidAuthentication,
             expired ? "the session ticket has expired" : "the session ticket is not valid");
        return;
    }
    ++mCounters.authenticated;
    c.user = claims->playFabId;
    // A user can have several connections. Only the first creates the entry, and so only it
    // subscribes to private messages and announces the user online; later ones share the status
    // already set.
    auto [it, first] = mUsers.try_emplace(c.user);
    it->second.connections.push_back(id);
    send(id, EvAuthenticated{c.user});
    if (first) {
        mBroker.subscribe(Topic{TopicKind::User, c.user}, *this);
        publishStatus(c.user, ONLINE, "");
    }
}

bool ChatCore::nameAllowed(const std::string& name) const
{
    return !name.empty() && name.size() <= mLimits.maxNameBytes;
}

// On false the connection has been dropped, so the caller must stop at once. The length is counted
// in bytes, not characters.
bool ChatCore::textAllowed(ConnectionId id, const std::string& text)
{
    if (text.size() <= mLimits.maxTextBytes)
        return true;
    ++mCounters.limitCloses;
    drop(id, DisconnectCause::DisconnectByOperationLimit,
         "a message longer than " + std::to_string(mLimits.maxTextBytes) + " bytes");
    return false;
}

// The allowance belongs to the user: channel and private messages from all of the user's
// connections draw on it. On false the connection has been dropped.
bool ChatCore::takeMessage(ConnectionId id, User& user)
{
    if (user.messages.take(mClock.nowMs(), mLimits.messagesPerSecond, mLimits.messageBurst))
        return true;
    ++mCounters.limitCloses;
    drop(id, DisconnectCause::DisconnectByOperationLimit,
         "more than " + std::to_string(mLimits.messagesPerSecond) + " messages a second");
    return false;
}

void ChatCore::onSubscribe(ConnectionId id, Connection& c, const OpSubscribe& op)
{
    // All names are checked before anything changes, so one bad name leaves the whole request
    // without effect.
    for (const std::string& name : op.channels)
        if (!nameAllowed(name)) {
            fail(id, op, "a channel name is 1 to " + std::to_string(mLimits.maxNameBytes) + " bytes");
            return;
        }
    // Drops repeats and channels already joined: asking for "a", "a", "b" while in "b" leaves only
    // "a".
    std::set<std::string> fresh;
    for (const std::string& name : op.channels)
        if (!c.channels.contains(name))
            fresh.insert(name);
    User& user = mUsers.at(c.user);
    // The count spans all the user's connections, and the same channel on two of them counts
    // twice. With a limit of 10 and 9 held, two fresh channels make 11 and close the connection.
    if (user.subscriptions + fresh.size() > mLimits.subscriptionsPerUser) {
        ++mCounters.limitCloses;
        drop(id, DisconnectCause::DisconnectByOperationLimit,
             "more than " + std::to_string(mLimits.subscriptionsPerUser) + " channel subscriptions");
        return;
    }
    for (const std::string& name : fresh) {
        // `created` is true for the first local subscriber only, so this node subscribes to the
        // broker once per channel, however many connections join.
        auto [it, created] = mChannels.try_emplace(name);
        it->second.subscribers.push_back(id);
        c.channels.insert(name);
        ++user.subscriptions;
        if (created)
            mBroker.subscribe(Topic{TopicKind::Channel, name}, *this);
    }
    // Confirms the names as requested, including those already joined, and goes out before any
    // history.
    send(id, EvSubscribed{op.channels});
    if (op.historyLength == 0)
        return;
    // A negative length asks for all that is kept. If 50 lines are kept, -1 gives 50, 20 gives 20
    // and 80 gives 50.
    std::size_t wanted = op.historyLength < 0 ? mLimits.historyPerChannel
                                              : std::min<std::size_t>(static_cast<std::size_t>(op.historyLength),
                                                                      mLimits.historyPerChannel);
    // Only newly joined channels get history, so subscribing again does not repeat it. The reply
    // captures the id rather than `c`, which may be gone by then.
    for (const std::string& name : fresh)
        mBroker.history(*this, name, wanted, [this, id, name](std::vector<ChatLine> lines) {
            // The answer may come late: only to a connection still in the channel.
            auto it = mConnections.find(id);
            if (lines.empty() || it == mConnections.end() || !it->second.channels.contains(name))
                return;
            // Senders and texts run in parallel: entry i of one belongs to entry i of the other.
            EvMessages batch{name, {}, {}};
            for (ChatLine& line : lines) {
                batch.senders.push_back(std::move(line.sender));
                batch.texts.push_back(std::move(line.text));
            }
            send(id, batch);
        });
}

void ChatCore::onUnsubscribe(ConnectionId id, Connection& c, const OpUnsubscribe& op)
{
    EvUnsubscribed done;
    for (const std::string& name : op.channels) {
        // Channels not joined are left out of the answer, as is the second mention of a repeated
        // name. The answer is sent even when its list is empty.
        if (!c.channels.contains(name))
            continue;
        leaveChannel(id, name);
        done.channels.push_back(name);
    }
    send(id, done);
}

// Takes one connection out of a channel it is in, on both sides, and keeps the user's subscription
// count in step. The connection must be authenticated, since its user is looked up with at().
void ChatCore::leaveChannel(ConnectionId id, std::string name)
{
    // `name` is a copy: the caller's may be the set entry erased here.
    Connection& c = mConnections.at(id);
    c.channels.erase(name);
    --mUsers.at(c.user).subscriptions;
    auto it = mChannels.find(name);
    assert(it != mChannels.end());
    std::erase(it->second.subscribers, id);
    // The last local subscriber takes the channel entry along. Unsubscribing must come before
    // forget(), which keeps the history while a node is still subscribed.
    if (it->second.subscribers.empty()) {
        mChannels.erase(it);
        mBroker.unsubscribe(Topic{TopicKind::Channel, name}, *this);
        mBroker.forget(name);
    }
}

void ChatCore::onPublish(ConnectionId id, Connection& c, const OpPublish& op)
{
    // Only subscribers may publish, so the channel's entry exists here.
    if (!c.channels.contains(op.channel)) {
        fail(id, op, "not subscribed to that channel");
        return;
    }
    // The order matters: a failed text check destroys `c`, and the short circuit then keeps
    // `c.user` from being read. An overlong text also costs no message token.
    if (!textAllowed(id, op.text) || !takeMessage(id, mUsers.at(c.user)))
        return;
    ++mCounters.published;
    BrokerMessage m;
    m.topic = Topic{TopicKind::Channel, op.channel};
    m.line = ChatLine{c.user, op.text};
    // Stored before delivery, so history read while the message is being delivered already
    // includes it.
    mBroker.remember(op.channel, m.line, mLimits.historyPerChannel);
    mBroker.publish(m);
}

// Sends a text to all connections of another user. Nothing checks that the recipient is online:
// the sender gets its own copy either way, on the sending connection alone.
void ChatCore::onPrivateMessage(ConnectionId id, Connection& c, const OpPrivateMessage& op)
{
    if (!nameAllowed(op.to)) {
        fail(id, op, "a user id is 1 to " + std::to_string(mLimits.maxNameBytes) + " bytes");
        return;
    }
    if (!textAllowed(id, op.text) || !takeMessage(id, mUsers.at(c.user)))
        return;
    ++mCounters.privateMessages;
    std::string sender = c.user; // `c` may not outlive the delivery
    BrokerMessage m;
    m.topic = Topic{TopicKind::User, op.to};
    m.line = ChatLine{sender, op.text};
    // The broker may deliver before this returns, and when sender and recipient are the same user
    // that delivery already reaches this connection.
    mBroker.publish(m);
    // The sender sees its own message as sent, unless it was to itself and came back already.
    if (op.to != sender && mConnections.contains(id))
        send(id, EvPrivateMessage{sender, op.to, op.text});
}

void ChatCore::onAddFriends(ConnectionId id, Connection& c, const OpAddFriends& op)
{
    // As in onSubscribe(), one bad name refuses the whole request before anything changes.
    for (const std::string& u : op.users)
        if (!nameAllowed(u)) {
            fail(id, op, "a user id is 1 to " + std::to_string(mLimits.maxNameBytes) + " bytes");
            return;
        }
    std::set<std::string> fresh;
    for (const std::string& u : op.users)
        if (!c.friends.contains(u))
            fresh.insert(u);
    // This limit is per connection, unlike the channel limit, which is per user.
    if (c.friends.size() + fresh.size() > mLimits.friendsPerList) {
        ++mCounters.limitCloses;
        drop(id, DisconnectCause::DisconnectByOperationLimit,
             "more than " + std::to_string(mLimits.friendsPerList) + " friends in a list");
        return;
    }
    // The broker subscription is made before the current status is asked for below, so no change
    // can slip in between the two. It is needed only when this connection is the first here to
    // watch that user.
    for (const std::string& u : fresh) {
        c.friends.insert(u);
        auto& watchers = mWatchers[u];
        watchers.push_back(id);
        if (watchers.size() == 1)
            mBroker.subscribe(Topic{TopicKind::Status, u}, *this);
    }
    // Each new friend's status as it stands now; later changes follow as they happen.
    for (const std::string& u : fresh)
        mBroker.presence(*this, u, [this, id, u](std::int32_t status, std::string message) {
            // The answer may come late, after the connection has closed or has removed this
            // friend.
            auto it = mConnections.find(id);
            if (it != mConnections.end() && it->second.friends.contains(u))
                send(id, EvStatus{u, status, !message.empty(), std::move(message)});
        });
}

void ChatCore::onRemoveFriends(ConnectionId id, Connection& c, const OpRemoveFriends& op)
{
    // erase() returns 0 for a user not in the list, so strangers and repeated names are skipped.
    // No answer is sent.
    for (const std::string& u : op.users)
        if (c.friends.erase(u) > 0)
            unwatch(id, u);
}

// Removes the connection from the friend's watchers and ends the broker subscription with the last
// one. The connection's own friend list is left to the caller.
void ChatCore::unwatch(ConnectionId id, const std::string& friendId)
{
    auto it = mWatchers.find(friendId);
    if (it == mWatchers.end())
        return;
    std::erase(it->second, id);
    if (it->second.empty()) {
        mWatchers.erase(it);
        mBroker.unsubscribe(Topic{TopicKind::Status, friendId}, *this);
    }
}

void ChatCore::onSetStatus(ConnectionId id, Connection& c, const OpSetStatus& op)
{
    if (op.status < 0 || op.status > MAX_STATUS) {
        fail(id, op, "a status is 0 to " + std::to_string(MAX_STATUS));
        return;
    }
    // Without a message the earlier text stays; an empty message clears it.
    if (op.message && !textAllowed(id, *op.message))
        return;
    // Status belongs to the user, so it is shared by all the user's connections. The real value is
    // stored here; hiding it is left to publishStatus().
    User& user = mUsers.at(c.user);
    user.status = op.status;
    if (op.message)
        user.statusMessage = *op.message;
    publishStatus(c.user, user.status, user.statusMessage);
}

// Sends a status to the user's watchers by way of the broker, after replacing invisible with
// offline. Callers pass the true status.
void ChatCore::publishStatus(const std::string& user, std::int32_t status, const std::string& message)
{
    ++mCounters.statusChanges;
    std::int32_t shown = visibleStatus(status);
    // An invisible user's message is as hidden as its status.
    const std::string& shownMessage = shown == OFFLINE ? std::string() : message;
    // Stored before it is published, so a presence query made during delivery gets the new status.
    mBroker.setPresence(user, shown, shownMessage);
    BrokerMessage m;
    m.topic = Topic{TopicKind::Status, user};
    m.status = shown;
    m.statusMessage = shownMessage;
    m.gotMessage = !shownMessage.empty();
    mBroker.publish(m);
}

// Hands a broker message to the local connections concerned. A missing entry means nobody here
// needs it any more, and the message is dropped.
void ChatCore::onBrokerMessage(const BrokerMessage& m)
{
    switch (m.topic.kind) {
    // A live line travels as a batch of one, in the same event that carries history.
    case TopicKind::Channel: {
        auto it = mChannels.find(m.topic.name);
        if (it != mChannels.end())
            sendTo(it->second.subscribers, EvMessages{m.topic.name, {m.line.sender}, {m.line.text}});
        break;
    }
    // The topic names the recipient, and each of that user's connections gets the message.
    case TopicKind::User: {
        auto it = mUsers.find(m.topic.name);
        if (it != mUsers.end())
            sendTo(it->second.connections, EvPrivateMessage{m.line.sender, m.topic.name, m.line.text});
        break;
    }
    case TopicKind::Status: {
        auto it = mWatchers.find(m.topic.name);
        if (it != mWatchers.end())
            sendTo(it->second, EvStatus{m.topic.name, m.status, m.gotMessage, m.statusMessage});
        break;
    }
    }
}

// Refuses one operation and tells the client which kind it was; the connection stays open, unlike
// with drop().
void ChatCore::fail(ConnectionId id, const Operation& op, std::string message)
{
    send(id, EvOperationFailed{operationKind(op), std::move(message)});
}

void ChatCore::send(ConnectionId to, const Event& event) { sendTo(std::span<const ConnectionId>(&to, 1), event); }

// `to` may look straight into a live list, such as a channel's subscribers, so it must not be used
// after deliver() returns or while that list changes.
void ChatCore::sendTo(std::span<const ConnectionId> to, const Event& event)
{
    if (to.empty())
        return;
    // Counts receivers, not events: one message to five connections adds five.
    mCounters.deliveries += to.size();
    mSink.deliver(to, event);
}

// For a connection that is already gone: its state is cleared, but it gets no event and the sink
// is not asked to close it.
void ChatCore::lost(ConnectionId connection)
{
    if (mConnections.contains(connection))
        remove(connection);
}

// Ends a connection from this side. The farewell goes out while the connection still exists, and
// the state is cleared before the sink closes it, so a lost() call arising from that close finds
// nothing to do. A second drop has no effect.
void ChatCore::drop(ConnectionId connection, DisconnectCause cause, std::string_view reason)
{
    if (!mConnections.contains(connection))
        return;
    send(connection, EvDisconnected{cause, std::string(reason)});
    remove(connection);
    mSink.close(connection);
}

void ChatCore::remove(ConnectionId id)
{
    auto it = mConnections.find(id);
    if (it == mConnections.end())
        return;
    Connection& c = it->second;
    if (!c.user.empty()) {
        // leaveChannel() erases the entry it is given, so the loop takes the first one until none
        // is left instead of iterating.
        while (!c.channels.empty())
            leaveChannel(id, *c.channels.begin());
        // unwatch() does not touch this set, so it can be iterated here and cleared afterwards.
        for (const std::string& f : c.friends)
            unwatch(id, f);
        c.friends.clear();
        // Copied because erasing the connection below destroys `c`.
        std::string user = c.user;
        auto u = mUsers.find(user);
        std::erase(u->second.connections, id);
        mConnections.erase(it);
        // The user goes offline only with the last connection. By now the connection is out of
        // every list, so the status message cannot be delivered to it.
        if (u->second.connections.empty()) {
            mUsers.erase(u);
            mBroker.unsubscribe(Topic{TopicKind::User, user}, *this);
            publishStatus(user, OFFLINE, "");
        }
        return;
    }
    // An unauthenticated connection holds no channels, friends or user entry, so nothing else
    // needs undoing.
    mConnections.erase(it);
}

void ChatCore::tick()
{
    std::int64_t now = mClock.nowMs();
    std::vector<std::pair<ConnectionId, bool>> late; // true: never authenticated
    // Late connections are collected first, because drop() erases from the map being walked here.
    for (const auto& [id, c] : mConnections) {
        // The time to authenticate runs from opening, so pings do not extend it. Silence runs from
        // the last sign of life: with a limit of 30000 ms, one last heard at 1000 goes at the
        // first tick from 31000 on.
        if (c.user.empty() && now - c.openedMs >= mLimits.authenticateWithinMs)
            late.emplace_back(id, true);
        else if (now - c.heardMs >= mLimits.silentMs)
            late.emplace_back(id, false);
    }
    for (auto [id, unauthenticated] : late) {
        ++mCounters.timeouts;
        drop(id, DisconnectCause::ServerTimeout, unauthenticated ? "no authentication in time" : "silent too long");
    }
}

// Checks that the four maps agree and returns a description of the first mismatch, or an empty
// string when there is none. It changes nothing.
std::string ChatCore::checkInvariants() const
{
    for (const auto& [id, c] : mConnections) {
        if (c.user.empty()) {
            if (!c.channels.empty() || !c.friends.empty())
                return "an unauthenticated connection holds channels or friends";
            continue;
        }
        // Exactly one mention is required here and in the lists below: a second would deliver
        // events twice.
        auto u = mUsers.find(c.user);
        if (u == mUsers.end() || std::count(u->second.connections.begin(), u->second.connections.end(), id) != 1)
            return "connection " + std::to_string(id) + " missing from its user";
        for (const std::string& ch : c.channels) {
            auto it = mChannels.find(ch);
            if (it == mChannels.end() ||
                std::count(it->second.subscribers.begin(), it->second.subscribers.end(), id) != 1)
                return "connection " + std::to_string(id) + " missing from channel " + ch;
        }
        for (const std::string& f : c.friends) {
            auto it = mWatchers.find(f);
            if (it == mWatchers.end() || std::count(it->second.begin(), it->second.end(), id) != 1)
                return "connection " + std::to_string(id) + " missing from the watchers of " + f;
        }
        if (c.channels.size() > mLimits.subscriptionsPerUser || c.friends.size() > mLimits.friendsPerList)
            return "a connection over its limits";
    }
    // The other direction: entries must not be empty or name connections that do not point back.
    for (const auto& [name, u] : mUsers) {
        std::size_t subs = 0;
        if (u.connections.empty())
            return "user " + name + " without connections";
        for (ConnectionId id : u.connections) {
            auto it = mConnections.find(id);
            if (it == mConnections.end() || it->second.user != name)
                return "user " + name + " lists a connection of another";
            subs += it->second.channels.size();
        }
        // onSubscribe() and leaveChannel() keep this count by hand, so it is compared with the sum
        // over the user's connections.
        if (subs != u.subscriptions)
            return "user " + name + " counts its subscriptions wrong";
    }
    for (const auto& [name, ch] : mChannels) {
        if (ch.subscribers.empty())
            return "channel " + name + " kept without subscribers";
        for (ConnectionId id : ch.subscribers) {
            auto it = mConnections.find(id);
            if (it == mConnections.end() || !it->second.channels.contains(name))
                return "channel " + name + " lists a connection that left it";
        }
    }
    // An empty list left here would mean the broker subscription was not ended by unwatch().
    for (const auto& [name, w] : mWatchers) {
        if (w.empty())
            return "watchers of " + name + " kept empty";
        for (ConnectionId id : w) {
            auto it = mConnections.find(id);
            if (it == mConnections.end() || !it->second.friends.contains(name))
                return "watchers of " + name + " list a connection that does not";
        }
    }
    return {};
}

} // namespace mindi::chat
