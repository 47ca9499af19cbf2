#include "RelayServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace mindi::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

bool quietError(const beast::error_code& ec)
{
    return ec == asio::error::operation_aborted || ec == websocket::error::closed || ec == http::error::end_of_stream ||
           ec == asio::error::eof || ec == asio::error::connection_reset || ec == beast::error::timeout ||
           ec == websocket::error::message_too_big;
}

std::int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A TCP socket that counts the bytes read from it. The WebSocket stream reads ahead into a
// buffer of its own; comparing what it read with what the frames it delivered can have used
// tells whether the next frame may already be waiting there.
class CountingSocket {
public:
    using executor_type = tcp::socket::executor_type;

    explicit CountingSocket(tcp::socket socket) : mSocket(std::move(socket)) {}
    executor_type get_executor() noexcept { return mSocket.get_executor(); }
    tcp::socket& socket() { return mSocket; }
    std::uint64_t bytesRead() const { return mBytesRead; }

    template <typename Buffers, typename Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler)
    {
        mSocket.async_read_some(
            buffers, [this, h = std::forward<Handler>(handler)](beast::error_code ec, std::size_t n) mutable {
                mBytesRead += n;
                h(ec, n);
            });
    }
    template <typename Buffers, typename Handler>
    void async_write_some(const Buffers& buffers, Handler&& handler)
    {
        mSocket.async_write_some(buffers, std::forward<Handler>(handler));
    }

private:
    tcp::socket mSocket;
    std::uint64_t mBytesRead = 0;
};

template <typename Handler>
void async_teardown(beast::role_type role, CountingSocket& socket, Handler&& handler)
{
    websocket::async_teardown(role, socket.socket(), std::forward<Handler>(handler));
}

inline void teardown(beast::role_type role, CountingSocket& socket, beast::error_code& ec)
{
    websocket::teardown(role, socket.socket(), ec);
}

inline void beast_close_socket(CountingSocket& socket)
{
    beast::error_code ignored;
    socket.socket().close(ignored);
}

// The fewest bytes a masked client frame with this payload takes on the wire.
std::uint64_t leastFrameBytes(std::size_t payload)
{
    return payload + 4 + (payload < 126 ? 2 : payload < 65536 ? 4 : 10);
}

// The frames waiting for one connection's socket. Holds no memory until used, and keeps
// what it has grown to while the connection is busy.
template <typename T>
class FrameQueue {
public:
    bool empty() const { return mHead == mItems.size(); }
    std::size_t size() const { return mItems.size() - mHead; }
    T& front() { return mItems[mHead]; }
    void push_back(T item) { mItems.push_back(std::move(item)); }
    void pop_front()
    {
        mItems[mHead++] = T{};
        if (mHead == mItems.size()) {
            mItems.clear();
            mHead = 0;
            if (mItems.capacity() > 64)
                mItems.shrink_to_fit();
        }
    }
    void clear()
    {
        mItems.clear();
        mItems.shrink_to_fit();
        mHead = 0;
    }

private:
    std::vector<T> mItems;
    std::size_t mHead = 0;
};

bool isJoin(const Operation& op)
{
    return std::holds_alternative<OpJoinRoom>(op) || std::holds_alternative<OpJoinRandomRoom>(op);
}

} // namespace

// One event loop: its thread, its core (the rooms created here and the connections now in
// them or on their way), the sessions whose sockets it serves, and their metrics.
struct RelayServer::Shard final : EventSink {
    Shard(RelayServer& owner, unsigned number, asio::io_context* given)
        : ownIo(given ? nullptr : std::make_unique<asio::io_context>(1)), io(given ? *given : *ownIo),
          work(asio::make_work_guard(io)), server(owner), index(number), directory(owner.mDirectory, number),
          core(owner.mClock, directory, *this, owner.mOptions.core), tick(io)
    {}

    void deliver(std::span<const ConnectionId> to, const Event& event) override;
    void close(ConnectionId connection) override;
    // Queues an encoded event for one of this loop's sessions.
    void queueTo(ConnectionId id, const std::shared_ptr<const std::string>& frame, std::int64_t createdUs);
    void closeSession(ConnectionId id);

    std::unique_ptr<asio::io_context> ownIo; // every loop but the first
    asio::io_context& io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    RelayServer& server;
    unsigned index;
    ShardDirectory directory;
    RelayCore core;
    ServerMetrics metrics;
    std::unordered_map<ConnectionId, std::shared_ptr<Session>> sessions;
    asio::steady_timer tick;
    std::vector<std::vector<ConnectionId>> remote; // receivers of one event, by their loop
};

