// The game's link to the chat service over a WebSocket to the relay's chat endpoint
// (ws://host:port/chat). The socket lives on a worker thread of its own; operations are handed
// to it and events handed back through a small locked inbox, so the main thread never waits
// on the network. The worker pings the service while the link is quiet, so a connection that
// only listens stays alive. Whatever ends the connection (a refused or failed connect, a lost
// socket, a frame that does not decode) arrives as one final EvDisconnected, unless the
// service has already said why.
#pragma once

#include "net/ChatLink.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace mindi {

class ChatSocketLink final : public ChatLink {
public:
    explicit ChatSocketLink(std::string url, std::chrono::milliseconds pingInterval = std::chrono::seconds(10));
    ~ChatSocketLink() override;
    ChatSocketLink(const ChatSocketLink&) = delete;
    ChatSocketLink& operator=(const ChatSocketLink&) = delete;

    bool open(std::string& error) override;
    void send(const chat::Operation& op) override;
    void poll(const std::function<void(const chat::Event&)>& onEvent) override;
    void close() override;
    // Nothing listened at the address (it did not resolve or the connect failed), as opposed to
    // a service that answered and refused or dropped the link.
    bool unreachable() const;

private:
    struct Worker;
    std::string mUrl;
    std::chrono::milliseconds mPingInterval;
    std::shared_ptr<Worker> mWorker;
};

} // namespace mindi
