/*
 * Maps the directory operations onto Redis commands, with the listings held on the server and just
 * the connection and this node's identity held here. Every command goes through run, which
 * connects on demand and hands back null on failure; number and text turn such a reply into 0 or
 * an empty string, so callers mostly need no separate error path. reserve creates a room's hash
 * and its creation number, publish fills the hash and decides whether the lobby set offers the
 * room, and removeListing undoes both. joinAsNode, heartbeat and leave maintain the node keys that
 * alive checks when a search or a reservation meets another node's room.
 */
#include "RedisRoomDirectory.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace mindi::relay {

namespace {

// A string with its length in front, so no two (version, name) pairs make one key.
std::string part(const std::string& s) { return std::to_string(s.size()) + ":" + s; }

// The filter travels as an encoded room-properties event, so the relay's own codec does the work;
// filterFrom unwraps it again.
std::string filterBlob(const Properties& filter) { return encode(Event{EvRoomPropertiesChanged{filter, true, true}}); }

// A blob that does not decode, or decodes to another event, gives empty properties; such a room
// still matches a search with an empty filter but no other.
Properties filterFrom(std::string_view blob)
{
    auto ev = decodeEvent(blob);
    if (!ev)
        return {};
    if (auto* changed = std::get_if<EvRoomPropertiesChanged>(&*ev.value))
        return std::move(changed->changed);
    return {};
}

// Reads both reply forms: commands such as INCR and EXISTS answer an integer, while hash fields
// come back as decimal text. Null, nil and text that is not a number give 0, so a missing "open"
// field reads as closed.
long long number(const redisReply* r)
{
    if (!r)
        return 0;
    if (r->type == REDIS_REPLY_INTEGER)
        return r->integer;
    if (r->type == REDIS_REPLY_STRING) {
        long long v = 0;
        std::from_chars(r->str, r->str + r->len, v);
        return v;
    }
    return 0;
}

// A string reply's text; empty for anything else (a missing field reads as nil).
std::string_view text(const redisReply* r)
{
    return r && r->type == REDIS_REPLY_STRING ? std::string_view(r->str, r->len) : std::string_view();
}

} // namespace

void RedisRoomDirectory::ReplyFree::operator()(redisReply* r) const { freeReplyObject(r); }

RedisRoomDirectory::RedisRoomDirectory(RedisAddress address) : mAddress(std::move(address)) {}

RedisRoomDirectory::~RedisRoomDirectory()
{
    if (mContext)
        redisFree(mContext);
}

// A round trip with PING follows the connection, because run also returns null when the server
// accepts the connection but answers with an error.
bool RedisRoomDirectory::connect(std::string& error)
{
    if (!ensureConnected(error))
        return false;
    Reply pong = run({"PING"});
    if (!pong) {
        error = "the directory server does not answer PING";
        return false;
    }
    return true;
}

// Const because lookups need it too, which is why mContext is mutable. On failure mContext is left
// null, so the next call starts afresh.
bool RedisRoomDirectory::ensureConnected(std::string& error) const
{
    if (mContext && mContext->err == 0)
        return true;
    // Once hiredis has set err, the context cannot be used again and has to be replaced.
    if (mContext) {
        redisFree(mContext);
        mContext = nullptr;
    }
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us, the
    // default 500 becomes 0 s and 500000 us.
    timeval tv{static_cast<time_t>(mAddress.timeout.count() / 1000),
               static_cast<suseconds_t>((mAddress.timeout.count() % 1000) * 1000)};
    mContext = mAddress.unixSocket.empty() ? redisConnectWithTimeout(mAddress.host.c_str(), mAddress.port, tv)
                                           : redisConnectUnixWithTimeout(mAddress.unixSocket.c_str(), tv);
    if (!mContext || mContext->err) {
        error = std::string("cannot reach the room directory: ") + (mContext ? mContext->errstr : "out of memory");
        if (mContext) {
            redisFree(mContext);
            mContext = nullptr;
        }
        return false;
    }
    // The timeout given at connect time covers connecting; this one bounds reads and writes of
    // later commands, so a silent server cannot block the caller without end.
    redisSetTimeout(mContext, tv);
    return true;
}

