/*
 * Keeps relay rooms in memory and turns each operation into state changes and events for the sink.
 * handle is the main way in: it charges the rate limit, refuses most operations before Connect,
 * then picks the handler by operation type. A connection and its seat point at each other, and
 * enterRoom and leaveRoom keep both sides in step. Changes to seats or to room state end in
 * publish, so the shared directory can match and count rooms. A connection starts with open or
 * adopt; drop and lost destroy it, and a room goes with its last active actor.
 */
#include "RelayCore.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <optional>

namespace mindi::relay {

namespace {

constexpr std::size_t MAX_NAME_BYTES = 128;
// A room of no stated size still holds no more than this, so every joined list stays small.
constexpr std::size_t MAX_ACTORS = 255;

// Estimates a value's size for the property limit, not its exact wire size. A list of strings adds
// one byte per entry, so {"ab", "c"} counts 3 + 2 = 5. Types without a branch of their own, null
// included, count a flat 4.
std::size_t valueBytes(const Value& v)
{
    return std::visit(
        [](const auto& x) -> std::size_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return x.size();
            } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                return x.size() * 4;
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                std::size_t n = 0;
                for (const auto& s : x)
                    n += s.size() + 1;
                return n;
            } else {
                return 4;
            }
        },
        v);
}

std::size_t propertyBytes(const Properties& p)
{
    std::size_t n = 0;
    for (const auto& [k, v] : p)
        n += k.size() + valueBytes(v);
    return n;
}

// Applies an update (null removes a key); returns false and leaves `target` alone when the
// result would pass `limit`.
bool merge(Properties& target, const Properties& update, std::size_t limit)
{
    // Working on a copy makes the update all or nothing, and the limit is judged on the end
    // result: an update that removes a large key and adds another passes if the final set fits. A
    // total equal to the limit is accepted.
    Properties merged = target;
    for (const auto& [k, v] : update) {
        if (std::holds_alternative<std::monostate>(v))
            merged.erase(k);
        else
            merged.insert_or_assign(k, v);
    }
    if (propertyBytes(merged) > limit)
        return false;
    target = std::move(merged);
    return true;
}

} // namespace

std::int64_t SteadyClock::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One seat in a room. An inactive seat keeps its number, nickname and properties, and still counts
// towards the room's size until tick expires it.
struct RelayCore::Actor {
    std::int32_t number = 0;
    ConnectionId connection = 0; // 0 while inactive
    bool active = true;
    std::string nickname;
    Properties properties;
    // Read only while the seat is inactive; leaveRoom sets it and tick measures playerTtlMs from
    // it.
    std::int64_t inactiveSinceMs = 0;
    // Messages this actor has added to Room::buffer, checked against bufferedPerActor.
    int buffered = 0;
};

// Held by unique_ptr in mRooms, so its address stays put when the map rehashes; Connection::room
// relies on that.
struct RelayCore::Room {
    std::string key;
    std::string appVersion;
    std::string name;
    LobbyKey lobby;
    std::uint8_t maxPlayers = 0;
    bool open = true;
    bool visible = true;
    Properties properties;
    // Names of the properties that publish copies into the directory listing; the others stay
    // inside the room.
    std::vector<std::string> lobbyProperties;
    // Zero frees a seat as soon as its actor leaves, a positive value keeps it inactive for that
    // long, and a negative one keeps it until the room is disposed, because tick skips such rooms.
    std::int32_t playerTtlMs = 0;
    std::vector<Actor> actors; // ascending numbers
    // Counts up and is not reset, so a number isn't reused within a room and push_back keeps
    // `actors` sorted.
    std::int32_t nextActor = 1;
    std::int32_t master = 0;
    struct Buffered {
        std::int32_t sender;
        MessageTarget target;
        std::string payload;
    };
    // Replayed in order to every newcomer. Entries outlive their sender and stay until the room is
    // disposed, so bufferedBytes only grows.
    std::vector<Buffered> buffer;
    std::size_t bufferedBytes = 0;

    // Binary search, which is correct only while `actors` stays in ascending order. The pointer
    // goes stale once a seat is added or removed; null means no such number, as with 0.
    Actor* actor(std::int32_t number)
    {
        auto it = std::lower_bound(actors.begin(), actors.end(), number,
                                   [](const Actor& a, std::int32_t n) { return a.number < n; });
        return it != actors.end() && it->number == number ? &*it : nullptr;
    }
    bool hasActive() const
    {
        return std::any_of(actors.begin(), actors.end(), [](const Actor& a) { return a.active; });
    }
};

