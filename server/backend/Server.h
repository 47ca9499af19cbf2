// The listener and the threads of the account service: accepts connections on the I/O
// threads, hands each whole request to a worker pool (so a slow database call never holds up
// another connection's reads and writes), and stops gracefully: no new connections, requests
// in flight answered, then the threads end.
#pragma once

#include "Api.h"
#include "LoginLane.h"
#include "Metrics.h"
#include "StaticFiles.h"

#include <utility>

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace mindi::backend {

struct ServerOptions {
    std::string bind = "127.0.0.1";
    uint16_t port = 8450;
    int ioThreads = 2;
    int workers = 8;
    size_t bodyLimit = 64 * 1024;
    int requestTimeout = 30; // seconds for a whole request to arrive, and for an idle keep-alive
    int maxConnections = 10000;
    int maxQueued = 4096;     // requests waiting for a worker; more are refused at once
    int idleExit = 0;         // seconds without a request before the service stops itself; 0: never
    bool manualClock = false; // POST /Test/SetTime moves the clock (tests only)
    bool groupLogins = false; // answer logins in groups (pays off when each read is a round trip)
    std::string staticRoot;   // folder served under /static/; empty: none
};

class Session;

class Server {
public:
    Server(Api& api, Metrics& metrics, Clock& clock, ServerOptions options);
    ~Server();

    // Binds and listens; the port is known afterwards (useful when 0 asked for any port).
    bool listen(std::string& error);
    uint16_t port() const { return mPort; }
    // Runs until stopped by SIGTERM/SIGINT, by the idle limit, or by stop().
    void run();
    void stop();

    // For sessions.
    const ServerOptions& options() const { return mOptions; }
    Api& api() { return mApi; }
    Metrics& metrics() { return mMetrics; }
    Clock& clock() { return mClock; }
    const StaticFiles& staticFiles() const { return mStatic; }
    boost::asio::thread_pool& workers() { return mWorkers; }
    LoginLane& logins() { return mLogins; }
    bool stopping() const { return mStopping.load(); }
    bool admitRequest(); // false when the worker queue is full
    void requestDone();
    void touch();
    void sessionStarted(Session* s, std::weak_ptr<Session> w);
    void sessionEnded(Session* s);

private:
    void accept();
    void beginStop();
    void watchIdle();
    void watchDrain(std::chrono::steady_clock::time_point deadline);

    Api& mApi;
    Metrics& mMetrics;
    Clock& mClock;
    ServerOptions mOptions;
    StaticFiles mStatic{mOptions.staticRoot};
    // Declared before the I/O context so that they outlive it: sessions still queued in it when
    // a stop runs out of time are destroyed with it, and unregister themselves here.
    std::mutex mSessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> mSessions;
    std::atomic<bool> mStopping{false};
    std::atomic<int> mQueued{0};
    std::atomic<int64_t> mLastRequest{0};
    boost::asio::io_context mIo;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mGuard;
    boost::asio::ip::tcp::acceptor mAcceptor;
    boost::asio::signal_set mSignals;
    boost::asio::steady_timer mIdleTimer;
    boost::asio::steady_timer mDrainTimer;
    boost::asio::thread_pool mWorkers;
    LoginLane mLogins{mApi, mWorkers};
    uint16_t mPort = 0;
};

} // namespace mindi::backend
