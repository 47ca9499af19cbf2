#include "RelayServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>
#include <deque>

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

} // namespace

// One client connection: first an HTTP request, then either a plain reply or a WebSocket.
class RelayServer::Session : public std::enable_shared_from_this<RelayServer::Session> {
public:
    Session(RelayServer& server, tcp::socket socket, ConnectionId id)
        : mServer(server), mStream(std::make_unique<beast::tcp_stream>(std::move(socket))), mId(id)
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
        ++mServer.mMetrics.queuedFrames;
        if (static_cast<std::int64_t>(mQueue.size()) > mServer.mMetrics.maxQueueDepth)
            mServer.mMetrics.maxQueueDepth = static_cast<std::int64_t>(mQueue.size());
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
        if (websocket::is_upgrade(req) && req.target() == ChatEndpoint::PATH) {
            mServer.mChat->take(mStream->release_socket(), std::move(req));
            end();
            return;
        }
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
            res->body() = mServer.renderMetrics();
        } else {
            res->result(http::status::not_found);
            res->body() = "not found\n";
        }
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
                mServer.mCore.heard(mId);
        });
        mInCore = true;
        mCounted = true;
        mServer.sessionOpened(shared_from_this());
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
                ++mServer.mMetrics.badFrames;
            if (!quietError(ec))
                std::fprintf(stderr, "mindi-relay: connection %llu: read: %s\n", static_cast<unsigned long long>(mId),
                             ec.message().c_str());
            end();
            return;
        }
        ++mServer.mMetrics.framesIn;
        mServer.mMetrics.bytesIn += bytes;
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
        mServer.mCore.handle(mId, *op.value);
        // An idle connection holds no read buffer of its own (the stream keeps a small one).
        mBuffer.shrink_to_fit();
        read();
    }

    // A frame the relay cannot take: tell the client why and close; nobody else notices more
    // than a departure.
    void badFrame(const std::string& reason)
    {
        ++mServer.mMetrics.badFrames;
        if (mInCore) {
            // drop() sends Disconnected and closes through the sink, with this reason.
            mPolicyReason = reason;
            mServer.mCore.drop(mId, DisconnectCause::DisconnectByServerLogic, reason);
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
        ++mServer.mMetrics.overloadCloses;
        mServer.mMetrics.queuedFrames -= static_cast<std::int64_t>(mQueue.size());
        if (mWriting) {
            // Keep the frame being written; drop the rest.
            Pending head = std::move(mQueue.front());
            mQueue.clear();
            mQueue.push_back(std::move(head));
            ++mServer.mMetrics.queuedFrames;
            mQueuedBytes = mQueue.front().frame->size();
        } else {
            mQueue.clear();
            mQueuedBytes = 0;
        }
        if (mInCore) {
            mInCore = false;
            mServer.sessionLeftCore(mId);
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
        --mServer.mMetrics.queuedFrames;
        ++mServer.mMetrics.framesOut;
        mServer.mMetrics.bytesOut += bytes;
        mServer.mMetrics.sendLatency.observe(nowMicros() - done.createdUs);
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
        mServer.mMetrics.queuedFrames -= static_cast<std::int64_t>(mQueue.size());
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
        bool inCore = mInCore;
        mInCore = false;
        mServer.sessionEnded(mId, inCore);
    }

    friend class RelayServer;

    RelayServer& mServer;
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
    std::chrono::steady_clock::time_point mClosingSince;
    websocket::close_reason mCloseReason{websocket::close_code::normal};
};

RelayServer::RelayServer(asio::io_context& io, ServerOptions options)
    : mIo(io), mOptions(std::move(options)), mCore(mClock, mDirectory, *this, mOptions.core), mAcceptor(io), mTick(io),
      mRetry(io), mGrace(io), mIdleSince(std::chrono::steady_clock::now()),
      mChat(std::make_unique<ChatEndpoint>(io, mOptions.chat, [this] { asio::post(mIo, [this] { finishIfDone(); }); }))
{}

RelayServer::~RelayServer() = default;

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
    accept();
    mTick.expires_after(mOptions.tickInterval);
    mTick.async_wait([this](beast::error_code e) {
        if (!e)
            onTick();
    });
    return true;
}

