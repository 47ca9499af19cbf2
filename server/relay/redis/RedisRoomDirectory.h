// The room directory in Redis, shared by several relay nodes: each node keeps its rooms (and
// everything in them) to itself and lists them here, so room names stay unique across nodes,
// "rooms in use" counts every node's rooms and a random join sees every listing.
//
// Layout under a key prefix: `seq` numbers rooms in creation order; `room:<version>:<name>` is
// a hash with the listing; `version:<version>` (every room) and `lobby:<version>:<type>:<lobby>`
// (the rooms open to a random join: open, visible, with a seat) are sorted sets of room names
// by creation number. The matchmaking filter is stored in the relay's own
// wire encoding.
//
// A node that joins (`joinAsNode`) lists its rooms under its advertised address and keeps the
// key `node:<address>` alive with a time to live; `nodes` is the set of nodes that joined and
// `noderooms:<address>` the rooms each one listed. Rooms of a node whose key has expired (it
// died) are never offered, and the next heartbeat of any node takes them out of the listing;
// a node that stops (`leave`) takes its own out at once.
//
// Calls are synchronous; a lost connection is tried again once per call, and a directory that
// cannot be reached refuses reservations and finds nothing (with a log line) rather than
// letting two nodes claim one name.
#pragma once

#include "RoomDirectory.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace mindi::relay {

struct RedisAddress {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string unixSocket; // used instead of host and port when set
    std::string prefix = "mindi:relay:";
    std::chrono::milliseconds timeout{500};
};

class RedisRoomDirectory final : public RoomDirectory {
public:
    explicit RedisRoomDirectory(RedisAddress address);
    ~RedisRoomDirectory() override;
    RedisRoomDirectory(const RedisRoomDirectory&) = delete;
    RedisRoomDirectory& operator=(const RedisRoomDirectory&) = delete;

    // Connects (and checks the server answers); false with a reason otherwise.
    bool connect(std::string& error);

    bool reserve(const std::string& appVersion, const std::string& name) override;
    void publish(const RoomListing& listing) override;
    void remove(const std::string& appVersion, const std::string& name) override;
    std::optional<std::string> findRandom(const std::string& appVersion, const LobbyKey& lobby,
                                          const Properties& filter, std::uint8_t expectedMaxPlayers) const override;
    int roomsInUse(const std::string& appVersion) const override;
    std::optional<std::string> nodeOf(const std::string& appVersion, const std::string& name) const override;
    std::optional<RoomPlace> findRandomElsewhere(const std::string& appVersion, const LobbyKey& lobby,
                                                 const Properties& filter, std::uint8_t expectedMaxPlayers,
                                                 const std::string& thisNode) const override;

    // Lists this directory's rooms under `address` from now on, alive for `ttl` after each
    // heartbeat. Rooms an earlier run left under the same address are taken out first.
    bool joinAsNode(const std::string& address, std::chrono::milliseconds ttl, std::string& error) override;
    bool heartbeat() override;
    void leave() override;

private:
    struct ReplyFree {
        void operator()(redisReply* r) const;
    };
    using Reply = std::unique_ptr<redisReply, ReplyFree>;
    // One command, binary-safe; nothing when the server cannot be reached or answers an error.
    Reply run(const std::vector<std::string>& args) const;
    bool ensureConnected(std::string& error) const;

    std::string roomKey(const std::string& appVersion, const std::string& name) const;
    std::string versionKey(const std::string& appVersion) const;
    std::string lobbyKey(const std::string& appVersion, const LobbyKey& lobby) const;
    std::string nodeKey(const std::string& node) const;
    std::string nodeRoomsKey(const std::string& node) const;
    bool alive(const std::string& node) const;
    // Takes a listing out; only this node's own (or one of no node) unless told otherwise.
    void removeListing(const std::string& appVersion, const std::string& name, bool evenIfNotOurs);
    // Every listing `node` made that is still its own.
    void removeRoomsOf(const std::string& node);
    // The first matching listing whose node `accept` takes (by address).
    std::optional<RoomPlace> findWhere(const std::string& appVersion, const LobbyKey& lobby, const Properties& filter,
                                       std::uint8_t expectedMaxPlayers,
                                       const std::function<bool(const std::string&)>& accept) const;

    RedisAddress mAddress;
    std::string mNode; // the address this node lists its rooms under, once joined
    std::chrono::milliseconds mNodeTtl{0};
    mutable redisContext* mContext = nullptr;
};

} // namespace mindi::relay
