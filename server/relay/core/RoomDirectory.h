// The lobby and room directory: which rooms exist under which application version and lobby,
// with the properties matchmaking filters on. Room state itself stays with the node that hosts
// the room; only listings go through this interface, so several relay nodes can later share
// one directory (in a key-value store) while each keeps its own rooms.
#pragma once

#include "RelayWire.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace mindi::relay {

// One map key for a room name under an application version: rooms of different versions never meet.
std::string roomKey(const std::string& appVersion, const std::string& name);

struct LobbyKey {
    std::string name;
    LobbyType type = LobbyType::Default;
    bool operator==(const LobbyKey&) const = default;
};

struct RoomListing {
    std::string appVersion;
    std::string name;
    LobbyKey lobby;
    Properties filter; // the room properties exposed to matchmaking
    std::uint8_t maxPlayers = 0;
    int players = 0; // active and inactive actors: both hold a seat
    bool open = true;
    bool visible = true;
    std::string node; // the advertised address (ws://...) of the node holding the room; empty on a lone node
};

// A room found on another node: where a client should go to join it by name.
struct RoomPlace {
    std::string name;
    std::string node;
    bool operator==(const RoomPlace&) const = default;
};

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;

    // Claims a room name; false when a room of that name exists for the version.
    virtual bool reserve(const std::string& appVersion, const std::string& name) = 0;
    // Adds or replaces the listing of a reserved room.
    virtual void publish(const RoomListing& listing) = 0;
    virtual void remove(const std::string& appVersion, const std::string& name) = 0;
    // The oldest open, visible, not full room of the lobby whose exposed properties hold every
    // entry of `filter` with an equal value (and whose size is `expectedMaxPlayers` unless 0).
    virtual std::optional<std::string> findRandom(const std::string& appVersion, const LobbyKey& lobby,
                                                  const Properties& filter, std::uint8_t expectedMaxPlayers) const = 0;
    virtual int roomsInUse(const std::string& appVersion) const = 0;

    // The node a room is listed under: nothing when no live node lists the room.
    virtual std::optional<std::string> nodeOf(const std::string& appVersion, const std::string& name) const = 0;
    // As findRandom, among the rooms of live nodes other than `thisNode` (rooms listed without a
    // node are never offered: nobody could be sent to them).
    virtual std::optional<RoomPlace> findRandomElsewhere(const std::string& appVersion, const LobbyKey& lobby,
                                                         const Properties& filter, std::uint8_t expectedMaxPlayers,
                                                         const std::string& thisNode) const = 0;
    // A directory shared by several nodes learns which node it serves: `address` is where
    // clients reach the node, and its listings stay offered for `ttl` after each heartbeat.
    // A lone node's directory has nothing to do for any of these.
    virtual bool joinAsNode(const std::string& /*address*/, std::chrono::milliseconds /*ttl*/, std::string& /*error*/)
    {
        return true;
    }
    // Tells the other nodes this one is still alive and forgets the rooms of nodes that are not;
    // a node calls it well within its time to live. False when the node had not been heard from
    // for longer than that (the directory lost touch): others may have forgotten its rooms, and
    // the node lists them again.
    virtual bool heartbeat() { return true; }
    // Takes the node's rooms out of the listing and the node off the list (it is stopping).
    virtual void leave() {}
};

// One node's directory, in memory, in creation order.
class MemoryRoomDirectory final : public RoomDirectory {
public:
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
    // Every listing, oldest first.
    const std::list<RoomListing>& listings() const { return mOrder; }
    // As findRandom, among the rooms `accept` takes (by room name).
    std::optional<std::string> findRandomWhere(const std::string& appVersion, const LobbyKey& lobby,
                                               const Properties& filter, std::uint8_t expectedMaxPlayers,
                                               const std::function<bool(const RoomListing&)>& accept) const;

private:
    std::list<RoomListing> mOrder;
    std::unordered_map<std::string, std::list<RoomListing>::iterator> mByKey;
    std::unordered_map<std::string, int> mCountByVersion;
};

} // namespace mindi::relay
