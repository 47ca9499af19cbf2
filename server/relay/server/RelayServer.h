// The relay's network front: one TCP port serving WebSocket sessions (binary frames, one
// operation or event each) and plain HTTP `GET /health` and `GET /metrics`.
//
// Concurrency: the node runs N event loops (one thread each). Each loop is a shard with a core
// of its own; a room lives in the core of the shard where it was created, and a connection's
// socket stays on the loop that accepted it while its state moves to the shard of the room it
// joins. A shard's core, sessions and timers are touched only by its own thread; loops talk by
// posting to each other, so nothing on the message path takes a lock. Only the shared room
// directory (room creation, joins, departures) has a mutex. With one loop everything is a
// direct call. Chat sessions (ChatEndpoint.h) share the loops and the framing; their core
// lives on the first loop.
//
// Writes: one in flight per connection, behind a bounded queue. Overload policy: a connection
// whose queue passes its bound (a reader too slow for its room) is closed with "send queue
// full" and leaves its room like any departure; frames are never dropped from a live
// connection, since the table relies on reliable, ordered delivery.
#pragma once

#include "ChatEndpoint.h"
#include "Metrics.h"
#include "RelayCore.h"
#include "SharedDirectory.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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
    unsigned threads = 1; // event loops (shards); the first is the io_context given to the server
    RoomDirectory* nodeDirectory = nullptr; // shared with other relay nodes (outlives the server)
    // With a node directory: this node's address for clients sent here from other nodes
    // (ws://host:port/; by default ws://bind:port/), and how long its rooms stay offered after
    // it was last heard from (it is heard from every third of that).
    std::string advertise;
    std::chrono::milliseconds nodeTtl{10'000};
    // How long queued frames may wait for more to join them in one write; 0 writes them as
    // soon as the loop has handled what woke it.
    std::chrono::microseconds flushDelay{0};
    CoreLimits core;
    ChatOptions chat; // the chat endpoint on the same port (its core on the first loop)
};

class RelayServer final {
public:
    RelayServer(boost::asio::io_context& io, ServerOptions options);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds, starts the other loops' threads and starts accepting; false with a message when
    // the port cannot be had.
    bool start(std::string& error);
    std::uint16_t port() const { return mPort; }
    // The address other nodes send clients to (empty without a node directory).
    const std::string& advertise() const { return mOptions.advertise; }
    // Tells every session the relay is going away, then stops every loop once they are closed
    // (or the grace time has passed). Call on the first loop.
    void shutdown();
    bool stopping() const { return mStopping; }

    // Gathers the metrics of every shard and hands the Prometheus text to `done` on the loop
    // of `fromShard`.
    void renderMetrics(unsigned fromShard, std::function<void(std::string)> done);

    unsigned shardCount() const { return static_cast<unsigned>(mShards.size()); }
    // Where a room lives, and a way to run work on a shard's thread (for tests and checks).
    std::optional<unsigned> shardOfRoom(const std::string& appVersion, const std::string& name) const
    {
        return mDirectory.shardOf(appVersion, name);
    }
    void runOnShard(unsigned shard, std::function<void()> work);

    class Session;
    struct Shard;

private:
    friend class Session;
    friend struct Shard;

    void accept();
    void heartbeat();
    void onTick(Shard& shard);
    void cutOffStuck(Shard& shard);
    void sessionEnded(Shard& home, ConnectionId id);
    void stopShard(Shard& shard);
    void finishIfDone();
    // Runs a room join on the shard that holds the connection now, moving the connection to
    // the room's shard first when the room lives elsewhere.
    void routeJoin(Shard& owner, ConnectionId id, Operation op, std::shared_ptr<Session> session, bool reply);

    boost::asio::io_context& mIo;
    ServerOptions mOptions;
    SteadyClock mClock;
    SharedDirectory mDirectory;
    std::vector<std::unique_ptr<Shard>> mShards;
    std::vector<std::thread> mThreads;
    boost::asio::ip::tcp::acceptor mAcceptor;
    boost::asio::steady_timer mRetry;
    boost::asio::steady_timer mGrace;
    boost::asio::steady_timer mHeartbeat;
    ConnectionId mNextId = 1;
    std::uint16_t mPort = 0;
    std::atomic<bool> mStopping = false;
    std::atomic<std::int64_t> mOpenConnections = 0; // WebSocket sessions, over every shard
    std::atomic<std::int64_t> mLiveSessions = 0;    // every accepted connection not yet ended
    std::atomic<std::int64_t> mChatConnections = 0; // chat WebSocket sessions, over every shard
    std::chrono::steady_clock::time_point mIdleSince;
    // The chat service, touched only on the first loop; its core is none when the chat is off.
    std::unique_ptr<ChatService> mChat;
    chat::ChatCore* chatCore() const { return mChat->core(); }
};

} // namespace mindi::relay