struct RelayCore::Connection {
    ConnectionId id = 0;
    bool connected = false;
    std::string appVersion;
    std::string nickname;
    std::optional<LobbyKey> lobby;
    Properties pendingProperties; // set outside a room, carried into the next room
    // Not owned. It is null and `actor` is 0 outside a room; inside one, that actor must be active
    // and carry this connection's id.
    Room* room = nullptr;
    std::int32_t actor = 0;
    std::int64_t lastHeardMs = 0;
    std::int32_t silentMs = 0;
    // Fractional, so short gaps add up: at 100 messages per second, 5 ms earns half a token.
    double tokens = 0;
    std::int64_t tokensAtMs = 0;
    std::vector<std::int64_t> creates; // times of recent room creations
};

// Defined here rather than in the header because destroying the unique_ptr needs the complete
// Connection type.
RelayCore::Handoff::Handoff() = default;
RelayCore::Handoff::~Handoff() = default;
RelayCore::Handoff::Handoff(Handoff&&) noexcept = default;
RelayCore::Handoff& RelayCore::Handoff::operator=(Handoff&&) noexcept = default;

RelayCore::Handoff RelayCore::release(ConnectionId connection)
{
    Handoff out;
    auto it = mConnections.find(connection);
    // A connection in a room holds a raw pointer to a Room this core owns, so it has to stay.
    // Otherwise everything moves along: rate tokens, recent creates and pending properties.
    if (it == mConnections.end() || it->second->room)
        return out;
    out.mConnection = std::move(it->second);
    mConnections.erase(it);
    return out;
}

void RelayCore::adopt(Handoff handoff)
{
    // The handoff must be non-empty and its id new to this core. The times it carries are compared
    // with this core's clock from now on, so both cores need clocks with the same origin.
    assert(handoff && !handoff.mConnection->room);
    ConnectionId id = handoff.mConnection->id;
    assert(!mConnections.contains(id));
    mConnections.emplace(id, std::move(handoff.mConnection));
}

std::string RelayCore::appVersionOf(ConnectionId connection) const
{
    auto it = mConnections.find(connection);
    return it == mConnections.end() || !it->second->connected ? std::string() : it->second->appVersion;
}

std::vector<ConnectionId> RelayCore::connectionIds() const
{
    std::vector<ConnectionId> ids;
    ids.reserve(mConnections.size());
    for (const auto& [id, c] : mConnections)
        ids.push_back(id);
    // The map's order is unspecified; sorting gives callers a repeatable one.
    std::sort(ids.begin(), ids.end());
    return ids;
}

RelayCore::RelayCore(const Clock& clock, RoomDirectory& directory, EventSink& sink, CoreLimits limits, std::string node)
    : mClock(clock), mDirectory(directory), mSink(sink), mLimits(limits), mNode(std::move(node))
{}

// Takes this core's rooms out of the directory, which must therefore outlive the core. Connections
// get no event and no close.
RelayCore::~RelayCore()
{
    for (auto& [key, room] : mRooms)
        mDirectory.remove(room->appVersion, room->name);
}

RelayCore::Connection* RelayCore::find(ConnectionId id)
{
    auto it = mConnections.find(id);
    return it == mConnections.end() ? nullptr : it->second.get();
}

void RelayCore::send(ConnectionId to, const Event& ev)
{
    ++mCounters.eventsOut;
    // The span points at this call's own parameter, so a sink that needs the ids later has to copy
    // them.
    mSink.deliver(std::span<const ConnectionId>(&to, 1), ev);
}

// Sends one event to the active seats, counting one eventsOut per receiver. The default `except`
// of 0 leaves nobody out, since open requires ids other than 0.
void RelayCore::sendTo(const Room& room, const Event& ev, ConnectionId except)
{
    mScratch.clear();
    for (const Actor& a : room.actors)
        if (a.active && a.connection != except)
            mScratch.push_back(a.connection);
    if (mScratch.empty())
        return;
    mCounters.eventsOut += mScratch.size();
    // The sink may call back into nothing of ours, but keep the list safe from reuse anyway.
    std::vector<ConnectionId> to;
    to.swap(mScratch);
    mSink.deliver(to, ev);
    // Hands the buffer back, so its capacity serves the next event without a new allocation.
    to.swap(mScratch);
}

