// The room directory of one node whose rooms are spread over several cores (one event-loop
// thread each). Every core sees it through its own ShardDirectory, which records that the
// rooms it reserves live on its shard; the node asks it where a room lives before moving a
// joining connection there. Listings change on room creation, joins, departures and property
// changes, never on the message path, so one mutex serves.
//
// With a node-wide directory behind it (the one in Redis that several nodes share), names are
// claimed there too and "rooms in use" counts every node's rooms; random joins still pick
// among this node's rooms first, and only then among other nodes' (which the core answers with a
// redirect: rooms stay with their node).
#pragma once

#include "RoomDirectory.h"

#include <mutex>
#include <optional>
#include <unordered_map>

namespace mindi::relay {

class SharedDirectory {
public:
    explicit SharedDirectory(RoomDirectory* nodes = nullptr) : mNodes(nodes) {}

    bool reserve(const std::string& appVersion, const std::string& name, unsigned shard);
    void publish(const RoomListing& listing);
    void remove(const std::string& appVersion, const std::string& name);
    int roomsInUse(const std::string& appVersion) const;
    // The shard of the room a random join would take, or of the named room.
    std::optional<unsigned> findRandomShard(const std::string& appVersion, const LobbyKey& lobby,
                                            const Properties& filter, std::uint8_t expectedMaxPlayers) const;
    std::optional<unsigned> shardOf(const std::string& appVersion, const std::string& name) const;
    // Rooms of other nodes, through the node-wide directory (nothing without one).
    std::optional<std::string> nodeOf(const std::string& appVersion, const std::string& name) const;
    std::optional<RoomPlace> findRandomElsewhere(const std::string& appVersion, const LobbyKey& lobby,
                                                 const Properties& filter, std::uint8_t expectedMaxPlayers,
                                                 const std::string& thisNode) const;
    bool joinAsNode(const std::string& address, std::chrono::milliseconds ttl, std::string& error);
    // Keeps the node listed; should the node-wide directory have lost touch with it, lists its
    // rooms there again (a name another node took meanwhile stays with that node).
    void heartbeat();
    void leave();
    // A random join among one shard's rooms only.
    std::optional<std::string> findRandomOn(unsigned shard, const std::string& appVersion, const LobbyKey& lobby,
                                            const Properties& filter, std::uint8_t expectedMaxPlayers) const;

private:
    mutable std::mutex mMutex;
    RoomDirectory* mNodes; // shared with other nodes, when there are any
    MemoryRoomDirectory mRooms;
    std::unordered_map<std::string, unsigned> mShards; // room key -> shard
};

// One shard's view: its core's rooms are the only ones a random join there can take.
class ShardDirectory final : public RoomDirectory {
public:
    ShardDirectory(SharedDirectory& shared, unsigned shard) : mShared(shared), mShard(shard) {}

    bool reserve(const std::string& appVersion, const std::string& name) override
    {
        return mShared.reserve(appVersion, name, mShard);
    }
    void publish(const RoomListing& listing) override { mShared.publish(listing); }
    void remove(const std::string& appVersion, const std::string& name) override { mShared.remove(appVersion, name); }
    std::optional<std::string> findRandom(const std::string& appVersion, const LobbyKey& lobby,
                                          const Properties& filter, std::uint8_t expectedMaxPlayers) const override
    {
        return mShared.findRandomOn(mShard, appVersion, lobby, filter, expectedMaxPlayers);
    }
    int roomsInUse(const std::string& appVersion) const override { return mShared.roomsInUse(appVersion); }
    std::optional<std::string> nodeOf(const std::string& appVersion, const std::string& name) const override
    {
        return mShared.nodeOf(appVersion, name);
    }
    std::optional<RoomPlace> findRandomElsewhere(const std::string& appVersion, const LobbyKey& lobby,
                                                 const Properties& filter, std::uint8_t expectedMaxPlayers,
                                                 const std::string& thisNode) const override
    {
        return mShared.findRandomElsewhere(appVersion, lobby, filter, expectedMaxPlayers, thisNode);
    }

private:
    SharedDirectory& mShared;
    unsigned mShard;
};

} // namespace mindi::relay
