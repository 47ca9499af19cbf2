// The relay's network front: one TCP port serving WebSocket sessions (binary frames, one
// operation or event each) and plain HTTP `GET /health` and `GET /metrics`. The core, every
// session and the timers run on one event loop, so nothing on the message path takes a lock;
// each room lives in the core and touches no other room's state.
//
// Writes: one in flight per connection, behind a bounded queue. Overload policy: a connection
// whose queue passes its bound (a reader too slow for its room) is closed with "send queue
// full" and leaves its room like any departure; frames are never dropped from a live
// connection, since the table relies on reliable, ordered delivery.
#pragma once

#include "ChatEndpoint.h"
#include "Metrics.h"
#include "RelayCore.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace mindi::relay {

struct ServerOptions {
    std::string bind = "127.0.0.1";
    std::uint16_t port = 0; // 0: any free port
    std::size_t maxFrameBytes = 16 * 1024;
    std::size_t sendQueueFrames = 1024;
    std::size_t sendQueueBytes = 1024 * 1024;
    std::chrono::milliseconds tickInterval{500};
    std::optional<std::chrono::seconds> idleExit; // stop after this long without a WebSocket session
    std::chrono::milliseconds shutdownGrace{2000};
    CoreLimits core;
    ChatOptions chat; // the chat endpoint on the same port
};

class RelayServer final : private EventSink {
public:
    RelayServer(boost::asio::io_context& io, ServerOptions options);
    ~RelayServer() override;
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds and starts accepting; false with a message when the port cannot be had.
    bool start(std::string& error);
    std::uint16_t port() const { return mPort; }
    // Tells every session the relay is going away, then stops the loop once they are closed
    // (or the grace time has passed).
    void shutdown();
    bool stopping() const { return mStopping; }

    const ServerMetrics& metrics() const { return mMetrics; }
    std::string renderMetrics() const;

    class Session;

private:
    friend class Session;
    void deliver(std::span<const ConnectionId> to, const Event& event) override;
    void close(ConnectionId connection) override;

    void accept();
    void onTick();
    void sessionOpened(const std::shared_ptr<Session>& session);
    void sessionLeftCore(ConnectionId id);
    void sessionEnded(ConnectionId id, bool coreKnows);
    void finishIfDone();

    boost::asio::io_context& mIo;
    ServerOptions mOptions;
    SteadyClock mClock;
    MemoryRoomDirectory mDirectory;
    RelayCore mCore;
    ServerMetrics mMetrics;
    boost::asio::ip::tcp::acceptor mAcceptor;
    boost::asio::steady_timer mTick;
    boost::asio::steady_timer mRetry;
    boost::asio::steady_timer mGrace;
    std::unordered_map<ConnectionId, std::shared_ptr<Session>> mSessions;
    ConnectionId mNextId = 1;
    std::uint16_t mPort = 0;
    bool mStopping = false;
    std::chrono::steady_clock::time_point mIdleSince;
    std::string mScratch;
    std::unique_ptr<ChatEndpoint> mChat;
};

} // namespace mindi::relay