// Reports a refused operation to its sender and leaves the connection open; breaking a rate or
// buffer limit goes through drop instead.
void RelayCore::fail(Connection& c, const Operation& op, ErrorCode code, std::string message)
{
    send(c.id, EvOperationFailed{operationKind(op), code, std::move(message)});
}

void RelayCore::open(ConnectionId connection)
{
    // Id 0 is reserved: it marks an inactive seat and means "no exception" in sendTo.
    assert(connection != 0 && !mConnections.contains(connection));
    auto c = std::make_unique<Connection>();
    c->id = connection;
    c->lastHeardMs = mClock.nowMs();
    c->silentMs = mLimits.defaultSilentMs;
    // Starts with a full bucket, so a new client can send its whole burst at once.
    c->tokens = mLimits.messageBurst;
    c->tokensAtMs = c->lastHeardMs;
    mConnections.emplace(connection, std::move(c));
}

// Token bucket, refilled from the time since the last call. With the defaults of 200 and 100 per
// second, an empty bucket holds 5 tokens after 50 ms and is full again after 2 seconds. The inner
// max keeps a clock that steps back from taking tokens away.
bool RelayCore::takeToken(Connection& c)
{
    std::int64_t now = mClock.nowMs();
    double refill = static_cast<double>(now - c.tokensAtMs) * mLimits.messagesPerSecond / 1000.0;
    c.tokens = std::min<double>(mLimits.messageBurst, c.tokens + std::max(0.0, refill));
    c.tokensAtMs = now;
    if (c.tokens < 1.0)
        return false;
    c.tokens -= 1.0;
    return true;
}

void RelayCore::handle(ConnectionId connection, const Operation& op)
{
    Connection* c = find(connection);
    if (!c)
        return;
    ++mCounters.operationsIn;
    c->lastHeardMs = mClock.nowMs();
    // Charged before any other check, so pings and operations refused later cost a token too.
    if (!takeToken(*c)) {
        // drop destroys the Connection, so `c` must not be touched afterwards. The same holds
        // wherever a handler calls drop.
        drop(connection, DisconnectCause::DisconnectByOperationLimit, "message rate over the limit");
        return;
    }
    // These three are allowed before Connect; the rest is answered with a failure, and the
    // connection stays open.
    bool early = std::holds_alternative<OpConnect>(op) || std::holds_alternative<OpPing>(op) ||
                 std::holds_alternative<OpDisconnect>(op);
    if (!c->connected && !early) {
        fail(*c, op, ErrorCode::OperationNotAllowed, "Connect first");
        return;
    }
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, OpConnect>)
                onConnect(*c, o, op);
            else if constexpr (std::is_same_v<T, OpJoinLobby>)
                onJoinLobby(*c, o);
            else if constexpr (std::is_same_v<T, OpCreateRoom>)
                onCreateRoom(*c, o, op);
            else if constexpr (std::is_same_v<T, OpJoinRoom>)
                onJoinRoom(*c, o, op);
            else if constexpr (std::is_same_v<T, OpJoinRandomRoom>)
                onJoinRandomRoom(*c, o, op);
            else if constexpr (std::is_same_v<T, OpLeaveRoom>)
                onLeaveRoom(*c, o, op);
            else if constexpr (std::is_same_v<T, OpSetPlayerProperties>)
                onSetPlayerProperties(*c, o, op);
            else if constexpr (std::is_same_v<T, OpSetRoomProperties>)
                onSetRoomProperties(*c, o, op);
            else if constexpr (std::is_same_v<T, OpRaiseMessage>)
                onRaiseMessage(*c, o, op);
            else if constexpr (std::is_same_v<T, OpSetMasterClient>)
                onSetMasterClient(*c, o, op);
            else if constexpr (std::is_same_v<T, OpSetKeepAlive>)
                onSetKeepAlive(*c, o, op);
            else if constexpr (std::is_same_v<T, OpPing>)
                send(c->id, EvPong{o.clientTime, static_cast<std::uint64_t>(mClock.nowMs())});
            else if constexpr (std::is_same_v<T, OpDisconnect>)
                drop(c->id, DisconnectCause::DisconnectByClientLogic, "disconnected by the client");
        },
        op);
}