// Passes arguments with explicit lengths, so names and filter blobs may contain spaces or zero
// bytes. The pointers refer into args, which has to stay unchanged during the call.
RedisRoomDirectory::Reply RedisRoomDirectory::run(const std::vector<std::string>& args) const
{
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const std::string& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        if (!ensureConnected(error)) {
            std::fprintf(stderr, "mindi-relay: %s\n", error.c_str());
            return nullptr;
        }
        auto* raw = static_cast<redisReply*>(
            redisCommandArgv(mContext, static_cast<int>(argv.size()), argv.data(), lengths.data()));
        if (!raw)
            continue; // the connection broke: once more on a new one
        Reply reply(raw);
        // An error reply came over a working connection, so sending the command again would not
        // help; it is logged and reported as null.
        if (reply->type == REDIS_REPLY_ERROR) {
            std::fprintf(stderr, "mindi-relay: room directory: %s: %.*s\n", args[0].c_str(),
                         static_cast<int>(reply->len), reply->str);
            return nullptr;
        }
        return reply;
    }
    return nullptr;
}

// Both parts carry their length: version "1.0" and name "duel" give "room:3:1.04:duel" after the
// prefix.
std::string RedisRoomDirectory::roomKey(const std::string& appVersion, const std::string& name) const
{
    return mAddress.prefix + "room:" + part(appVersion) + part(name);
}

std::string RedisRoomDirectory::versionKey(const std::string& appVersion) const
{
    return mAddress.prefix + "version:" + part(appVersion);
}

// The lobby type is written as its number between the version and the name: version "1.0", type
// number 2 and lobby "duel" give "lobby:3:1.02:4:duel" after the prefix.
std::string RedisRoomDirectory::lobbyKey(const std::string& appVersion, const LobbyKey& lobby) const
{
    return mAddress.prefix + "lobby:" + part(appVersion) + std::to_string(static_cast<int>(lobby.type)) + ":" +
           part(lobby.name);
}

std::string RedisRoomDirectory::nodeKey(const std::string& node) const
{
    return mAddress.prefix + "node:" + part(node);
}

std::string RedisRoomDirectory::nodeRoomsKey(const std::string& node) const
{
    return mAddress.prefix + "noderooms:" + part(node);
}

// A node counts as alive while its key exists; Redis drops the key by itself when the time to live
// runs out without a heartbeat.
bool RedisRoomDirectory::alive(const std::string& node) const
{
    Reply found = run({"EXISTS", nodeKey(node)});
    return number(found.get()) == 1;
}

// Claims the name by writing "seq" with HSETNX, which sets the field only if it is absent, so of
// two nodes asking at once for a free name one gets 1 and the other 0. The number is drawn before
// the claim, so a refused claim leaves a gap in the sequence; the order still holds.
bool RedisRoomDirectory::reserve(const std::string& appVersion, const std::string& name)
{
    Reply seq = run({"INCR", mAddress.prefix + "seq"});
    if (!seq)
        return false;
    std::string order = std::to_string(number(seq.get()));
    std::string key = roomKey(appVersion, name);
    Reply claimed = run({"HSETNX", key, "seq", order});
    if (claimed && number(claimed.get()) != 1) {
        // A name left behind by a node that died is free again.
        Reply holder = run({"HGET", key, "node"});
        // An empty holder means the room was listed without a node, or the lookup failed; either
        // way nothing shows that the name is free, so it stays taken.
        if (text(holder.get()).empty() || alive(std::string(text(holder.get()))))
            return false;
        // The listing belongs to another node, so the ownership check has to be overridden here.
        // After that the claim is made again, since a different node may have taken the name in
        // the meantime.
        removeListing(appVersion, name, true);
        claimed = run({"HSETNX", key, "seq", order});
    }
    if (!claimed || number(claimed.get()) != 1)
        return false;
    // Not matchable until published.
    run({"HSET", key, "open", "0", "visible", "0", "players", "0", "max", "0", "node", mNode});
    // The creation number is the score, and this set is what roomsInUse counts, so a room counts
    // from its reservation on.
    run({"ZADD", versionKey(appVersion), order, name});
    if (!mNode.empty())
        run({"SADD", nodeRoomsKey(mNode), part(appVersion) + name});
    return true;
}

