/*
 * Ties the life of the service to one io_context: after listen() has succeeded, run() arms the
 * signal wait, the accept loop and the optional idle timer, then runs handlers on the calling
 * thread and its helpers. Signals, the idle limit and stop() all end in beginStop, which closes
 * the listener, tells live sessions to stop and polls until sessions and queued requests are gone.
 * The session table holds weak pointers, so it never keeps a connection alive by itself.
 */
#include "Server.h"

#include "Session.h"

#include <csignal>
#include <thread>

namespace mindi::backend {

namespace net = boost::asio;
using tcp = net::ip::tcp;

Server::Server(Api& api, Metrics& metrics, Clock& clock, ServerOptions options)
    : mApi(api), mMetrics(metrics), mClock(clock), mOptions(std::move(options)), mIo(std::max(1, mOptions.ioThreads)),
      mGuard(net::make_work_guard(mIo)), mAcceptor(mIo), mSignals(mIo, SIGINT, SIGTERM), mIdleTimer(mIo),
      mDrainTimer(mIo), mWorkers(static_cast<size_t>(std::max(1, mOptions.workers)))
{}

Server::~Server() { mWorkers.join(); }

bool Server::listen(std::string& error)
{
    boost::system::error_code ec;
    auto address = net::ip::make_address(mOptions.bind, ec);
    if (ec) {
        error = "not an address: " + mOptions.bind;
        return false;
    }
    tcp::endpoint ep(address, mOptions.port);
    mAcceptor.open(ep.protocol(), ec);
    if (!ec)
        mAcceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        mAcceptor.bind(ep, ec);
    if (!ec)
        mAcceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + mOptions.bind + ":" + std::to_string(mOptions.port) + ": " + ec.message();
        return false;
    }
    mPort = mAcceptor.local_endpoint().port();
    return true;
}

void Server::run()
{
    // Idle time counts from here. Left at 0, the first idle check could take the whole age of the
    // steady clock for idle time and stop the service at once.
    mLastRequest = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    mSignals.async_wait([this](boost::system::error_code ec, int) {
        if (!ec)
            beginStop();
    });
    accept();
    if (mOptions.idleExit > 0)
        watchIdle();
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread also runs the context: ioThreads 2 starts one extra
    // thread.
    for (int i = 1; i < mOptions.ioThreads; ++i)
        threads.emplace_back([this] { mIo.run(); });
    mIo.run();
    for (auto& t : threads)
        t.join();
    // Every session has ended; let the workers finish what they hold.
    mWorkers.join();
}

void Server::stop()
{
    // Posted so that the stop runs on an I/O thread, whichever thread asks for it.
    net::post(mIo, [this] { beginStop(); });
}

void Server::accept()
{
    // The socket gets a strand of its own, so handlers of one connection do not overlap even with
    // several I/O threads.
    mAcceptor.async_accept(net::make_strand(mIo), [this](boost::system::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || mStopping)
                return;
            accept();
            return;
        }
        if (mStopping)
            return;
        // The count rises in the Session constructor and falls in its destructor. A connection
        // over the limit is closed without an answer and accepting goes on.
        if (mMetrics.openConnections() >= mOptions.maxConnections) {
            boost::system::error_code ignored;
            socket.close(ignored);
        } else {
            socket.set_option(tcp::no_delay(true), ec);
            std::make_shared<Session>(std::move(socket), *this)->start();
        }
        accept();
    });
}

void Server::beginStop()
{
    // A signal, the idle timer and stop() can all arrive here; the exchange lets the first one
    // through.
    if (mStopping.exchange(true))
        return;
    boost::system::error_code ec;
    mAcceptor.close(ec);
    mSignals.cancel(ec);
    mIdleTimer.cancel();
    // Strong pointers are gathered under the lock and released after it, because ~Session takes
    // the same mutex in sessionEnded.
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard lock(mSessionsMutex);
        for (auto& [raw, weak] : mSessions)
            if (auto s = weak.lock())
                live.push_back(std::move(s));
    }
    for (auto& s : live)
        net::post(s->executorForStop(), [s] { s->onStop(); });
    watchDrain(std::chrono::steady_clock::now() + std::chrono::seconds(15));
}

void Server::watchDrain(std::chrono::steady_clock::time_point deadline)
{
    bool empty;
    {
        std::lock_guard lock(mSessionsMutex);
        empty = mSessions.empty();
    }
    // Releasing the guard lets run() return once no handlers are left. If sessions remain at the
    // deadline, the context is stopped outright.
    if ((empty && mQueued.load() == 0) || std::chrono::steady_clock::now() > deadline) {
        mGuard.reset();
        if (!empty)
            mIo.stop();
        return;
    }
    mDrainTimer.expires_after(std::chrono::milliseconds(20));
    mDrainTimer.async_wait([this, deadline](boost::system::error_code) { watchDrain(deadline); });
}

void Server::watchIdle()
{
    mIdleTimer.expires_after(std::chrono::seconds(1));
    mIdleTimer.async_wait([this](boost::system::error_code ec) {
        if (ec || mStopping)
            return;
        int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
        if (now - mLastRequest.load() >= mOptions.idleExit) {
            beginStop();
            return;
        }
        watchIdle();
    });
}

bool Server::admitRequest()
{
    // fetch_add returns the count before the call: with maxQueued 4096, a request that finds 4096
    // waiting is refused and its increment taken back. An admitted request must be matched by one
    // requestDone.
    if (mQueued.fetch_add(1) >= mOptions.maxQueued) {
        mQueued.fetch_sub(1);
        return false;
    }
    return true;
}

void Server::requestDone() { mQueued.fetch_sub(1); }

void Server::touch()
{
    mLastRequest = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
                       .count();
}

void Server::sessionStarted(Session* s, std::weak_ptr<Session> w)
{
    std::lock_guard lock(mSessionsMutex);
    mSessions.emplace(s, std::move(w));
}

void Server::sessionEnded(Session* s)
{
    std::lock_guard lock(mSessionsMutex);
    mSessions.erase(s);
}

} // namespace mindi::backend