// One client connection: first an HTTP request, then either a plain reply or a WebSocket.
class RelayServer::Session : public std::enable_shared_from_this<RelayServer::Session> {
public:
    Session(RelayServer& server, Shard& home, tcp::socket socket, ConnectionId id)
        : mServer(server), mHome(home), mStream(std::make_unique<beast::tcp_stream>(std::move(socket))), mId(id),
          mOwner(home.index)
    {}

    ConnectionId id() const { return mId; }

    void start()
    {
        mStream->expires_after(std::chrono::seconds(10));
        mParser = std::make_unique<http::request_parser<http::empty_body>>();
        mParser->header_limit(8 * 1024);
        mParser->body_limit(0);
        http::async_read(*mStream, mBuffer, *mParser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
    }

    // Queues one encoded event. The frame is shared with every other receiver.
    void queue(const std::shared_ptr<const std::string>& frame, std::int64_t createdUs)
    {
        if (!mWs || mClosing)
            return;
        if (mQueue.size() >= mServer.mOptions.sendQueueFrames ||
            mQueuedBytes + frame->size() > mServer.mOptions.sendQueueBytes) {
            overload();
            return;
        }
        mQueue.push_back(Pending{frame, createdUs});
        mQueuedBytes += frame->size();
        ++mHome.metrics.queuedFrames;
        if (static_cast<std::int64_t>(mQueue.size()) > mHome.metrics.maxQueueDepth)
            mHome.metrics.maxQueueDepth = static_cast<std::int64_t>(mQueue.size());
        if (!mWriting)
            writeNext();
    }

    // Sends what is queued, then closes the WebSocket with `reason`.
    void closeAfterFlush(websocket::close_code code, std::string reason)
    {
        if (mClosing)
            return;
        mClosing = true;
        mClosingSince = std::chrono::steady_clock::now();
        mCloseReason = websocket::close_reason(code, reason);
        if (!mWriting)
            closeNow();
    }

private:
    struct Pending {
        std::shared_ptr<const std::string> frame;
        std::int64_t createdUs;
    };

    void onRequest(beast::error_code ec)
    {
        if (ec) {
            end();
            return;
        }
        http::request<http::empty_body> req = mParser->release();
        mParser.reset();
        if (websocket::is_upgrade(req)) {
            mStream->expires_never();
            // The WebSocket runs on the bare socket: its own timer covers the handshakes.
            mWs.emplace(mStream->release_socket());
            mStream.reset();
            mWs->set_option(
                websocket::stream_base::timeout{std::chrono::seconds(10), websocket::stream_base::none(), false});
            mWs->read_message_max(mServer.mOptions.maxFrameBytes);
            // Unmasked, unfragmented server frames are written straight from the shared buffer;
            // a small write buffer keeps each idle connection small.
            mWs->auto_fragment(false);
            mWs->write_buffer_bytes(256);
            mWs->binary(true);
            mWs->set_option(websocket::stream_base::decorator(
                [](websocket::response_type& res) { res.set(http::field::server, "mindi-relay"); }));
            mWs->async_accept(req, [self = shared_from_this()](beast::error_code e) { self->onAccept(e); });
            return;
        }
        replyHttp(req);
    }

    void replyHttp(const http::request<http::empty_body>& req)
    {
        auto res = std::make_shared<http::response<http::string_body>>();
        res->version(req.version());
        res->keep_alive(false);
        res->set(http::field::server, "mindi-relay");
        if (req.method() != http::verb::get) {
            res->result(http::status::method_not_allowed);
            res->body() = "only GET\n";
        } else if (req.target() == "/health") {
            res->result(mServer.mStopping ? http::status::service_unavailable : http::status::ok);
            res->set(http::field::content_type, "text/plain");
            res->body() = mServer.mStopping ? "stopping\n" : "ok\n";
        } else if (req.target() == "/metrics") {
            res->result(http::status::ok);
            res->set(http::field::content_type, "text/plain; version=0.0.4");
            // Every loop adds its figures on its own thread; the reply goes out from here after.
            mServer.renderMetrics(mHome.index, [self = shared_from_this(), res](std::string text) {
                res->body() = std::move(text);
                self->writeHttp(res);
            });
            return;
        } else {
            res->result(http::status::not_found);
            res->body() = "not found\n";
        }
        writeHttp(res);
    }

    void writeHttp(const std::shared_ptr<http::response<http::string_body>>& res)
    {
        res->prepare_payload();
        http::async_write(*mStream, *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->mStream->socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->end();
        });
    }