// Reads the stored state first, since "seq" proves the reservation and supplies the score, "lobby"
// tells where the room was offered before, and "node" tells who holds the name.
void RedisRoomDirectory::publish(const RoomListing& listing)
{
    std::string key = roomKey(listing.appVersion, listing.name);
    Reply current = run({"HMGET", key, "seq", "lobby", "node"});
    if (!current || current->type != REDIS_REPLY_ARRAY || current->elements != 3 ||
        current->element[0]->type != REDIS_REPLY_STRING)
        return; // not reserved
    // This view points into the reply, so current has to outlive it.
    const std::string_view holder = text(current->element[2]);
    if (!listing.node.empty() && !holder.empty() && holder != listing.node)
        return; // another node holds the name now
    std::string order(current->element[0]->str, current->element[0]->len);
    std::string lobby = lobbyKey(listing.appVersion, listing.lobby);
    // The hash stores the full lobby key. If the room has moved to another lobby, its entry in the
    // old set must go, or searches there would still find it.
    if (current->element[1]->type == REDIS_REPLY_STRING) {
        std::string before(current->element[1]->str, current->element[1]->len);
        if (before != lobby)
            run({"ZREM", before, listing.name});
    }
    std::vector<std::string> set = {"HSET",    key,
                                    "lobby",   lobby,
                                    "filter",  filterBlob(listing.filter),
                                    "max",     std::to_string(listing.maxPlayers),
                                    "players", std::to_string(listing.players),
                                    "open",    listing.open ? "1" : "0",
                                    "visible", listing.visible ? "1" : "0"};
    // Without a node in the listing, the field keeps what reserve wrote.
    if (!listing.node.empty()) {
        set.push_back("node");
        set.push_back(listing.node);
    }
    run(set);
    // The lobby's set holds only rooms a random join could take, so a search never wades
    // through the closed and full rooms of games under way.
    bool matchable = listing.open && listing.visible &&
                     listing.players < (listing.maxPlayers != 0 ? listing.maxPlayers : 255);
    if (matchable)
        run({"ZADD", lobby, order, listing.name});
    else
        run({"ZREM", lobby, listing.name});
}

void RedisRoomDirectory::remove(const std::string& appVersion, const std::string& name)
{
    removeListing(appVersion, name, false);
}

// Needs the hash to learn which lobby set and which node set hold the room, so those entries go
// first and the hash is deleted after them.
void RedisRoomDirectory::removeListing(const std::string& appVersion, const std::string& name, bool evenIfNotOurs)
{
    std::string key = roomKey(appVersion, name);
    Reply held = run({"HMGET", key, "lobby", "node"});
    if (!held || held->type != REDIS_REPLY_ARRAY || held->elements != 2)
        return;
    const redisReply* lobby = held->element[0];
    const std::string holder(text(held->element[1]));
    // A node taken for dead whose rooms went away must not take out what another node holds now.
    if (!evenIfNotOurs && !mNode.empty() && !holder.empty() && holder != mNode)
        return;
    // The field is nil for a room that was reserved but not published; such a room is in no lobby
    // set.
    if (lobby->type == REDIS_REPLY_STRING)
        run({"ZREM", std::string(lobby->str, lobby->len), name});
    if (!holder.empty())
        run({"SREM", nodeRoomsKey(holder), part(appVersion) + name});
    run({"DEL", key});
    run({"ZREM", versionKey(appVersion), name});
}