void RelayServer::accept()
{
    mAcceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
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
        ++mMetrics.accepted;
        ConnectionId id = mNextId++;
        auto session = std::make_shared<Session>(*this, std::move(socket), id);
        mSessions.emplace(id, session);
        session->start();
        accept();
    });
}

void RelayServer::sessionOpened(const std::shared_ptr<Session>& session)
{
    ++mMetrics.connections;
    mCore.open(session->id());
    if (mStopping)
        mCore.drop(session->id(), DisconnectCause::DisconnectByServerLogic, "relay shutting down");
}

void RelayServer::sessionLeftCore(ConnectionId id) { mCore.lost(id); }

void RelayServer::sessionEnded(ConnectionId id, bool coreKnows)
{
    auto it = mSessions.find(id);
    if (it == mSessions.end())
        return;
    if (it->second->mCounted)
        --mMetrics.connections;
    if (coreKnows)
        mCore.lost(id);
    // The session may be running this very call; let it go once the handler returns.
    std::shared_ptr<Session> keep = std::move(it->second);
    mSessions.erase(it);
    asio::post(mIo, [keep] {});
    if (mSessions.empty() || mMetrics.connections == 0)
        mIdleSince = std::chrono::steady_clock::now();
    finishIfDone();
}

void RelayServer::deliver(std::span<const ConnectionId> to, const Event& event)
{
    auto frame = std::make_shared<std::string>();
    encodeInto(event, *frame);
    std::shared_ptr<const std::string> shared = std::move(frame);
    std::int64_t created = nowMicros();
    for (ConnectionId id : to) {
        auto it = mSessions.find(id);
        if (it != mSessions.end())
            it->second->queue(shared, created);
    }
}

void RelayServer::close(ConnectionId connection)
{
    auto it = mSessions.find(connection);
    if (it == mSessions.end())
        return;
    Session& s = *it->second;
    s.mInCore = false;
    if (s.mPolicyReason)
        s.closeAfterFlush(websocket::close_code::policy_error, *s.mPolicyReason);
    else
        s.closeAfterFlush(websocket::close_code::normal, "");
}

void RelayServer::onTick()
{
    mCore.tick();
    // A peer that stopped reading never lets a last write or the close finish: cut it off.
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Session>> stuck;
    for (const auto& [id, s] : mSessions)
        if (s->mClosing && now - s->mClosingSince > std::chrono::seconds(3))
            stuck.push_back(s);
    for (auto& s : stuck)
        s->end();
    if (mOptions.idleExit && !mStopping) {
        if (mMetrics.connections > 0 || mChat->sessionCount() > 0)
            mIdleSince = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - mIdleSince >= *mOptions.idleExit) {
            std::fprintf(stderr, "mindi-relay: idle, exiting\n");
            shutdown();
            return;
        }
    }
    if (mStopping)
        return;
    mTick.expires_after(mOptions.tickInterval);
    mTick.async_wait([this](beast::error_code e) {
        if (!e)
            onTick();
    });
}

void RelayServer::shutdown()
{
    if (mStopping)
        return;
    mStopping = true;
    mChat->shutdown();
    beast::error_code ignored;
    mAcceptor.close(ignored);
    mRetry.cancel();
    mTick.cancel();
    std::vector<ConnectionId> ids;
    for (const auto& [id, s] : mSessions)
        ids.push_back(id);
    for (ConnectionId id : ids) {
        auto it = mSessions.find(id);
        if (it == mSessions.end())
            continue;
        if (it->second->mInCore)
            mCore.drop(id, DisconnectCause::DisconnectByServerLogic, "relay shutting down");
        else if (!it->second->mWs && it->second->mStream)
            it->second->mStream->close();
    }
    mGrace.expires_after(mOptions.shutdownGrace);
    mGrace.async_wait([this](beast::error_code e) {
        if (!e)
            mIo.stop();
    });
    finishIfDone();
}

void RelayServer::finishIfDone()
{
    if (mStopping && mSessions.empty() && mChat->sessionCount() == 0) {
        mGrace.cancel();
        mIo.stop();
    }
}

std::string RelayServer::renderMetrics() const
{
    return mMetrics.render(mCore.counters(), mCore.roomCount()) + mChat->renderMetrics();
}

} // namespace mindi::relay
