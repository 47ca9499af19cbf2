// A ChatLink over a WebSocket to the relay's chat endpoint ("ws://HOST:PORT/chat"). The socket
// lives on a worker thread of its own; operations are handed to it and events handed back
// through two small locked queues, so the main thread never waits on the network. The worker
// pings the service while the link is quiet, so a connection that only listens stays alive.
#pragma once

#include "net/ChatLink.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace mindi {

class WebSocketChatLink final : public ChatLink {
public:
    WebSocketChatLink(std::string host, std::uint16_t port,
                      std::chrono::milliseconds pingInterval = std::chrono::seconds(10));
    ~WebSocketChatLink() override;
    WebSocketChatLink(const WebSocketChatLink&) = delete;
    WebSocketChatLink& operator=(const WebSocketChatLink&) = delete;

    bool open(std::string& error) override;
    void send(const chat::Operation& op) override;
    void poll(const std::function<void(const chat::Event&)>& onEvent) override;
    void close() override;

private:
    struct Worker;
    std::string mHost;
    std::uint16_t mPort;
    std::chrono::milliseconds mPingInterval;
    std::shared_ptr<Worker> mWorker;
};

} // namespace mindi