std::optional<RoomPlace> RedisRoomDirectory::findWhere(const std::string& appVersion, const LobbyKey& lobby,
                                                       const Properties& filter, std::uint8_t expectedMaxPlayers,
                                                       const std::function<bool(const std::string&)>& accept) const
{
    // Fetches the whole set by ascending score, which is oldest first.
    Reply names = run({"ZRANGE", lobbyKey(appVersion, lobby), "0", "-1"});
    if (!names || names->type != REDIS_REPLY_ARRAY)
        return std::nullopt;
    std::unordered_map<std::string, bool> living; // node -> alive, asked once per search
    for (std::size_t i = 0; i < names->elements; ++i) {
        const redisReply* n = names->element[i];
        if (n->type != REDIS_REPLY_STRING)
            continue;
        std::string name(n->str, n->len);
        Reply room = run({"HMGET", roomKey(appVersion, name), "open", "visible", "players", "max", "filter", "node"});
        if (!room || room->type != REDIS_REPLY_ARRAY || room->elements != 6)
            continue;
        // The set and the hash are read by separate commands, so the room may have closed, filled
        // up or vanished in between; the hash decides. A deleted hash answers with nil fields,
        // which read as 0 and are skipped here.
        if (number(room->element[0]) != 1 || number(room->element[1]) != 1)
            continue;
        long long players = number(room->element[2]);
        long long max = number(room->element[3]);
        if (players >= (max != 0 ? max : 255))
            continue;
        if (expectedMaxPlayers != 0 && max != expectedMaxPlayers)
            continue;
        // Decoding the filter waits until the cheaper number checks have passed.
        const redisReply* blob = room->element[4];
        Properties exposed = blob->type == REDIS_REPLY_STRING ? filterFrom(std::string_view(blob->str, blob->len))
                                                              : Properties{};
        bool matches = true;
        for (const auto& [k, v] : filter) {
            auto it = exposed.find(k);
            if (it == exposed.end() || !(it->second == v)) {
                matches = false;
                break;
            }
        }
        if (!matches)
            continue;
        std::string node(text(room->element[5]));
        // Asked before the liveness check, so nodes the caller refuses cost no extra query.
        if (accept && !accept(node))
            continue;
        if (!node.empty()) {
            // try_emplace reports whether the node is new to this search: twenty rooms of one dead
            // node cost a single EXISTS.
            auto [at, fresh] = living.try_emplace(node, false);
            if (fresh)
                at->second = alive(node);
            if (!at->second)
                continue;
        }
        return RoomPlace{std::move(name), std::move(node)};
    }
    return std::nullopt;
}

std::optional<std::string> RedisRoomDirectory::findRandom(const std::string& appVersion, const LobbyKey& lobby,
                                                          const Properties& filter,
                                                          std::uint8_t expectedMaxPlayers) const
{
    auto place = findWhere(appVersion, lobby, filter, expectedMaxPlayers, nullptr);
    return place ? std::optional<std::string>(std::move(place->name)) : std::nullopt;
}

std::optional<RoomPlace> RedisRoomDirectory::findRandomElsewhere(const std::string& appVersion, const LobbyKey& lobby,
                                                                 const Properties& filter,
                                                                 std::uint8_t expectedMaxPlayers,
                                                                 const std::string& thisNode) const
{
    // Rooms without a node are refused along with this node's own, so the place returned has an
    // address to send a client to.
    return findWhere(appVersion, lobby, filter, expectedMaxPlayers,
                     [&](const std::string& node) { return !node.empty() && node != thisNode; });
}

// An empty string means the room exists but is listed without a node; nullopt means there is no
// such room or its node is no longer alive.
std::optional<std::string> RedisRoomDirectory::nodeOf(const std::string& appVersion, const std::string& name) const
{
    Reply held = run({"HMGET", roomKey(appVersion, name), "seq", "node"});
    if (!held || held->type != REDIS_REPLY_ARRAY || held->elements != 2 || held->element[0]->type != REDIS_REPLY_STRING)
        return std::nullopt;
    std::string address(text(held->element[1]));
    if (!address.empty() && !alive(address))
        return std::nullopt;
    return address;
}

bool RedisRoomDirectory::joinAsNode(const std::string& address, std::chrono::milliseconds ttl, std::string& error)
{
    if (address.empty() || ttl.count() <= 0) {
        error = "a node needs an address and a time to live";
        return false;
    }
    // Whatever an earlier run under this address listed is not here any more.
    removeRoomsOf(address);
    mNode = address;
    mNodeTtl = ttl;
    // The key is written with its expiry in one command, so it cannot be left without one. If
    // either step fails, mNode is cleared and the directory acts as not joined.
    if (!run({"SET", nodeKey(mNode), "1", "PX", std::to_string(mNodeTtl.count())}) ||
        !run({"SADD", mAddress.prefix + "nodes", mNode})) {
        error = "cannot register the node in the room directory";
        mNode.clear();
        return false;
    }
    return true;
}