    void onAccept(beast::error_code ec)
    {
        if (ec) {
            end();
            return;
        }
        beast::error_code ignored;
        mWs->next_layer().socket().set_option(tcp::no_delay(true), ignored);
        mBuffer.clear();
        mBuffer.shrink_to_fit();
        // A WebSocket ping keeps the connection alive like any operation.
        mWs->control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping && mInCore)
                heard();
        });
        mInCore = true;
        mCounted = true;
        ++mHome.metrics.connections;
        ++mServer.mOpenConnections;
        mHome.core.open(mId);
        if (mServer.mStopping)
            mHome.core.drop(mId, DisconnectCause::DisconnectByServerLogic, "relay shutting down");
        read();
    }

    // An idle connection waits for bytes with the reactor's small wait operation; the
    // WebSocket read (a much larger operation) starts only when there is something to read.
    void read()
    {
        // Bytes read ahead past the frames delivered so far: the next frame may be there already.
        if (mWs->next_layer().bytesRead() > mFrameBytes) {
            readFrame();
            return;
        }
        mWs->next_layer().socket().async_wait(tcp::socket::wait_read,
                                              [self = shared_from_this()](beast::error_code ec) {
                                                  if (ec) {
                                                      self->end();
                                                      return;
                                                  }
                                                  self->readFrame();
                                              });
    }
    void readFrame()
    {
        mWs->async_read(mBuffer,
                        [self = shared_from_this()](beast::error_code e, std::size_t n) { self->onRead(e, n); });
    }

    void onRead(beast::error_code ec, std::size_t bytes)
    {
        if (ec) {
            // An oversized frame: the stream has already answered with close code 1009.
            if (ec == websocket::error::message_too_big)
                ++mHome.metrics.badFrames;
            if (!quietError(ec))
                std::fprintf(stderr, "mindi-relay: connection %llu: read: %s\n", static_cast<unsigned long long>(mId),
                             ec.message().c_str());
            end();
            return;
        }
        ++mHome.metrics.framesIn;
        mHome.metrics.bytesIn += bytes;
        mFrameBytes += leastFrameBytes(bytes);
        if (mClosing) {
            mBuffer.consume(mBuffer.size());
            read();
            return;
        }
        if (!mWs->got_binary()) {
            badFrame("text frames are not spoken here");
            return;
        }
        auto data = mBuffer.cdata();
        std::string_view view(static_cast<const char*>(data.data()), data.size());
        DecodeLimits limits;
        limits.maxFrameBytes = mServer.mOptions.maxFrameBytes;
        auto op = decodeOperation(view, limits);
        mBuffer.consume(mBuffer.size());
        if (!op) {
            badFrame(std::string("bad frame: ") + describe(op.error));
            return;
        }
        submit(std::move(*op.value));
        // An idle connection holds no read buffer of its own (the stream keeps a small one).
        mBuffer.shrink_to_fit();
        read();
    }

    // A frame the relay cannot take: tell the client why and close; nobody else notices more
    // than a departure.
    void badFrame(const std::string& reason)
    {
        ++mHome.metrics.badFrames;
        if (mInCore) {
            // drop() sends Disconnected and closes through the sink, with this reason.
            mPolicyReason = reason;
            dropInCore(reason);
        } else {
            closeAfterFlush(websocket::close_code::policy_error, reason);
        }
        // Keep reading so the close handshake completes.
        mBuffer.consume(mBuffer.size());
        if (mWs && !mReadFailed)
            readAfterClose();
    }

    void readAfterClose()
    {
        mWs->async_read(mBuffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->mReadFailed = true;
                self->end();
                return;
            }
            self->mBuffer.consume(self->mBuffer.size());
            self->readAfterClose();
        });
    }

    void overload()
    {
        ++mHome.metrics.overloadCloses;
        mHome.metrics.queuedFrames -= static_cast<std::int64_t>(mQueue.size());
        if (mWriting) {
            // Keep the frame being written; drop the rest.
            Pending head = std::move(mQueue.front());
            mQueue.clear();
            mQueue.push_back(std::move(head));
            ++mHome.metrics.queuedFrames;
            mQueuedBytes = mQueue.front().frame->size();
        } else {
            mQueue.clear();
            mQueuedBytes = 0;
        }
        if (mInCore) {
            mInCore = false;
            leaveCore();
        }
        closeAfterFlush(websocket::close_code::try_again_later, "send queue full");
    }

    void writeNext()
    {
        mWriting = true;
        mWs->async_write(asio::buffer(*mQueue.front().frame),
                         [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->onWrite(ec, n); });
    }

    void onWrite(beast::error_code ec, std::size_t bytes)
    {
        mWriting = false;
        if (ec || mEnded) {
            end(); // counts the frames that will never go out
            mQueue.clear();
            return;
        }
        Pending done = std::move(mQueue.front());
        mQueue.pop_front();
        mQueuedBytes -= done.frame->size();
        --mHome.metrics.queuedFrames;
        ++mHome.metrics.framesOut;
        mHome.metrics.bytesOut += bytes;
        mHome.metrics.sendLatency.observe(nowMicros() - done.createdUs);
        if (!mQueue.empty())
            writeNext();
        else if (mClosing)
            closeNow();
    }

    void closeNow()
    {
        if (mCloseSent || !mWs)
            return;
        mCloseSent = true;
        // The pending read finishes with `closed` and ends the session; a short deadline covers
        // a peer that never answers the close.
        auto deadline = mServer.mStopping ? std::chrono::milliseconds(500) : std::chrono::milliseconds(2000);
        mWs->set_option(websocket::stream_base::timeout{deadline, websocket::stream_base::none(), false});
        mWs->async_close(mCloseReason, [self = shared_from_this()](beast::error_code) {});
    }

    // The connection is finished: the core forgets it (if it had not already) and the server
    // lets go of the session.
    void end()
    {
        if (mEnded)
            return;
        mEnded = true;
        mHome.metrics.queuedFrames -= static_cast<std::int64_t>(mQueue.size());
        // A write in flight still reads the frame at the head: keep it until the write ends.
        if (mWriting) {
            Pending head = std::move(mQueue.front());
            mQueue.clear();
            mQueue.push_back(std::move(head));
        } else {
            mQueue.clear();
        }
        // Nothing more goes either way; closing the socket ends a write to a peer that stopped reading.
        if (mWs) {
            beast::error_code ignored;
            mWs->next_layer().socket().close(ignored);
        }
        if (mInCore) {
            mInCore = false;
            leaveCore();
        }
        mServer.sessionEnded(mHome, mId);
    }

    // ---- the core that holds this connection now: this loop's, or a room's on another loop ----

    Shard& owner() const { return *mServer.mShards[mOwner]; }
    bool ownedHere() const { return mOwner == mHome.index; }

    // Hands one operation to the core. A room join may move the connection to another shard:
    // until that shard has it, later operations wait here so they keep their order.
    void submit(Operation op)
    {
        if (mGated) {
            mHeld.push_back(std::move(op));
            return;
        }
        if (mServer.shardCount() > 1 && isJoin(op)) {
            if (ownedHere()) {
                mServer.routeJoin(mHome, mId, std::move(op), shared_from_this(), false);
            } else {
                mGated = true;
                asio::post(owner().io, [&server = mServer, &from = owner(), id = mId, op = std::move(op),
                                        self = shared_from_this()]() mutable {
                    server.routeJoin(from, id, std::move(op), std::move(self), true);
                });
            }
            return;
        }
        if (ownedHere())
            mHome.core.handle(mId, op);
        else
            asio::post(owner().io, [&to = owner(), id = mId, op = std::move(op)] { to.core.handle(id, op); });
    }

    // The shard `shard` holds the connection now; what waited goes there in order.
    void ungate(unsigned shard)
    {
        mOwner = shard;
        mGated = false;
        std::vector<Operation> held;
        held.swap(mHeld);
        for (Operation& op : held)
            submit(std::move(op));
        if (mGated)
            return;
        if (mDropHeld) {
            std::string reason = std::move(*mDropHeld);
            mDropHeld.reset();
            dropInCore(reason);
        }
        if (mLostHeld) {
            mLostHeld = false;
            leaveCore();
        }
    }

    void heard()
    {
        if (mGated)
            return;
        if (ownedHere())
            mHome.core.heard(mId);
        else
            asio::post(owner().io, [&to = owner(), id = mId] { to.core.heard(id); });
    }

    // The core forgets the connection (no event goes back).
    void leaveCore()
    {
        if (mGated) {
            mLostHeld = true;
            return;
        }
        if (ownedHere())
            mHome.core.lost(mId);
        else
            asio::post(owner().io, [&to = owner(), id = mId] { to.core.lost(id); });
    }

    void dropInCore(const std::string& reason)
    {
        if (mGated) {
            mDropHeld = reason;
            return;
        }
        if (ownedHere())
            mHome.core.drop(mId, DisconnectCause::DisconnectByServerLogic, reason);
        else
            asio::post(owner().io, [&to = owner(), id = mId, reason] {
                to.core.drop(id, DisconnectCause::DisconnectByServerLogic, reason);
            });
    }

    friend class RelayServer;
    friend struct RelayServer::Shard;

    RelayServer& mServer;
    Shard& mHome; // the loop this connection's socket is served on

    std::unique_ptr<beast::tcp_stream> mStream; // the HTTP phase only
    std::optional<websocket::stream<CountingSocket>> mWs;
    std::uint64_t mFrameBytes = 0; // a lower bound of the bytes the delivered frames used
    std::unique_ptr<http::request_parser<http::empty_body>> mParser;
    beast::flat_buffer mBuffer;
    ConnectionId mId;
    FrameQueue<Pending> mQueue;
    std::size_t mQueuedBytes = 0;
    bool mWriting = false;
    bool mClosing = false;
    bool mCloseSent = false;
    bool mInCore = false;
    bool mEnded = false;
    bool mReadFailed = false;
    bool mCounted = false; // counted among the open WebSocket connections
    std::optional<std::string> mPolicyReason;
    unsigned mOwner;      // the shard whose core holds the connection
    bool mGated = false;  // moving to another shard: operations wait
    bool mLostHeld = false;
    std::optional<std::string> mDropHeld;
    std::vector<Operation> mHeld;
    std::chrono::steady_clock::time_point mClosingSince;
    websocket::close_reason mCloseReason{websocket::close_code::normal};
};