void RelayCore::onConnect(Connection& c, const OpConnect& op, const Operation& raw)
{
    if (c.connected) {
        fail(c, raw, ErrorCode::OperationNotAllowed, "Already connected");
        return;
    }
    // Both names are checked before anything is stored, so a refused Connect changes nothing and
    // can be tried again.
    if (op.appVersion.size() > MAX_NAME_BYTES || op.nickname.size() > MAX_NAME_BYTES) {
        fail(c, raw, ErrorCode::InvalidOperation, "Name too long");
        return;
    }
    c.connected = true;
    c.appVersion = op.appVersion;
    c.nickname = op.nickname;
    send(c.id, EvConnected{c.id});
}

void RelayCore::onJoinLobby(Connection& c, const OpJoinLobby& op)
{
    if (op.name.size() > MAX_NAME_BYTES) {
        // This handler isn't given the original Operation, so it wraps its own argument for fail
        // to read the kind from.
        fail(c, Operation{op}, ErrorCode::InvalidOperation, "Name too long");
        return;
    }
    c.lobby = LobbyKey{op.name, op.type};
    send(c.id, EvLobbyJoined{op.name, op.type, mDirectory.roomsInUse(c.appVersion)});
}

void RelayCore::onCreateRoom(Connection& c, const OpCreateRoom& op, const Operation& raw)
{
    if (c.room) {
        fail(c, raw, ErrorCode::OperationNotAllowed, "Already in a room");
        return;
    }
    if (op.name.size() > MAX_NAME_BYTES || op.lobbyName.size() > MAX_NAME_BYTES) {
        fail(c, raw, ErrorCode::InvalidOperation, "Name too long");
        return;
    }
    if (propertyBytes(op.properties) > mLimits.propertyBytes) {
        fail(c, raw, ErrorCode::InvalidOperation, "Room properties too large");
        return;
    }
    std::int64_t now = mClock.nowMs();
    // Sliding window: a creation counts until it is 60 seconds old. With the default of 30,
    // another attempt while 30 are still in the window ends the connection.
    std::erase_if(c.creates, [now](std::int64_t t) { return now - t >= 60'000; });
    if (static_cast<int>(c.creates.size()) >= mLimits.roomCreatesPerMinute) {
        drop(c.id, DisconnectCause::DisconnectByOperationLimit, "too many rooms created");
        return;
    }
    // An unnamed room gets a name such as "room-7-42" for serial 7 and connection 42. The serial
    // separates names within this core; the connection id separates cores that reach the same
    // serial.
    std::string name = op.name.empty() ? "room-" + std::to_string(++mRoomSerial) + "-" + std::to_string(c.id) : op.name;
    // Claims the name before the room is built. From here the room must reach mRooms, because
    // disposal and the destructor are what give the name back.
    if (!mDirectory.reserve(c.appVersion, name)) {
        fail(c, raw, ErrorCode::GameIdAlreadyExists, "A game with the specified id already exists.");
        return;
    }
    // Recorded after the name is won, so attempts that fail on a taken name don't use up the
    // allowance.
    c.creates.push_back(now);
    auto room = std::make_unique<Room>();
    room->key = roomKey(c.appVersion, name);
    room->appVersion = c.appVersion;
    room->name = name;
    room->lobby = LobbyKey{op.lobbyName, op.lobbyType};
    room->maxPlayers = op.maxPlayers;
    room->open = op.open;
    room->visible = op.visible;
    for (const auto& [k, v] : op.properties)
        if (!std::holds_alternative<std::monostate>(v))
            room->properties.emplace(k, v);
    room->lobbyProperties = op.lobbyProperties;
    room->playerTtlMs = op.playerTtlMs;
    // Taken before `room` is moved into the map; the Room itself stays where it is on the heap.
    Room& r = *room;
    mRooms.emplace(r.key, std::move(room));
    enterRoom(c, r, op.playerProperties, true);
}

void RelayCore::onJoinRoom(Connection& c, const OpJoinRoom& op, const Operation& raw)
{
    if (c.room) {
        fail(c, raw, ErrorCode::OperationNotAllowed, "Already in a room");
        return;
    }
    auto it = mRooms.find(roomKey(c.appVersion, op.name));
    if (it == mRooms.end()) {
        std::optional<RoomPlace> place;
        // Asks the directory for another node only when this node has an address of its own and
        // the name is of legal length; otherwise `place` stays empty and the join fails.
        if (!mNode.empty() && op.name.size() <= MAX_NAME_BYTES)
            if (auto node = mDirectory.nodeOf(c.appVersion, op.name))
                place = RoomPlace{op.name, *node};
        if (!redirect(c, place))
            fail(c, raw, ErrorCode::GameDoesNotExist, "Game does not exist");
        return;
    }
    Room& room = *it->second;
    // `visible` isn't checked, so a hidden room can still be joined by name.
    if (!room.open) {
        fail(c, raw, ErrorCode::GameClosed, "Game closed");
        return;
    }
    // Inactive seats count as taken: with maxPlayers 4, three active and one inactive actor make
    // the room full. A maxPlayers of 0 falls back to MAX_ACTORS.
    if (room.actors.size() >= (room.maxPlayers != 0 ? room.maxPlayers : MAX_ACTORS)) {
        fail(c, raw, ErrorCode::GameFull, "Game full");
        return;
    }
    enterRoom(c, room, op.playerProperties, false);
}

void RelayCore::onJoinRandomRoom(Connection& c, const OpJoinRandomRoom& op, const Operation& raw)
{
    if (c.room) {
        fail(c, raw, ErrorCode::OperationNotAllowed, "Already in a room");
        return;
    }
    std::optional<std::string> name = mDirectory.findRandom(c.appVersion, LobbyKey{op.lobbyName, op.lobbyType},
                                                            op.filter, op.expectedMaxPlayers);
    // The directory may name a room that isn't in this core's map; that is handled like no match.
    auto it = name ? mRooms.find(roomKey(c.appVersion, *name)) : mRooms.end();
    if (it == mRooms.end()) {
        // This node's own rooms come first; then the oldest match on another node.
        std::optional<RoomPlace> place;
        if (!mNode.empty())
            place = mDirectory.findRandomElsewhere(c.appVersion, LobbyKey{op.lobbyName, op.lobbyType}, op.filter,
                                                   op.expectedMaxPlayers, mNode);
        if (!redirect(c, place))
            fail(c, raw, ErrorCode::NoRandomMatchFound, "No match found");
        return;
    }
    // Unlike onJoinRoom, nothing is checked again here: the choice rests on the listing, which is
    // why changes to seats, `open` or `visible` have to be published.
    enterRoom(c, *it->second, op.playerProperties, false);
}

// Returns false for an empty place, a listing without a node, or this node itself, which would
// send the client round in a circle. The caller then sends the failure. After a redirect the
// connection stays open here.
bool RelayCore::redirect(Connection& c, const std::optional<RoomPlace>& place)
{
    if (!place || place->node.empty() || place->node == mNode)
        return false;
    ++mCounters.redirects;
    send(c.id, EvRedirect{place->node, place->name});
    return true;
}

void RelayCore::enterRoom(Connection& c, Room& room, const Properties& playerProperties, bool created)
{
    Actor actor;
    // Each entry takes a new seat, even if the same player left an inactive one behind.
    actor.number = room.nextActor++;
    actor.connection = c.id;
    actor.nickname = c.nickname;
    actor.properties = c.pendingProperties;
    // Properties that would pass the limit don't stop the join; the actor enters with the pending
    // ones alone.
    if (!merge(actor.properties, playerProperties, mLimits.propertyBytes))
        actor.properties = c.pendingProperties;
    room.actors.push_back(std::move(actor));
    const Actor& joined = room.actors.back();
    c.room = &room;
    c.actor = joined.number;
    // Set before EvJoined is built, so the creator sees itself as master. Later joiners leave the
    // master as it is.
    if (created)
        room.master = joined.number;
    ++mCounters.roomJoins;

    EvJoined ev;
    ev.roomName = room.name;
    ev.created = created;
    ev.actorNumber = joined.number;
    ev.master = room.master;
    ev.maxPlayers = room.maxPlayers;
    ev.open = room.open;
    ev.visible = room.visible;
    ev.roomProperties = room.properties;
    ev.actors.reserve(room.actors.size());
    for (const Actor& a : room.actors)
        ev.actors.push_back(ActorInfo{a.number, a.active, a.nickname, a.properties});
    // The newcomer gets the room's state first and the buffered messages after it, so it knows the
    // actors before their messages arrive. A message from an actor whose seat is gone still
    // carries that actor's number.
    send(c.id, ev);
    sendTo(room, EvActorJoined{ActorInfo{joined.number, true, joined.nickname, joined.properties}}, c.id);
    for (const Room::Buffered& b : room.buffer)
        send(c.id, EvMessage{b.sender, b.target, b.payload});
    publish(room);
}

void RelayCore::onLeaveRoom(Connection& c, const OpLeaveRoom& op, const Operation& raw)
{
    if (!c.room) {
        fail(c, raw, ErrorCode::OperationNotAllowed, "Not in a room");
        return;
    }
    leaveRoom(c, op.becomeInactive);
    send(c.id, EvLeftRoom{});
}

// Shared by a plain leave, a lost transport and drop; outside a room it does nothing. `room` may
// be destroyed by the last call, so nothing may use it after that.
void RelayCore::leaveRoom(Connection& c, bool becomeInactive)
{
    Room* room = c.room;
    if (!room)
        return;
    std::int32_t number = c.actor;
    c.room = nullptr;
    c.actor = 0;
    Actor* actor = room->actor(number);
    assert(actor);
    // With a playerTtlMs of 0 the seat goes at once, even when the client asked to become
    // inactive, and EvActorLeft then reports false.
    bool inactive = becomeInactive && room->playerTtlMs != 0;
    if (inactive) {
        actor->active = false;
        actor->connection = 0;
        actor->inactiveSinceMs = mClock.nowMs();
    } else {
        removeActor(*room, static_cast<std::size_t>(actor - room->actors.data()));
    }
    // Sent once the seat is inactive or gone, so the leaver isn't among the receivers, and before
    // any EvMasterSwitched, so the others learn of the departure first.
    sendTo(*room, EvActorLeft{number, inactive});
    if (room->master == number)
        chooseMaster(*room);
    publish(*room);
    disposeIfEmpty(*room);
}

void RelayCore::removeActor(Room& room, std::size_t index)
{
    room.actors.erase(room.actors.begin() + static_cast<std::ptrdiff_t>(index));
}

// Picks the active actor with the lowest number, the one who joined earliest. With actors 1
// (inactive), 3 and 5, it is 3. With nobody active the master becomes 0 and no event goes out, as
// leaveRoom disposes of the room next.
void RelayCore::chooseMaster(Room& room)
{
    std::int32_t next = 0;
    for (const Actor& a : room.actors) {
        if (a.active) {
            next = a.number;
            break;
        }
    }
    if (next == room.master)
        return;
    room.master = next;
    if (next != 0)
        sendTo(room, EvMasterSwitched{next});
}

// Rebuilds the whole listing from the room, so callers needn't say what changed. Lobby properties
// the room doesn't have are left out of the filter.
void RelayCore::publish(const Room& room)
{
    RoomListing listing;
    listing.appVersion = room.appVersion;
    listing.name = room.name;
    listing.lobby = room.lobby;
    for (const std::string& key : room.lobbyProperties) {
        auto it = room.properties.find(key);
        if (it != room.properties.end())
            listing.filter.emplace(key, it->second);
    }
    listing.maxPlayers = room.maxPlayers;
    // Counts inactive seats too, in line with the size check in onJoinRoom.
    listing.players = static_cast<int>(room.actors.size());
    listing.open = room.open;
    listing.visible = room.visible;
    listing.node = mNode;
    mDirectory.publish(listing);
}

// Destroys `room` when no active actor is left; the caller must already have cleared its
// connection's pointer to it.
void RelayCore::disposeIfEmpty(Room& room)
{
    if (room.hasActive())
        return;
    // The last person has gone: inactive seats and the message buffer go with the room.
    mDirectory.remove(room.appVersion, room.name);
    mRooms.erase(room.key);
}

void RelayCore::onSetPlayerProperties(Connection& c, const OpSetPlayerProperties& op, const Operation& raw)
{
    if (!c.room) {
        // Outside a room there is nobody to tell; enterRoom gives these to the next seat.
        if (!merge(c.pendingProperties, op.properties, mLimits.propertyBytes))
            fail(c, raw, ErrorCode::InvalidOperation, "Player properties too large");
        return;
    }
    Actor* actor = c.room->actor(c.actor);
    assert(actor);
    if (!merge(actor->properties, op.properties, mLimits.propertyBytes)) {
        fail(c, raw, ErrorCode::InvalidOperation, "Player properties too large");
        return;
    }
    // Kept for the next room as well. This set is measured separately, since properties passed
    // with a join are in the seat but not here.
    merge(c.pendingProperties, op.properties, mLimits.propertyBytes);
    // Carries the update, not the full set, so a null tells receivers to remove that key. The
    // sender gets it too.
    sendTo(*c.room, EvPlayerPropertiesChanged{c.actor, op.properties});
}

void RelayCore::onSetRoomProperties(Connection& c, const OpSetRoomProperties& op, const Operation& raw)
{
    if (!c.room) {
        fail(c, raw, ErrorCode::OperationNotAllowed, "Not in a room");
        return;
    }
    Room& room = *c.room;
    // Merged before the flags are touched, so an update that is too large leaves `open` and
    // `visible` unchanged as well.
    if (!merge(room.properties, op.properties, mLimits.propertyBytes)) {
        fail(c, raw, ErrorCode::InvalidOperation, "Room properties too large");
        return;
    }
    if (op.open)
        room.open = *op.open;
    if (op.visible)
        room.visible = *op.visible;
    publish(room);
    sendTo(room, EvRoomPropertiesChanged{op.properties, room.open, room.visible});
}

void RelayCore::onRaiseMessage(Connection& c, const OpRaiseMessage& op, const Operation& raw)
{
    if (!c.room) {
        fail(c, raw, ErrorCode::OperationNotAllowed, "Not in a room");
        return;
    }
    Room& room = *c.room;
    ++mCounters.messagesIn;
    bool buffered = op.target == MessageTarget::AllBuffered || op.target == MessageTarget::OthersBuffered;
    if (buffered) {
        Actor* actor = room.actor(c.actor);
        assert(actor);
        // Going past either limit ends the connection, and the message is neither stored nor
        // delivered. By default an actor's 4097th buffered message does it. The byte limit is
        // shared by the room, so other actors' messages count towards it.
        if (actor->buffered >= mLimits.bufferedPerActor ||
            room.bufferedBytes + op.payload.size() > mLimits.bufferedBytesPerRoom) {
            drop(c.id, DisconnectCause::DisconnectByOperationLimit, "too many buffered messages");
            return;
        }
        ++actor->buffered;
        room.bufferedBytes += op.payload.size();
        room.buffer.push_back(Room::Buffered{c.actor, op.target, op.payload});
    }
    EvMessage ev{c.actor, op.target, op.payload};
    if (op.target == MessageTarget::MasterClient) {
        const Actor* master = room.actor(room.master);
        // A master that sends to itself gets nothing back from the relay.
        if (master && master->active && master->connection != c.id)
            send(master->connection, ev);
        return;
    }
    // The sender is left out even when the target is AllBuffered; receivers see the target in the
    // event.
    sendTo(room, ev, c.id);
}

void RelayCore::onSetMasterClient(Connection& c, const OpSetMasterClient& op, const Operation& raw)
{
    if (!c.room) {
        fail(c, raw, ErrorCode::OperationNotAllowed, "Not in a room");
        return;
    }
    Room& room = *c.room;
    const Actor* target = room.actor(op.actor);
    // An inactive seat can't be master: the master must always be an active actor.
    if (!target || !target->active) {
        fail(c, raw, ErrorCode::InvalidOperation, "No such active actor");
        return;
    }
    if (room.master == op.actor)
        return;
    room.master = op.actor;
    // The sender is told as well. The listing holds no master, so there is nothing to publish.
    sendTo(room, EvMasterSwitched{op.actor});
}

void RelayCore::onSetKeepAlive(Connection& c, const OpSetKeepAlive& op, const Operation&)
{
    // The request is pulled into the allowed range, so keep-alive can't be switched off: with the
    // default limits, 0 becomes 1000 ms.
    c.silentMs = std::clamp(op.silentMs, mLimits.minSilentMs, mLimits.maxSilentMs);
}

void RelayCore::heard(ConnectionId connection)
{
    if (Connection* c = find(connection))
        c->lastHeardMs = mClock.nowMs();
}

void RelayCore::lost(ConnectionId connection)
{
    Connection* c = find(connection);
    if (!c)
        return;
    // Treated as a temporary loss, so the seat stays inactive if the room's playerTtlMs allows it.
    leaveRoom(*c, true);
    mConnections.erase(connection);
}

void RelayCore::drop(ConnectionId connection, DisconnectCause cause, std::string_view reason)
{
    Connection* c = find(connection);
    if (!c)
        return;
    if (cause == DisconnectCause::DisconnectByOperationLimit)
        ++mCounters.limitCloses;
    // The others hear of the departure first, then this client gets its reason, and the close
    // comes last so the event can still be delivered. The id is passed by value because the
    // Connection it came from is destroyed here.
    leaveRoom(*c, true);
    send(connection, EvDisconnected{cause, std::string(reason)});
    closeConnection(connection);
}

void RelayCore::closeConnection(ConnectionId id)
{
    mConnections.erase(id);
    mSink.close(id);
}

void RelayCore::tick()
{
    std::int64_t now = mClock.nowMs();
    // Ids are gathered first because drop erases from mConnections, which would break the loop
    // over it.
    std::vector<ConnectionId> silent;
    for (const auto& [id, c] : mConnections)
        if (now - c->lastHeardMs > c->silentMs)
            silent.push_back(id);
    std::sort(silent.begin(), silent.end()); // a stable order keeps runs reproducible
    for (ConnectionId id : silent) {
        ++mCounters.timeouts;
        drop(id, DisconnectCause::ServerTimeout, "no message within the keep-alive time");
    }

    // Seats made inactive by the time-outs above aren't due yet: their time is no earlier than
    // `now` and the ttl is positive. Keys and numbers are stored because removing a seat shifts
    // those behind it.
    std::vector<std::pair<std::string, std::int32_t>> expired;
    for (const auto& [key, room] : mRooms) {
        if (room->playerTtlMs <= 0)
            continue;
        for (const Actor& a : room->actors)
            if (!a.active && now - a.inactiveSinceMs >= room->playerTtlMs)
                expired.emplace_back(key, a.number);
    }
    std::sort(expired.begin(), expired.end());
    for (const auto& [key, number] : expired) {
        auto it = mRooms.find(key);
        if (it == mRooms.end())
            continue;
        Room& room = *it->second;
        Actor* actor = room.actor(number);
        if (!actor)
            continue;
        // Needs no new master and no disposal: the seat was inactive, while the master and at
        // least one other seat are active. Receivers get a second EvActorLeft for this number, now
        // with false, meaning the seat is gone.
        removeActor(room, static_cast<std::size_t>(actor - room.actors.data()));
        sendTo(room, EvActorLeft{number, false});
        publish(room);
    }
}

RelayCore::RoomView RelayCore::room(const std::string& appVersion, const std::string& name) const
{
    RoomView view;
    auto it = mRooms.find(roomKey(appVersion, name));
    if (it == mRooms.end())
        return view;
    const Room& r = *it->second;
    view.name = r.name;
    view.master = r.master;
    view.buffered = r.buffer.size();
    view.open = r.open;
    view.visible = r.visible;
    for (const Actor& a : r.actors)
        view.actors.push_back(ActorInfo{a.number, a.active, a.nickname, a.properties});
    return view;
}

// Walks the links both ways, from connections to seats and from seats to connections, and returns
// an empty string when all holds. It is meant for between calls, since handlers break some of
// these rules midway.
std::string RelayCore::checkInvariants() const
{
    for (const auto& [id, c] : mConnections) {
        if (!c->room)
            continue;
        auto it = mRooms.find(c->room->key);
        if (it == mRooms.end() || it->second.get() != c->room)
            return "connection in a room that is gone";
        const Actor* a = c->room->actor(c->actor);
        if (!a || !a->active || a->connection != id)
            return "connection's actor does not point back";
    }
    std::unordered_map<std::string, int> perVersion;
    for (const auto& [key, room] : mRooms) {
        ++perVersion[room->appVersion];
        if (!room->hasActive())
            return "room without an active actor";
        if (room->maxPlayers != 0 && room->actors.size() > room->maxPlayers)
            return "room over its size";
        // Numbers start at 1, so beginning at 0 also catches a zero or negative number.
        std::int32_t previous = 0;
        for (const Actor& a : room->actors) {
            if (a.number <= previous || a.number >= room->nextActor)
                return "actor numbers not ascending";
            previous = a.number;
            if (a.active) {
                auto cit = mConnections.find(a.connection);
                if (cit == mConnections.end() || cit->second->room != room.get() || cit->second->actor != a.number)
                    return "active actor without its connection";
            } else if (a.connection != 0) {
                return "inactive actor holds a connection";
            }
        }
        // actor() isn't const; the cast is for lookup and nothing is changed.
        const Actor* master = const_cast<Room&>(*room).actor(room->master);
        if (!master || !master->active)
            return "master is not an active actor";
        std::size_t bytes = 0;
        for (const auto& b : room->buffer)
            bytes += b.payload.size();
        if (bytes != room->bufferedBytes || bytes > mLimits.bufferedBytesPerRoom)
            return "buffer size out of step";
    }
    // Compares the directory's count for a version with this core's rooms alone, so it fits a
    // directory that no other core fills.
    for (const auto& [version, count] : perVersion)
        if (mDirectory.roomsInUse(version) != count)
            return "directory out of step with the rooms";
    return {};
}

} // namespace mindi::relay