bool RedisRoomDirectory::heartbeat()
{
    if (mNode.empty())
        return true;
    // The key's old value says whether it was still there: gone, the others took us for dead.
    std::string ttl = std::to_string(mNodeTtl.count());
    // With GET, SET answers the old value: a string if the key was still there, nil if it had
    // expired. A null reply tells nothing about that, so heard stays true and a plain SET renews
    // the key.
    Reply before = run({"SET", nodeKey(mNode), "1", "PX", ttl, "GET"});
    bool heard = true;
    if (before)
        heard = before->type == REDIS_REPLY_STRING;
    else
        run({"SET", nodeKey(mNode), "1", "PX", ttl}); // a server older than SET ... GET, or none
    // Repeated at each heartbeat, because another node may have taken this one off the set while
    // its key was missing.
    run({"SADD", mAddress.prefix + "nodes", mNode});
    Reply nodes = run({"SMEMBERS", mAddress.prefix + "nodes"});
    if (!nodes || nodes->type != REDIS_REPLY_ARRAY)
        return heard;
    std::vector<std::string> gone;
    for (std::size_t i = 0; i < nodes->elements; ++i) {
        const redisReply* n = nodes->element[i];
        if (n->type != REDIS_REPLY_STRING)
            continue;
        std::string node(n->str, n->len);
        if (node != mNode && !alive(node))
            gone.push_back(std::move(node));
    }
    for (const std::string& node : gone) {
        std::fprintf(stderr, "mindi-relay: node %s stopped answering: its rooms leave the directory\n", node.c_str());
        // Rooms go before the set entry: if this process stops in between, the dead node is still
        // in the set and a later heartbeat finishes the job.
        removeRoomsOf(node);
        run({"SREM", mAddress.prefix + "nodes", node});
    }
    return heard;
}

// mNode is cleared last because the keys above are built from it. A second call then does nothing,
// and rooms reserved later are listed without a node.
void RedisRoomDirectory::leave()
{
    if (mNode.empty())
        return;
    removeRoomsOf(mNode);
    run({"DEL", nodeKey(mNode)});
    run({"SREM", mAddress.prefix + "nodes", mNode});
    mNode.clear();
}

// Works on the member list as fetched, so removeListing can shrink the set on the server during
// the loop.
void RedisRoomDirectory::removeRoomsOf(const std::string& node)
{
    Reply rooms = run({"SMEMBERS", nodeRoomsKey(node)});
    if (rooms && rooms->type == REDIS_REPLY_ARRAY) {
        for (std::size_t i = 0; i < rooms->elements; ++i) {
            const redisReply* r = rooms->element[i];
            if (r->type != REDIS_REPLY_STRING)
                continue;
            // "<length>:<version><name>"
            std::string_view member(r->str, r->len);
            std::size_t colon = member.find(':');
            std::size_t length = 0;
            if (colon == std::string_view::npos)
                continue;
            // For "3:1.0duel" the number before the colon is 3, so the version is "1.0" and the
            // rest, "duel", is the name. Members whose number is malformed or longer than the
            // remaining text are skipped.
            auto [end, ec] = std::from_chars(member.data(), member.data() + colon, length);
            if (ec != std::errc() || end != member.data() + colon || length > member.size() - colon - 1)
                continue;
            std::string version(member.substr(colon + 1, length));
            std::string name(member.substr(colon + 1 + length));
            // Another node may have claimed the name since this entry was made; its listing must
            // stay, so the hash is asked who holds the room now.
            Reply holder = run({"HGET", roomKey(version, name), "node"});
            if (holder && holder->type == REDIS_REPLY_STRING && std::string_view(holder->str, holder->len) == node)
                removeListing(version, name, true);
        }
    }
    // Clears entries the loop skipped as well.
    run({"DEL", nodeRoomsKey(node)});
}

// Counts the rooms of every node under the version. A missing set and an unreachable server both
// give 0.
int RedisRoomDirectory::roomsInUse(const std::string& appVersion) const
{
    Reply count = run({"ZCARD", versionKey(appVersion)});
    return static_cast<int>(number(count.get()));
}

} // namespace mindi::relay
