/*
 * Keeps one node's rooms in mRooms, the shard of each in mShards, and repeats claims, listings and
 * removals to the node-wide mNodes when there is one. A room enters through reserve, is listed by
 * publish and leaves through remove; the lookups read whichever of the three can answer. Each
 * method holds mMutex for its whole body, calls into mNodes included, so these run one at a time
 * across shards and no method may call another here.
 */
#include "SharedDirectory.h"

#include <cstdio>

namespace mindi::relay {

bool SharedDirectory::reserve(const std::string& appVersion, const std::string& name, unsigned shard)
{
    std::lock_guard lock(mMutex);
    // The local claim comes first, so a name already taken on this node fails without asking the
    // other nodes.
    if (!mRooms.reserve(appVersion, name))
        return false;
    if (mNodes && !mNodes->reserve(appVersion, name)) {
        // Gives the local claim back; otherwise the name would stay taken here with no shard and
        // no room behind it.
        mRooms.remove(appVersion, name);
        return false;
    }
    mShards.insert_or_assign(roomKey(appVersion, name), shard);
    return true;
}

void SharedDirectory::publish(const RoomListing& listing)
{
    std::lock_guard lock(mMutex);
    mRooms.publish(listing);
    if (mNodes)
        mNodes->publish(listing);
}

void SharedDirectory::remove(const std::string& appVersion, const std::string& name)
{
    std::lock_guard lock(mMutex);
    mRooms.remove(appVersion, name);
    mShards.erase(roomKey(appVersion, name));
    if (mNodes)
        mNodes->remove(appVersion, name);
}

int SharedDirectory::roomsInUse(const std::string& appVersion) const
{
    std::lock_guard lock(mMutex);
    // The node-wide count replaces the local one rather than adding to it, since this node's rooms
    // are claimed there too.
    return mNodes ? mNodes->roomsInUse(appVersion) : mRooms.roomsInUse(appVersion);
}

std::optional<unsigned> SharedDirectory::findRandomShard(const std::string& appVersion, const LobbyKey& lobby,
                                                         const Properties& filter,
                                                         std::uint8_t expectedMaxPlayers) const
{
    std::lock_guard lock(mMutex);
    auto name = mRooms.findRandom(appVersion, lobby, filter, expectedMaxPlayers);
    if (!name)
        return std::nullopt;
    // The answer holds only while the lock does: the room may fill or go before the caller reaches
    // that shard.
    auto it = mShards.find(roomKey(appVersion, *name));
    return it == mShards.end() ? std::nullopt : std::optional<unsigned>(it->second);
}

std::optional<unsigned> SharedDirectory::shardOf(const std::string& appVersion, const std::string& name) const
{
    std::lock_guard lock(mMutex);
    auto it = mShards.find(roomKey(appVersion, name));
    return it == mShards.end() ? std::nullopt : std::optional<unsigned>(it->second);
}

std::optional<std::string> SharedDirectory::nodeOf(const std::string& appVersion, const std::string& name) const
{
    std::lock_guard lock(mMutex);
    return mNodes ? mNodes->nodeOf(appVersion, name) : std::nullopt;
}

std::optional<RoomPlace> SharedDirectory::findRandomElsewhere(const std::string& appVersion, const LobbyKey& lobby,
                                                              const Properties& filter, std::uint8_t expectedMaxPlayers,
                                                              const std::string& thisNode) const
{
    std::lock_guard lock(mMutex);
    return mNodes ? mNodes->findRandomElsewhere(appVersion, lobby, filter, expectedMaxPlayers, thisNode) : std::nullopt;
}

bool SharedDirectory::joinAsNode(const std::string& address, std::chrono::milliseconds ttl, std::string& error)
{
    std::lock_guard lock(mMutex);
    // Without a node-wide directory this succeeds and leaves error untouched.
    return !mNodes || mNodes->joinAsNode(address, ttl, error);
}

void SharedDirectory::heartbeat()
{
    std::lock_guard lock(mMutex);
    // A true heartbeat means the listings still stand; only a false one leads to the relisting
    // below.
    if (!mNodes || mNodes->heartbeat())
        return;
    for (const RoomListing& room : mRooms.listings()) {
        // Still ours (only the heartbeat lapsed), or claimed again; otherwise another node has it.
        bool ours = mNodes->reserve(room.appVersion, room.name);
        if (!ours) {
            auto holder = mNodes->nodeOf(room.appVersion, room.name);
            // A failed reserve may just mean our old claim survived. If room.node is A and the
            // holder is A, the room is published again; if the holder is B, it is left to B.
            ours = holder && *holder == room.node;
        }
        if (ours)
            mNodes->publish(room);
        else
            std::fprintf(stderr, "mindi-relay: room %s is listed by another node now\n", room.name.c_str());
    }
}

void SharedDirectory::leave()
{
    std::lock_guard lock(mMutex);
    if (mNodes)
        mNodes->leave();
}

std::optional<std::string> SharedDirectory::findRandomOn(unsigned shard, const std::string& appVersion,
                                                         const LobbyKey& lobby, const Properties& filter,
                                                         std::uint8_t expectedMaxPlayers) const
{
    std::lock_guard lock(mMutex);
    return mRooms.findRandomWhere(appVersion, lobby, filter, expectedMaxPlayers, [&](const RoomListing& room) {
        // Reads mShards directly because mMutex is already held and is not recursive; calling
        // shardOf here would deadlock.
        auto it = mShards.find(roomKey(appVersion, room.name));
        return it != mShards.end() && it->second == shard;
    });
}

} // namespace mindi::relay