RelayServer::RelayServer(asio::io_context& io, ServerOptions options)
    : mIo(io), mOptions(std::move(options)), mAcceptor(io), mRetry(io), mGrace(io),
      mIdleSince(std::chrono::steady_clock::now())
{
    unsigned count = std::max(1u, mOptions.threads);
    for (unsigned i = 0; i < count; ++i)
        mShards.push_back(std::make_unique<Shard>(*this, i, i == 0 ? &mIo : nullptr));
    for (auto& shard : mShards)
        shard->remote.resize(count);
}

RelayServer::~RelayServer()
{
    for (std::size_t i = 1; i < mShards.size(); ++i)
        mShards[i]->io.stop();
    for (std::thread& t : mThreads)
        t.join();
}

bool RelayServer::start(std::string& error)
{
    beast::error_code ec;
    auto address = asio::ip::make_address(mOptions.bind, ec);
    if (ec) {
        error = "bad bind address \"" + mOptions.bind + "\"";
        return false;
    }
    tcp::endpoint endpoint(address, mOptions.port);
    mAcceptor.open(endpoint.protocol(), ec);
    if (!ec)
        mAcceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        mAcceptor.bind(endpoint, ec);
    if (!ec)
        mAcceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + mOptions.bind + ":" + std::to_string(mOptions.port) + ": " + ec.message();
        return false;
    }
    mPort = mAcceptor.local_endpoint().port();
    for (std::size_t i = 1; i < mShards.size(); ++i)
        mThreads.emplace_back([&io = mShards[i]->io] { io.run(); });
    accept();
    for (auto& shard : mShards)
        runOnShard(shard->index, [this, &s = *shard] {
            s.tick.expires_after(mOptions.tickInterval);
            s.tick.async_wait([this, &s](beast::error_code e) {
                if (!e)
                    onTick(s);
            });
        });
    return true;
}

