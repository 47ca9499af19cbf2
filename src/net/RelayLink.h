// The relay client's link to a relay: operations out, events in. PhotonManager speaks to the
// relay only through this, so the same client runs over a WebSocket in the game and over the
// relay core in-process (on the manual clock) in tests and headless players.
#pragma once

#include "RelayWire.h"

#include <functional>
#include <string>

namespace mindi {

class RelayLink {
public:
    virtual ~RelayLink() = default;

    // Starts the link. False with a reason when it cannot start at all; otherwise the first
    // event that poll() delivers is EvConnected or EvDisconnected.
    virtual bool open(std::string& error) = 0;
    // Queues one operation for the relay; never blocks the caller.
    virtual void send(const relay::Operation& op) = 0;
    // Delivers every event that has arrived since the last call, in arrival order, on the
    // calling thread (the main thread in the game).
    virtual void poll(const std::function<void(const relay::Event&)>& onEvent) = 0;
    // Closes the link; poll() delivers nothing after it.
    virtual void close() = 0;
};

} // namespace mindi
