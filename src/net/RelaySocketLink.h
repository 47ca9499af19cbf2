// The game's link to a relay over a WebSocket (ws://host:port/path): one worker thread owns
// the socket, writes the queued operations one frame at a time and reads events into an inbox
// that poll() empties on the caller's thread. Whatever ends the connection (a refused or
// failed connect, a lost socket, a close by the relay, a frame that does not decode, a full
// outgoing queue) arrives as one final EvDisconnected with a cause the table's dialogs know.
#pragma once

#include "RelayLink.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mindi {

struct RelayUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";
};

// Parses ws://host[:port][/path]; nothing with a reason in `error` when the text is not one.
std::optional<RelayUrl> parseRelayUrl(std::string_view url, std::string& error);

struct RelaySocketOptions {
    std::size_t maxQueuedOperations = 4096;       // operations waiting for the socket
    std::size_t maxQueuedBytes = 4 * 1024 * 1024; // and their encoded bytes
    std::size_t maxEventBytes = 4 * 1024 * 1024;  // the largest event frame accepted
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds closeTimeout{500}; // how long close() waits for the relay's answer
};

class RelaySocketLink final : public RelayLink {
public:
    explicit RelaySocketLink(std::string url, RelaySocketOptions options = {});
    ~RelaySocketLink() override;
    RelaySocketLink(const RelaySocketLink&) = delete;
    RelaySocketLink& operator=(const RelaySocketLink&) = delete;

    bool open(std::string& error) override;
    void send(const relay::Operation& op) override;
    void poll(const std::function<void(const relay::Event&)>& onEvent) override;
    void close() override;

private:
    class Worker;
    std::string mUrl;
    RelaySocketOptions mOptions;
    std::shared_ptr<Worker> mWorker;
    bool mClosed = false;
};

} // namespace mindi
