// The chat client's link to a chat service: operations out, events in. ChatClient speaks to
// the service only through this, so the same client runs over a WebSocket in the game and
// over an in-process service in tests.
#pragma once

#include "ChatWire.h"

#include <functional>
#include <string>

namespace mindi {

class ChatLink {
public:
    virtual ~ChatLink() = default;

    // Starts the link. False with a reason when it cannot start at all; otherwise the link
    // connects in the background, and a failure arrives from poll() as EvDisconnected.
    virtual bool open(std::string& error) = 0;
    // Queues one operation for the service; never blocks the caller.
    virtual void send(const chat::Operation& op) = 0;
    // Delivers every event that has arrived since the last call, in arrival order, on the
    // calling thread (the main thread in the game).
    virtual void poll(const std::function<void(const chat::Event&)>& onEvent) = 0;
    // Closes the link; poll() delivers nothing after it.
    virtual void close() = 0;
};

} // namespace mindi
