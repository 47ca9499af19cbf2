/*
 * Keeps room listings in a creation-ordered list, with a hash map from version and name to the
 * list position, and a counter of rooms per version. A room goes through reserve, then publish as
 * its state changes, then remove; reserve and remove change the list, map and counter together, so
 * the three agree. Searches walk the list from the front, which makes the oldest fitting room win.
 */
#include "RoomDirectory.h"

namespace mindi::relay {

// The zero byte marks where the version ends: without it "1" with "23" and "12" with "3" would
// both give "123".
std::string roomKey(const std::string& appVersion, const std::string& name)
{
    std::string key;
    key.reserve(appVersion.size() + name.size() + 1);
    key += appVersion;
    key += '\0';
    key += name;
    return key;
}

bool MemoryRoomDirectory::reserve(const std::string& appVersion, const std::string& name)
{
    std::string key = roomKey(appVersion, name);
    if (mByKey.contains(key))
        return false;
    RoomListing listing;
    listing.appVersion = appVersion;
    listing.name = name;
    listing.open = false; // not matchable until published
    mOrder.push_back(std::move(listing));
    // A std::list iterator stays valid while other rooms come and go, so the map can hold it until
    // this room is removed.
    mByKey.emplace(std::move(key), std::prev(mOrder.end()));
    ++mCountByVersion[appVersion];
    return true;
}

// Overwrites the element in place, so the room keeps its age in the search order. A name that was
// not reserved is ignored.
void MemoryRoomDirectory::publish(const RoomListing& listing)
{
    auto it = mByKey.find(roomKey(listing.appVersion, listing.name));
    if (it != mByKey.end())
        *it->second = listing;
}

void MemoryRoomDirectory::remove(const std::string& appVersion, const std::string& name)
{
    auto it = mByKey.find(roomKey(appVersion, name));
    if (it == mByKey.end())
        return;
    mOrder.erase(it->second);
    mByKey.erase(it);
    // A version's counter is dropped with its last room, so versions no longer in use leave no
    // entries behind.
    if (--mCountByVersion[appVersion] == 0)
        mCountByVersion.erase(appVersion);
}

std::optional<std::string> MemoryRoomDirectory::findRandom(const std::string& appVersion, const LobbyKey& lobby,
                                                           const Properties& filter,
                                                           std::uint8_t expectedMaxPlayers) const
{
    return findRandomWhere(appVersion, lobby, filter, expectedMaxPlayers, nullptr);
}

std::optional<std::string>
MemoryRoomDirectory::findRandomWhere(const std::string& appVersion, const LobbyKey& lobby, const Properties& filter,
                                     std::uint8_t expectedMaxPlayers,
                                     const std::function<bool(const RoomListing&)>& accept) const
{
    for (const RoomListing& room : mOrder) {
        if (room.appVersion != appVersion || !(room.lobby == lobby) || !room.open || !room.visible)
            continue;
        // A maximum of 0 means no set limit and is treated as 255 seats.
        if (room.players >= (room.maxPlayers != 0 ? room.maxPlayers : 255))
            continue;
        if (expectedMaxPlayers != 0 && room.maxPlayers != expectedMaxPlayers)
            continue;
        bool matches = true;
        for (const auto& [key, value] : filter) {
            auto it = room.filter.find(key);
            if (it == room.filter.end() || !(it->second == value)) {
                matches = false;
                break;
            }
        }
        if (matches && (!accept || accept(room)))
            return room.name;
    }
    return std::nullopt;
}

std::optional<std::string> MemoryRoomDirectory::nodeOf(const std::string& appVersion, const std::string& name) const
{
    auto it = mByKey.find(roomKey(appVersion, name));
    if (it == mByKey.end())
        return std::nullopt;
    return it->second->node;
}

std::optional<RoomPlace> MemoryRoomDirectory::findRandomElsewhere(const std::string& appVersion, const LobbyKey& lobby,
                                                                  const Properties& filter,
                                                                  std::uint8_t expectedMaxPlayers,
                                                                  const std::string& thisNode) const
{
    std::optional<RoomPlace> place;
    // The returned name is not needed: the callback runs after the other checks have passed and
    // copies name and node out, and its true ends the search.
    findRandomWhere(appVersion, lobby, filter, expectedMaxPlayers, [&](const RoomListing& room) {
        if (room.node.empty() || room.node == thisNode)
            return false;
        place = RoomPlace{room.name, room.node};
        return true;
    });
    return place;
}

int MemoryRoomDirectory::roomsInUse(const std::string& appVersion) const
{
    auto it = mCountByVersion.find(appVersion);
    return it == mCountByVersion.end() ? 0 : it->second;
}

} // namespace mindi::relay