void RelayServer::runOnShard(unsigned shard, std::function<void()> work)
{
    asio::post(mShards[shard]->io, std::move(work));
}

void RelayServer::accept()
{
    // Connections are spread over the loops in turn; each socket is served by its own loop.
    ConnectionId id = mNextId++;
    Shard& home = *mShards[id % mShards.size()];
    mAcceptor.async_accept(home.io, [this, id, &home](beast::error_code ec, tcp::socket socket) {
        if (mStopping)
            return;
        if (ec) {
            if (ec == asio::error::operation_aborted)
                return;
            // Out of descriptors and the like: wait a little instead of spinning.
            std::fprintf(stderr, "mindi-relay: accept: %s\n", ec.message().c_str());
            mRetry.expires_after(std::chrono::milliseconds(100));
            mRetry.async_wait([this](beast::error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        ++mShards[0]->metrics.accepted;
        ++mLiveSessions;
        auto open = [this, id, &home](tcp::socket s) {
            auto session = std::make_shared<Session>(*this, home, std::move(s), id);
            home.sessions.emplace(id, session);
            session->start();
        };
        if (&home == mShards[0].get())
            open(std::move(socket));
        else
            asio::post(home.io, [open, s = std::move(socket)]() mutable { open(std::move(s)); });
        accept();
    });
}

void RelayServer::routeJoin(Shard& owner, ConnectionId id, Operation op, std::shared_ptr<Session> session, bool reply)
{
    Shard& home = *mShards[id % mShards.size()];
    std::optional<unsigned> target;
    std::string version = owner.core.appVersionOf(id);
    if (!version.empty()) {
        if (const auto* join = std::get_if<OpJoinRoom>(&op))
            target = mDirectory.shardOf(version, join->name);
        else if (const auto* random = std::get_if<OpJoinRandomRoom>(&op))
            target = mDirectory.findRandomShard(version, LobbyKey{random->lobbyName, random->lobbyType},
                                                random->filter, random->expectedMaxPlayers);
    }
    if (target && *target != owner.index) {
        if (RelayCore::Handoff moved = owner.core.release(id)) {
            if (!reply)
                session->mGated = true; // this is the session's own loop
            Shard& to = *mShards[*target];
            asio::post(to.io, [this, &to, &home, id, moved = std::move(moved), op = std::move(op),
                               session = std::move(session)]() mutable {
                to.core.adopt(std::move(moved));
                to.core.handle(id, op);
                if (mStopping)
                    to.core.drop(id, DisconnectCause::DisconnectByServerLogic, "relay shutting down");
                if (&to == &home)
                    session->ungate(to.index);
                else
                    asio::post(home.io, [session, shard = to.index] { session->ungate(shard); });
            });
            return;
        }
    }
    // The room is here, or nowhere (the core gives the refusal), or the connection is still in
    // a room (the core refuses that too).
    owner.core.handle(id, op);
    if (reply)
        asio::post(home.io, [session, shard = owner.index] { session->ungate(shard); });
}

void RelayServer::sessionEnded(Shard& home, ConnectionId id)
{
    auto it = home.sessions.find(id);
    if (it == home.sessions.end())
        return;
    if (it->second->mCounted) {
        --home.metrics.connections;
        --mOpenConnections;
    }
    // The session may be running this very call; let it go once the handler returns.
    std::shared_ptr<Session> keep = std::move(it->second);
    home.sessions.erase(it);
    asio::post(home.io, [keep] {});
    --mLiveSessions;
    finishIfDone();
}

void RelayServer::Shard::deliver(std::span<const ConnectionId> to, const Event& event)
{
    auto frame = std::make_shared<std::string>();
    encodeInto(event, *frame);
    std::shared_ptr<const std::string> shared = std::move(frame);
    std::int64_t created = nowMicros();
    std::size_t loops = remote.size();
    if (loops == 1) {
        for (ConnectionId id : to)
            queueTo(id, shared, created);
        return;
    }
    // Receivers served here get the frame at once; each other loop gets one post for all of its own.
    for (ConnectionId id : to) {
        std::size_t h = id % loops;
        if (h == index)
            queueTo(id, shared, created);
        else
            remote[h].push_back(id);
    }
    for (std::size_t h = 0; h < loops; ++h) {
        if (remote[h].empty())
            continue;
        Shard& there = *server.mShards[h];
        asio::post(there.io, [&there, shared, created, ids = std::move(remote[h])] {
            for (ConnectionId id : ids)
                there.queueTo(id, shared, created);
        });
        remote[h].clear();
    }
}

void RelayServer::Shard::queueTo(ConnectionId id, const std::shared_ptr<const std::string>& frame,
                                 std::int64_t createdUs)
{
    auto it = sessions.find(id);
    if (it != sessions.end())
        it->second->queue(frame, createdUs);
}

void RelayServer::Shard::close(ConnectionId connection)
{
    std::size_t h = connection % remote.size();
    if (h == index) {
        closeSession(connection);
        return;
    }
    Shard& there = *server.mShards[h];
    asio::post(there.io, [&there, connection] { there.closeSession(connection); });
}

void RelayServer::Shard::closeSession(ConnectionId id)
{
    auto it = sessions.find(id);
    if (it == sessions.end())
        return;
    Session& s = *it->second;
    s.mInCore = false;
    if (s.mPolicyReason)
        s.closeAfterFlush(websocket::close_code::policy_error, *s.mPolicyReason);
    else
        s.closeAfterFlush(websocket::close_code::normal, "");
}

void RelayServer::onTick(Shard& shard)
{
    shard.core.tick();
    // A peer that stopped reading never lets a last write or the close finish: cut it off.
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Session>> stuck;
    for (const auto& [id, s] : shard.sessions)
        if (s->mClosing && now - s->mClosingSince > std::chrono::seconds(3))
            stuck.push_back(s);
    for (auto& s : stuck)
        s->end();
    if (shard.index == 0 && mOptions.idleExit && !mStopping) {
        if (mOpenConnections > 0)
            mIdleSince = now;
        else if (now - mIdleSince >= *mOptions.idleExit) {
            std::fprintf(stderr, "mindi-relay: idle, exiting\n");
            shutdown();
            return;
        }
    }
    if (mStopping)
        return;
    shard.tick.expires_after(mOptions.tickInterval);
    shard.tick.async_wait([this, &shard](beast::error_code e) {
        if (!e)
            onTick(shard);
    });
}

void RelayServer::shutdown()
{
    if (mStopping)
        return;
    mStopping = true;
    beast::error_code ignored;
    mAcceptor.close(ignored);
    mRetry.cancel();
    mGrace.expires_after(mOptions.shutdownGrace);
    mGrace.async_wait([this](beast::error_code e) {
        if (!e)
            for (auto& shard : mShards)
                shard->io.stop();
    });
    stopShard(*mShards[0]);
    for (std::size_t i = 1; i < mShards.size(); ++i)
        runOnShard(static_cast<unsigned>(i), [this, &s = *mShards[i]] { stopShard(s); });
    finishIfDone();
}

void RelayServer::stopShard(Shard& shard)
{
    shard.tick.cancel();
    for (ConnectionId id : shard.core.connectionIds())
        shard.core.drop(id, DisconnectCause::DisconnectByServerLogic, "relay shutting down");
    std::vector<std::shared_ptr<Session>> plain;
    for (const auto& [id, s] : shard.sessions)
        if (!s->mWs && s->mStream)
            plain.push_back(s);
    for (auto& s : plain)
        s->mStream->close();
}

void RelayServer::finishIfDone()
{
    if (!mStopping || mLiveSessions != 0)
        return;
    asio::post(mIo, [this] {
        mGrace.cancel();
        for (auto& shard : mShards)
            shard->io.stop();
    });
}

void RelayServer::renderMetrics(unsigned fromShard, std::function<void(std::string)> done)
{
    struct Gather {
        std::mutex mutex;
        ServerMetrics metrics;
        CoreCounters core;
        std::size_t rooms = 0;
        std::size_t remaining = 0;
        unsigned from = 0;
        std::function<void(std::string)> done;
    };
    auto gather = std::make_shared<Gather>();
    gather->remaining = mShards.size();
    gather->from = fromShard;
    gather->done = std::move(done);
    for (auto& shard : mShards)
        runOnShard(shard->index, [this, gather, &s = *shard] {
            {
                std::lock_guard lock(gather->mutex);
                gather->metrics.add(s.metrics);
                const CoreCounters& c = s.core.counters();
                gather->core.operationsIn += c.operationsIn;
                gather->core.messagesIn += c.messagesIn;
                gather->core.eventsOut += c.eventsOut;
                gather->core.timeouts += c.timeouts;
                gather->core.limitCloses += c.limitCloses;
                gather->core.roomJoins += c.roomJoins;
                gather->rooms += s.core.roomCount();
                if (--gather->remaining != 0)
                    return;
            }
            std::string text = gather->metrics.render(gather->core, gather->rooms);
            runOnShard(gather->from, [gather, text = std::move(text)]() mutable { gather->done(std::move(text)); });
        });
}

} // namespace mindi::relay
