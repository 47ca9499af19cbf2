// What the game's interface asks of the relay client beyond the table's own messages: the room
// it is in and how to leave it, and the periodic round-trip report. The relay client
// implements RelayService and raises the report on the device's RelayEvents, which outlive any
// one connection so that a screen can listen before a connection exists.
#pragma once

#include "engine/Event.h"

#include <string>

namespace mindi {

class RelayService {
public:
    virtual ~RelayService() = default;
    virtual bool InRoom() const = 0;
    virtual std::string CurrentRoomName() const = 0;
    virtual int CurrentRoomPlayerCount() const = 0;
    virtual void LeaveRoom() = 0;
    virtual void Disconnect() = 0;
};

struct RelayEvents {
    // The round trip to the relay in milliseconds, at each of the relay client's reports.
    Event<int> onPhotonPingBroadcastEvent;

    // The current device's record.
    static RelayEvents& current();
};

} // namespace mindi
