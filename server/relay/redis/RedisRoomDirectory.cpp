#include "RedisRoomDirectory.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <cstdio>

namespace mindi::relay {

namespace {

// A string with its length in front, so no two (version, name) pairs make one key.
std::string part(const std::string& s) { return std::to_string(s.size()) + ":" + s; }

std::string filterBlob(const Properties& filter)
{
    return encode(Event{EvRoomPropertiesChanged{filter, true, true}});
}

Properties filterFrom(std::string_view blob)
{
    auto ev = decodeEvent(blob);
    if (!ev)
        return {};
    if (auto* changed = std::get_if<EvRoomPropertiesChanged>(&*ev.value))
        return std::move(changed->changed);
    return {};
}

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

} // namespace

void RedisRoomDirectory::ReplyFree::operator()(redisReply* r) const { freeReplyObject(r); }

RedisRoomDirectory::RedisRoomDirectory(RedisAddress address) : mAddress(std::move(address)) {}

RedisRoomDirectory::~RedisRoomDirectory()
{
    if (mContext)
        redisFree(mContext);
}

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

bool RedisRoomDirectory::ensureConnected(std::string& error) const
{
    if (mContext && mContext->err == 0)
        return true;
    if (mContext) {
        redisFree(mContext);
        mContext = nullptr;
    }
    timeval tv{static_cast<time_t>(mAddress.timeout.count() / 1000),
               static_cast<suseconds_t>((mAddress.timeout.count() % 1000) * 1000)};
    mContext = mAddress.unixSocket.empty()
                   ? redisConnectWithTimeout(mAddress.host.c_str(), mAddress.port, tv)
                   : redisConnectUnixWithTimeout(mAddress.unixSocket.c_str(), tv);
    if (!mContext || mContext->err) {
        error = std::string("cannot reach the room directory: ") + (mContext ? mContext->errstr : "out of memory");
        if (mContext) {
            redisFree(mContext);
            mContext = nullptr;
        }
        return false;
    }
    redisSetTimeout(mContext, tv);
    return true;
}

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
        if (reply->type == REDIS_REPLY_ERROR) {
            std::fprintf(stderr, "mindi-relay: room directory: %s: %.*s\n", args[0].c_str(),
                         static_cast<int>(reply->len), reply->str);
            return nullptr;
        }
        return reply;
    }
    return nullptr;
}

std::string RedisRoomDirectory::roomKey(const std::string& appVersion, const std::string& name) const
{
    return mAddress.prefix + "room:" + part(appVersion) + part(name);
}

std::string RedisRoomDirectory::versionKey(const std::string& appVersion) const
{
    return mAddress.prefix + "version:" + part(appVersion);
}

std::string RedisRoomDirectory::lobbyKey(const std::string& appVersion, const LobbyKey& lobby) const
{
    return mAddress.prefix + "lobby:" + part(appVersion) + std::to_string(static_cast<int>(lobby.type)) + ":" +
           part(lobby.name);
}

bool RedisRoomDirectory::reserve(const std::string& appVersion, const std::string& name)
{
    Reply seq = run({"INCR", mAddress.prefix + "seq"});
    if (!seq)
        return false;
    std::string order = std::to_string(number(seq.get()));
    Reply claimed = run({"HSETNX", roomKey(appVersion, name), "seq", order});
    if (!claimed || number(claimed.get()) != 1)
        return false;
    // Not matchable until published.
    run({"HSET", roomKey(appVersion, name), "open", "0", "visible", "0", "players", "0", "max", "0"});
    run({"ZADD", versionKey(appVersion), order, name});
    return true;
}

void RedisRoomDirectory::publish(const RoomListing& listing)
{
    std::string key = roomKey(listing.appVersion, listing.name);
    Reply current = run({"HMGET", key, "seq", "lobby"});
    if (!current || current->type != REDIS_REPLY_ARRAY || current->elements != 2 ||
        current->element[0]->type != REDIS_REPLY_STRING)
        return; // not reserved
    std::string order(current->element[0]->str, current->element[0]->len);
    std::string lobby = lobbyKey(listing.appVersion, listing.lobby);
    if (current->element[1]->type == REDIS_REPLY_STRING) {
        std::string before(current->element[1]->str, current->element[1]->len);
        if (before != lobby)
            run({"ZREM", before, listing.name});
    }
    run({"HSET", key, "lobby", lobby, "filter", filterBlob(listing.filter), "max",
         std::to_string(listing.maxPlayers), "players", std::to_string(listing.players), "open",
         listing.open ? "1" : "0", "visible", listing.visible ? "1" : "0"});
    run({"ZADD", lobby, order, listing.name});
}

void RedisRoomDirectory::remove(const std::string& appVersion, const std::string& name)
{
    std::string key = roomKey(appVersion, name);
    Reply lobby = run({"HGET", key, "lobby"});
    if (lobby && lobby->type == REDIS_REPLY_STRING)
        run({"ZREM", std::string(lobby->str, lobby->len), name});
    run({"DEL", key});
    run({"ZREM", versionKey(appVersion), name});
}

std::optional<std::string> RedisRoomDirectory::findRandom(const std::string& appVersion, const LobbyKey& lobby,
                                                          const Properties& filter,
                                                          std::uint8_t expectedMaxPlayers) const
{
    Reply names = run({"ZRANGE", lobbyKey(appVersion, lobby), "0", "-1"});
    if (!names || names->type != REDIS_REPLY_ARRAY)
        return std::nullopt;
    for (std::size_t i = 0; i < names->elements; ++i) {
        const redisReply* n = names->element[i];
        if (n->type != REDIS_REPLY_STRING)
            continue;
        std::string name(n->str, n->len);
        Reply room = run({"HMGET", roomKey(appVersion, name), "open", "visible", "players", "max", "filter"});
        if (!room || room->type != REDIS_REPLY_ARRAY || room->elements != 5)
            continue;
        if (number(room->element[0]) != 1 || number(room->element[1]) != 1)
            continue;
        long long players = number(room->element[2]);
        long long max = number(room->element[3]);
        if (players >= (max != 0 ? max : 255))
            continue;
        if (expectedMaxPlayers != 0 && max != expectedMaxPlayers)
            continue;
        const redisReply* blob = room->element[4];
        Properties exposed =
            blob->type == REDIS_REPLY_STRING ? filterFrom(std::string_view(blob->str, blob->len)) : Properties{};
        bool matches = true;
        for (const auto& [k, v] : filter) {
            auto it = exposed.find(k);
            if (it == exposed.end() || !(it->second == v)) {
                matches = false;
                break;
            }
        }
        if (matches)
            return name;
    }
    return std::nullopt;
}

int RedisRoomDirectory::roomsInUse(const std::string& appVersion) const
{
    Reply count = run({"ZCARD", versionKey(appVersion)});
    return static_cast<int>(number(count.get()));
}

} // namespace mindi::relay
