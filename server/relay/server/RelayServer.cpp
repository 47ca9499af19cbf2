#include "RelayServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace mindi::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

std::int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// WebSocket opcodes.
constexpr std::uint8_t OP_CONTINUATION = 0x0;
constexpr std::uint8_t OP_TEXT = 0x1;
constexpr std::uint8_t OP_BINARY = 0x2;
constexpr std::uint8_t OP_CLOSE = 0x8;
constexpr std::uint8_t OP_PING = 0x9;
constexpr std::uint8_t OP_PONG = 0xA;

// The header of one unmasked, unfragmented server frame.
void appendFrameHeader(std::string& out, std::uint8_t opcode, std::size_t length)
{
    out += static_cast<char>(0x80 | opcode);
    if (length < 126) {
        out += static_cast<char>(length);
    } else if (length < 65536) {
        out += static_cast<char>(126);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xff);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xff);
    }
}

std::shared_ptr<const std::string> makeFrame(std::uint8_t opcode, std::string_view payload)
{
    auto frame = std::make_shared<std::string>();
    frame->reserve(payload.size() + 10);
    appendFrameHeader(*frame, opcode, payload.size());
    frame->append(payload);
    return frame;
}

std::shared_ptr<const std::string> makeCloseFrame(std::uint16_t code, std::string_view reason)
{
    std::string payload;
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xff);
    payload.append(reason.substr(0, 123)); // a control frame carries at most 125 bytes
    return makeFrame(OP_CLOSE, payload);
}

// The frames waiting for one connection's socket. Holds no memory until used, and keeps
// what it has grown to while the connection is busy.
template <typename T>
class FrameQueue {
public:
    bool empty() const { return mHead == mItems.size(); }
    std::size_t size() const { return mItems.size() - mHead; }
    T& front() { return mItems[mHead]; }
    T& at(std::size_t i) { return mItems[mHead + i]; }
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
    // Keeps the first `keep` items.
    void truncate(std::size_t keep)
    {
        mItems.resize(mHead + std::min(keep, size()));
        if (empty())
            clear();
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

// A bare descriptor on its way to another loop, closed if it never gets there.
class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int take() { return std::exchange(mFd, -1); }

private:
    int mFd;
};

// Messages one connection may have handled before the loop turns to others.
constexpr int MESSAGES_PER_TURN = 8;

bool isJoin(const Operation& op)
{
    return std::holds_alternative<OpJoinRoom>(op) || std::holds_alternative<OpJoinRandomRoom>(op);
}

// Bytes read past one small read go through here (one per loop thread).
std::array<char, 64 * 1024>& readScratch()
{
    static thread_local std::array<char, 64 * 1024> scratch;
    return scratch;
}

} // namespace

// One event loop: its thread, its core (the rooms created here and the connections now in
// them or on their way), the sessions whose sockets it serves, and their metrics.
struct RelayServer::Shard final : EventSink, chat::ChatSink {
    Shard(RelayServer& owner, unsigned number, asio::io_context* given)
        : ownIo(given ? nullptr : std::make_unique<asio::io_context>(1)), io(given ? *given : *ownIo),
          work(asio::make_work_guard(io)), server(owner), index(number), directory(owner.mDirectory, number),
          core(owner.mClock, directory, *this, owner.mOptions.core), tick(io), flushTimer(io), ready(io)
    {
        int fd = ::epoll_create1(EPOLL_CLOEXEC);
        if (fd >= 0) {
            ready.assign(fd);
            epollFd = fd;
        }
    }

    void deliver(std::span<const ConnectionId> to, const Event& event) override;
    // The chat core's events (the first loop holds the chat core).
    void deliver(std::span<const ConnectionId> to, const chat::Event& event) override;
    // Either core's close: a session id names one session, table or chat.
    void close(ConnectionId connection) override;
    // Hands one framed event to its receivers: those served here at once, one post to each
    // other loop for all of its own.
    void fanOut(std::span<const ConnectionId> to, const std::shared_ptr<const std::string>& frame);
    // Queues an encoded event for one of this loop's sessions.
    void queueTo(ConnectionId id, const std::shared_ptr<const std::string>& frame, std::int64_t createdUs);
    void closeSession(ConnectionId id);
    // Writes out what the sessions queued since the last time, a batch of frames per socket.
    void flushDirty();
    // The loop's reader: one epoll set for every WebSocket of the loop, itself watched by the
    // loop, so a read costs one recv and waiting costs nothing per connection.
    bool watch(int fd, ConnectionId id, bool modify, bool writable = false);
    void unwatch(int fd);
    void startReader();
    void onReady();

    std::unique_ptr<asio::io_context> ownIo; // every loop but the first
    asio::io_context& io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    RelayServer& server;
    unsigned index;
    ShardDirectory directory;
    RelayCore core;
    ServerMetrics metrics;
    ServerMetrics chatMetrics; // the chat sessions served here
    std::uint64_t chatRefused = 0; // chat upgrades answered 503 here
    std::unordered_map<ConnectionId, std::shared_ptr<Session>> sessions;
    asio::steady_timer tick;
    asio::steady_timer flushTimer;
    std::vector<std::vector<ConnectionId>> remote; // receivers of one event, by their loop
    std::vector<std::shared_ptr<Session>> dirty;    // sessions with frames to write
    bool flushPosted = false;
    std::string scratch; // one event's encoding
    asio::posix::stream_descriptor ready; // the epoll set, readable when a WebSocket is ready
    int epollFd = -1;
};

// One client connection: first an HTTP request, then either a plain reply or a WebSocket.
//
// The WebSocket handshake is Beast's; after it the session speaks the frames itself on the
// bare socket. That keeps an idle connection small (a short read buffer, no stream state) and
// lets a burst of frames for one connection leave in one gathered write: frames are encoded
// with their header once per event, queued, and written together when the loop has handled
// what it was woken for.
class RelayServer::Session : public std::enable_shared_from_this<RelayServer::Session> {
public:
    Session(RelayServer& server, Shard& home, tcp::socket socket, ConnectionId id)
        : mServer(server), mHome(home), mStream(std::make_unique<beast::tcp_stream>(std::move(socket))), mId(id),
          mOwner(home.index)
    {}

    ~Session()
    {
        if (mFd >= 0)
            ::close(mFd);
    }

    ConnectionId id() const { return mId; }

    void start()
    {
        mStream->expires_after(std::chrono::seconds(10));
        mParser = std::make_unique<http::request_parser<http::empty_body>>();
        mParser->header_limit(8 * 1024);
        mParser->body_limit(0);
        mBuffer = std::make_unique<beast::flat_buffer>();
        http::async_read(*mStream, *mBuffer, *mParser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
    }

    // Queues one framed event. The frame is shared with every other receiver.
    void queue(const std::shared_ptr<const std::string>& frame, std::int64_t createdUs)
    {
        if (mFd < 0 || mClosing || mEnded)
            return;
        if (mQueue.size() >= queueFramesBound() || mQueuedBytes + frame->size() > queueBytesBound()) {
            overload();
            return;
        }
        push(frame, createdUs);
    }

    // Sends what is queued, then closes the WebSocket with `reason`.
    void closeAfterFlush(websocket::close_code code, std::string reason)
    {
        if (mClosing)
            return;
        mClosing = true;
        mClosingSince = std::chrono::steady_clock::now();
        mCloseCode = static_cast<std::uint16_t>(code);
        mCloseReason = std::move(reason);
        if (mQueue.empty() && !mWriting)
            closeNow();
    }

private:
    struct Pending {
        std::shared_ptr<const std::string> frame;
        std::int64_t createdUs;
    };

    void push(const std::shared_ptr<const std::string>& frame, std::int64_t createdUs)
    {
        mQueue.push_back(Pending{frame, createdUs});
        mQueuedBytes += frame->size();
        ++metrics().queuedFrames;
        if (static_cast<std::int64_t>(mQueue.size()) > metrics().maxQueueDepth)
            metrics().maxQueueDepth = static_cast<std::int64_t>(mQueue.size());
        scheduleFlush();
    }

    void scheduleFlush()
    {
        if (mFlushQueued || mWriting)
            return;
        mFlushQueued = true;
        mHome.dirty.push_back(shared_from_this());
        if (!mHome.flushPosted) {
            mHome.flushPosted = true;
            if (mServer.mOptions.flushDelay.count() == 0) {
                asio::post(mHome.io, [&home = mHome] { home.flushDirty(); });
            } else {
                mHome.flushTimer.expires_after(mServer.mOptions.flushDelay);
                mHome.flushTimer.async_wait([&home = mHome](beast::error_code) { home.flushDirty(); });
            }
        }
    }

    void onRequest(beast::error_code ec)
    {
        if (ec) {
            end();
            return;
        }
        http::request<http::empty_body> req = mParser->release();
        mParser.reset();
        if (websocket::is_upgrade(req) && req.target() == CHAT_PATH) {
            if (!mServer.chatCore() || mServer.mStopping) {
                refuseChat(req);
                return;
            }
            mChat = true;
        }
        if (websocket::is_upgrade(req)) {
            mStream->expires_never();
            mHandshake = std::make_unique<websocket::stream<tcp::socket>>(mStream->release_socket());
            mStream.reset();
            mHandshake->set_option(
                websocket::stream_base::timeout{std::chrono::seconds(10), websocket::stream_base::none(), false});
            mHandshake->set_option(websocket::stream_base::decorator(
                [](websocket::response_type& res) { res.set(http::field::server, "mindi-relay"); }));
            mHandshake->async_accept(req, [self = shared_from_this()](beast::error_code e) { self->onAccept(e); });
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

    // No chat here: 503 with the reason, and the connection ends like any HTTP reply.
    void refuseChat(const http::request<http::empty_body>& req)
    {
        ++mHome.chatRefused;
        auto res = std::make_shared<http::response<http::string_body>>(http::status::service_unavailable,
                                                                       req.version());
        res->set(http::field::server, "mindi-relay");
        res->set(http::field::content_type, "text/plain");
        res->keep_alive(false);
        res->body() = mServer.chatCore() ? "chat shutting down\n"
                                        : "chat is off: the relay has no ticket key (--ticket-key-file)\n";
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
        // The handshake read nothing past the request; what the request's read took beyond it
        // is the first frames. From here on the session owns the bare descriptor and its loop's
        // reader tells it when there is something to read.
        tcp::socket socket(std::move(mHandshake->next_layer()));
        mHandshake.reset();
        if (mBuffer) {
            auto data = mBuffer->cdata();
            mIn.assign(static_cast<const char*>(data.data()), data.size());
            mBuffer.reset();
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        mFd = socket.release(ignored);
        if (mFd < 0 || ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) | O_NONBLOCK) != 0 ||
            !mHome.watch(mFd, mId, false)) {
            end();
            return;
        }
        mInCore = true;
        mCounted = true;
        ++metrics().connections;
        if (mChat) {
            ++mServer.mChatConnections;
            onChatLoop([id = mId, stopping = mServer.mStopping.load()](chat::ChatCore& core) {
                core.open(id);
                if (stopping)
                    core.drop(id, DisconnectCause::DisconnectByServerLogic, "chat shutting down");
            });
            takeFrames();
            return;
        }
        ++mServer.mOpenConnections;
        mHome.core.open(mId);
        if (mServer.mStopping)
            mHome.core.drop(mId, DisconnectCause::DisconnectByServerLogic, "relay shutting down");
        takeFrames();
    }

    // The loop's reader saw the descriptor ready. Everything there is read now: the reader
    // reports only new arrivals.
    void onReadable()
    {
        if (mEnded || mReadDone)
            return;
        if (mParsePending) {
            mReadPending = true;
            return;
        }
        auto& scratch = readScratch();
        while (true) {
            if (mIn.size() >= 4 * maxMessageBytes() + scratch.size()) {
                mReadPending = true; // more may wait: read on once these are handled
                break;
            }
            ssize_t got = ::recv(mFd, scratch.data(), scratch.size(), 0);
            if (got > 0) {
                mIn.append(scratch.data(), static_cast<std::size_t>(got));
                if (static_cast<std::size_t>(got) < scratch.size())
                    break;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                mLost = true;
            break;
        }
        takeFrames();
    }

    void onWritable()
    {
        if (!mWriting || mEnded)
            return;
        mWriting = false;
        mHome.watch(mFd, mId, true, false);
        flush();
    }

    // Handles the frames read so far, a few at a time so one busy connection cannot keep the
    // loop (and the writes it queued for others) waiting.
    void takeFrames()
    {
        mParsePending = false;
        bool more = parseFrames(MESSAGES_PER_TURN);
        if (mEnded)
            return;
        if (more) {
            mParsePending = true;
            asio::post(mHome.io, [self = shared_from_this()] { self->takeFrames(); });
            return;
        }
        if (mLost) {
            end();
            return;
        }
        if (mIn.empty() && mIn.capacity() > 256)
            std::string().swap(mIn);
        if (mReadPending) {
            mReadPending = false;
            onReadable();
        }
    }

    // Takes whole frames out of mIn, up to `budget` messages; true when it stopped for the budget.
    bool parseFrames(int budget)
    {
        std::size_t pos = 0;
        const std::size_t maxMessage = maxMessageBytes();
        bool stopped = false;
        while (!mEnded && !mReadDone) {
            if (budget <= 0) {
                stopped = true;
                break;
            }
            std::size_t avail = mIn.size() - pos;
            if (avail < 2)
                break;
            auto* p = reinterpret_cast<unsigned char*>(mIn.data() + pos);
            bool fin = (p[0] & 0x80) != 0;
            std::uint8_t opcode = p[0] & 0x0f;
            bool masked = (p[1] & 0x80) != 0;
            std::uint64_t length = p[1] & 0x7f;
            std::size_t header = 2;
            if (length == 126) {
                if (avail < 4)
                    break;
                length = (std::uint64_t{p[2]} << 8) | p[3];
                header = 4;
            } else if (length == 127) {
                if (avail < 10)
                    break;
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | p[2 + i];
                header = 10;
            }
            if ((p[0] & 0x70) != 0 || !masked) {
                protocolError(!masked ? "unmasked client frame" : "reserved bits set");
                return false;
            }
            bool control = (opcode & 0x8) != 0;
            if (control && (!fin || length > 125)) {
                protocolError("bad control frame");
                return false;
            }
            if (!control && (length > maxMessage || length + mMessage.size() > maxMessage)) {
                // Too big to take: the same answer whatever the frame held.
                ++metrics().badFrames;
                mReadDone = true;
                closeAndEnd(websocket::close_code::too_big, "frame too big");
                return false;
            }
            header += 4;
            if (avail < header + length)
                break;
            unsigned char* key = p + header - 4;
            unsigned char* payload = p + header;
            for (std::size_t i = 0; i < length; ++i)
                payload[i] ^= key[i & 3];
            std::string_view body(reinterpret_cast<const char*>(payload), static_cast<std::size_t>(length));
            pos += header + static_cast<std::size_t>(length);
            switch (opcode) {
            case OP_TEXT:
            case OP_BINARY:
                if (mInMessage) {
                    protocolError("a new message inside a fragmented one");
                    return false;
                }
                if (fin) {
                    --budget;
                    onMessage(body, opcode == OP_BINARY);
                } else {
                    mInMessage = true;
                    mMessageBinary = opcode == OP_BINARY;
                    mMessage.assign(body);
                }
                break;
            case OP_CONTINUATION:
                if (!mInMessage) {
                    protocolError("continuation without a message");
                    return false;
                }
                mMessage.append(body);
                if (fin) {
                    std::string whole;
                    whole.swap(mMessage);
                    mInMessage = false;
                    --budget;
                    onMessage(whole, mMessageBinary);
                }
                break;
            case OP_PING:
                // A WebSocket ping keeps the connection alive like any operation.
                if (mInCore)
                    heard();
                if (!mClosing)
                    push(makeFrame(OP_PONG, body), nowMicros());
                break;
            case OP_PONG:
                break;
            case OP_CLOSE:
                mReadDone = true;
                if (mCloseSent) {
                    end();
                } else {
                    // The peer closes first: answer with its code and finish.
                    std::uint16_t code = 1000;
                    if (body.size() >= 2) {
                        code = static_cast<std::uint16_t>((static_cast<unsigned char>(body[0]) << 8) |
                                                          static_cast<unsigned char>(body[1]));
                        // Codes a peer may not send on the wire get a protocol error back.
                        if (code < 1000 || code >= 5000 || (code >= 1004 && code <= 1006) || code == 1015)
                            code = 1002;
                    }
                    closeAndEnd(static_cast<websocket::close_code>(code), "");
                }
                return false;
            default:
                protocolError("unknown opcode");
                return false;
            }
        }
        if (!mEnded)
            mIn.erase(0, pos);
        return stopped && !mEnded;
    }

    void onMessage(std::string_view bytes, bool binary)
    {
        ++metrics().framesIn;
        metrics().bytesIn += bytes.size();
        if (mClosing || mRejecting)
            return;
        if (!binary) {
            badFrame("text frames are not spoken here");
            return;
        }
        if (mChat) {
            chat::DecodeLimits limits;
            limits.maxFrameBytes = maxMessageBytes();
            auto op = chat::decodeOperation(bytes, limits);
            if (!op) {
                badFrame(std::string("bad frame: ") + describe(op.error));
                return;
            }
            onChatLoop([id = mId, op = std::move(*op.value)](chat::ChatCore& core) { core.handle(id, op); });
            return;
        }
        DecodeLimits limits;
        limits.maxFrameBytes = maxMessageBytes();
        auto op = decodeOperation(bytes, limits);
        if (!op) {
            badFrame(std::string("bad frame: ") + describe(op.error));
            return;
        }
        submit(std::move(*op.value));
    }

    // A frame that breaks the WebSocket rules: close with 1002 and forget the connection.
    void protocolError(const char* what)
    {
        ++metrics().badFrames;
        mReadDone = true;
        closeAndEnd(websocket::close_code::protocol_error, what);
    }

    // A frame the relay cannot take: tell the client why and close; nobody else notices more
    // than a departure.
    void badFrame(const std::string& reason)
    {
        ++metrics().badFrames;
        mRejecting = true;
        if (mInCore) {
            // drop() sends Disconnected and closes through the sink, with this reason.
            mPolicyReason = reason;
            dropInCore(reason);
        } else {
            closeAfterFlush(websocket::close_code::policy_error, reason);
        }
    }

    // Closes at once (what is queued goes first) without waiting for the peer's answer.
    void closeAndEnd(websocket::close_code code, const std::string& reason)
    {
        if (mInCore) {
            mInCore = false;
            leaveCore();
        }
        mEndAfterFlush = true;
        mClosing = true;
        mClosingSince = std::chrono::steady_clock::now();
        if (!mCloseSent) {
            mCloseCode = static_cast<std::uint16_t>(code);
            mCloseReason = reason;
            if (!mWriting)
                closeNow();
        } else if (mQueue.empty() && !mWriting) {
            end();
        }
    }

    void overload()
    {
        ++metrics().overloadCloses;
        mBehind = true;
        // A frame partly written stays: the stream must not break inside a frame.
        std::size_t keep = mHeadOffset > 0 ? 1 : 0;
        metrics().queuedFrames -= static_cast<std::int64_t>(mQueue.size() - std::min(keep, mQueue.size()));
        mQueue.truncate(keep);
        mQueuedBytes = mQueue.empty() ? 0 : mQueue.front().frame->size();
        if (mInCore) {
            mInCore = false;
            leaveCore();
        }
        closeAfterFlush(websocket::close_code::try_again_later, "send queue full");
    }

    // Writes as much of the queue as the socket takes now, in gathered writes; waits for the
    // socket to drain when it is full.
    void flush()
    {
        if (mWriting || mEnded || mFd < 0)
            return;
        while (!mQueue.empty()) {
            constexpr std::size_t MAX_IOV = 64;
            std::array<iovec, MAX_IOV> iov;
            std::size_t count = std::min(mQueue.size(), MAX_IOV);
            for (std::size_t i = 0; i < count; ++i) {
                const std::string& f = *mQueue.at(i).frame;
                std::size_t skip = i == 0 ? mHeadOffset : 0;
                iov[i].iov_base = const_cast<char*>(f.data() + skip);
                iov[i].iov_len = f.size() - skip;
            }
            msghdr msg{};
            msg.msg_iov = iov.data();
            msg.msg_iovlen = count;
            ssize_t sent = ::sendmsg(mFd, &msg, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    waitWritable();
                    return;
                }
                end();
                return;
            }
            auto left = static_cast<std::size_t>(sent);
            ++metrics().writes;
            metrics().bytesOut += left;
            std::int64_t now = nowMicros();
            while (left > 0) {
                Pending& head = mQueue.front();
                std::size_t rest = head.frame->size() - mHeadOffset;
                if (left < rest) {
                    mHeadOffset += left;
                    break;
                }
                left -= rest;
                mHeadOffset = 0;
                mQueuedBytes -= head.frame->size();
                --metrics().queuedFrames;
                ++metrics().framesOut;
                metrics().sendLatency.observe(now - head.createdUs);
                mQueue.pop_front();
            }
            if (mHeadOffset > 0) {
                waitWritable();
                return;
            }
        }
        if (mClosing && !mCloseSent)
            closeNow();
        else if (mCloseSent && mEndAfterFlush && mQueue.empty())
            end();
    }

    // The socket is full: the loop's reader reports when it takes more.
    void waitWritable()
    {
        mWriting = true;
        if (!mHome.watch(mFd, mId, true, true))
            end();
    }

    void closeNow()
    {
        if (mCloseSent || mFd < 0 || mEnded)
            return;
        mCloseSent = true;
        // The peer's answering close ends the session; the tick cuts off a peer that never answers.
        auto frame = makeCloseFrame(mCloseCode, mCloseReason);
        mQueuedBytes += frame->size();
        mQueue.push_back(Pending{std::move(frame), nowMicros()});
        ++metrics().queuedFrames;
        flush();
    }

    // The connection is finished: the core forgets it (if it had not already) and the server
    // lets go of the session.
    void end()
    {
        if (mEnded)
            return;
        mEnded = true;
        metrics().queuedFrames -= static_cast<std::int64_t>(mQueue.size());
        mQueue.clear();
        mQueuedBytes = 0;
        beast::error_code ignored;
        if (mFd >= 0) {
            mHome.unwatch(mFd);
            ::close(mFd);
            mFd = -1;
        }
        if (mHandshake)
            mHandshake->next_layer().close(ignored);
        if (mInCore) {
            mInCore = false;
            leaveCore();
        }
        mServer.sessionEnded(mHome, mId);
    }

    // ---- the core that holds this connection now: this loop's, or a room's on another loop ----

    // The figures and bounds of this session's service.
    ServerMetrics& metrics() { return mChat ? mHome.chatMetrics : mHome.metrics; }
    std::size_t maxMessageBytes() const
    {
        return mChat ? mServer.mOptions.chat.maxFrameBytes : mServer.mOptions.maxFrameBytes;
    }
    std::size_t queueFramesBound() const
    {
        return mChat ? mServer.mOptions.chat.sendQueueFrames : mServer.mOptions.sendQueueFrames;
    }
    std::size_t queueBytesBound() const
    {
        return mChat ? mServer.mOptions.chat.sendQueueBytes : mServer.mOptions.sendQueueBytes;
    }

    // Runs `fn` with the chat core on its loop: at once when this is that loop.
    template <typename F>
    void onChatLoop(F&& fn)
    {
        Shard& chatLoop = *mServer.mShards[0];
        if (&mHome == &chatLoop) {
            if (mServer.chatCore())
                fn(*mServer.chatCore());
            return;
        }
        asio::post(chatLoop.io, [&server = mServer, fn = std::forward<F>(fn)]() mutable {
            if (server.chatCore())
                fn(*server.chatCore());
        });
    }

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
        if (mChat) {
            onChatLoop([id = mId](chat::ChatCore& core) { core.heard(id); });
            return;
        }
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
        if (mChat) {
            // Always later: this may run inside the chat core's own delivery (a full queue).
            asio::post(mServer.mShards[0]->io, [&server = mServer, id = mId] {
                if (server.chatCore())
                    server.chatCore()->lost(id);
            });
            return;
        }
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
        if (mChat) {
            onChatLoop([id = mId, reason](chat::ChatCore& core) {
                core.drop(id, DisconnectCause::DisconnectByServerLogic, reason);
            });
            return;
        }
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
    std::unique_ptr<beast::flat_buffer> mBuffer; // likewise
    std::unique_ptr<http::request_parser<http::empty_body>> mParser;
    std::unique_ptr<websocket::stream<tcp::socket>> mHandshake; // the upgrade only
    int mFd = -1;                                                // the WebSocket's descriptor
    ConnectionId mId;
    std::string mIn;              // bytes read and not yet taken as frames
    std::string mMessage;         // a fragmented message so far
    FrameQueue<Pending> mQueue;
    std::size_t mQueuedBytes = 0;
    std::size_t mHeadOffset = 0; // bytes of the first queued frame already written
    bool mWriting = false;       // waiting for the socket to take more
    bool mFlushQueued = false;
    bool mClosing = false;
    bool mCloseSent = false;
    bool mEndAfterFlush = false;
    bool mReadDone = false;
    bool mLost = false;         // the peer's end was seen while reading
    bool mParsePending = false; // frames wait to be handled
    bool mReadPending = false;  // the descriptor may hold more than was read
    bool mRejecting = false;
    bool mInMessage = false;
    bool mMessageBinary = false;
    bool mInCore = false;
    bool mEnded = false;
    bool mCounted = false; // counted among the open WebSocket connections
    bool mChat = false;    // a chat session (else the table relay's)
    bool mBehind = false;  // closed for a full send queue
    bool mGated = false;   // moving to another shard: operations wait
    bool mLostHeld = false;
    std::uint16_t mCloseCode = 1000;
    unsigned mOwner; // the shard whose core holds the connection
    std::optional<std::string> mPolicyReason;
    std::optional<std::string> mDropHeld;
    std::vector<Operation> mHeld;
    std::string mCloseReason;
    std::chrono::steady_clock::time_point mClosingSince;
};

bool RelayServer::Shard::watch(int fd, ConnectionId id, bool modify, bool writable)
{
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET | (writable ? EPOLLOUT : 0u);
    ev.data.u64 = id;
    return ::epoll_ctl(epollFd, modify ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) == 0;
}

void RelayServer::Shard::unwatch(int fd)
{
    epoll_event ev{};
    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, &ev);
}

void RelayServer::Shard::startReader()
{
    ready.async_wait(asio::posix::descriptor_base::wait_read, [this](beast::error_code ec) {
        if (!ec)
            onReady();
    });
}

void RelayServer::Shard::onReady()
{
    constexpr int BATCH = 256;
    std::array<epoll_event, BATCH> events;
    int n = ::epoll_wait(epollFd, events.data(), BATCH, 0);
    for (int i = 0; i < n; ++i) {
        auto it = sessions.find(events[i].data.u64);
        if (it == sessions.end())
            continue;
        std::shared_ptr<Session> s = it->second;
        if (events[i].events & EPOLLOUT)
            s->onWritable();
        if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
            s->onReadable();
    }
    // A full batch may leave more behind: look again after what this batch queued.
    if (n == BATCH)
        asio::post(io, [this] { onReady(); });
    else
        startReader();
}

void RelayServer::Shard::flushDirty()
{
    flushPosted = false;
    std::vector<std::shared_ptr<Session>> batch;
    batch.swap(dirty);
    for (auto& s : batch) {
        s->mFlushQueued = false;
        s->flush();
    }
    // Keep the list's room for the next batch.
    if (dirty.empty()) {
        batch.clear();
        dirty.swap(batch);
    }
}

RelayServer::RelayServer(asio::io_context& io, ServerOptions options)
    : mIo(io), mOptions(std::move(options)), mDirectory(mOptions.nodeDirectory), mAcceptor(io), mRetry(io), mGrace(io),
      mHeartbeat(io), mIdleSince(std::chrono::steady_clock::now())
{
    unsigned count = std::max(1u, mOptions.threads);
    for (unsigned i = 0; i < count; ++i)
        mShards.push_back(std::make_unique<Shard>(*this, i, i == 0 ? &mIo : nullptr));
    for (auto& shard : mShards)
        shard->remote.resize(count);
    chat::ChatSink& sink = *mShards[0];
    mChat = std::make_unique<ChatService>(mClock, mOptions.chat, sink);
}

RelayServer::~RelayServer()
{
    for (std::size_t i = 1; i < mShards.size(); ++i)
        mShards[i]->io.stop();
    for (std::thread& t : mThreads)
        t.join();
    mDirectory.leave();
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
    if (mOptions.nodeDirectory) {
        if (mOptions.advertise.empty()) {
            if (address.is_unspecified()) {
                error = "listening on every address: say which one other nodes send clients to (--advertise)";
                return false;
            }
            std::string host = address.is_v6() ? "[" + mOptions.bind + "]" : mOptions.bind;
            mOptions.advertise = "ws://" + host + ":" + std::to_string(mPort) + "/";
        }
        for (auto& shard : mShards)
            shard->core.setNode(mOptions.advertise);
        if (!mDirectory.joinAsNode(mOptions.advertise, mOptions.nodeTtl, error))
            return false;
    }
    for (auto& shard : mShards) {
        if (shard->epollFd < 0) {
            error = "cannot make an epoll set for the event loops";
            return false;
        }
    }
    for (std::size_t i = 1; i < mShards.size(); ++i)
        mThreads.emplace_back([&io = mShards[i]->io] { io.run(); });
    accept();
    heartbeat();
    for (auto& shard : mShards)
        runOnShard(shard->index, [this, &s = *shard] {
            s.startReader();
            s.tick.expires_after(mOptions.tickInterval);
            s.tick.async_wait([this, &s](beast::error_code e) {
                if (!e)
                    onTick(s);
            });
        });
    return true;
}

void RelayServer::heartbeat()
{
    if (!mOptions.nodeDirectory || mStopping)
        return;
    mDirectory.heartbeat();
    mHeartbeat.expires_after(std::max(std::chrono::milliseconds(1), mOptions.nodeTtl / 3));
    mHeartbeat.async_wait([this](beast::error_code e) {
        if (!e)
            heartbeat();
    });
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
    // The socket is accepted on this loop and its descriptor handed over: nothing waiting here
    // ever belongs to another loop, whose io_context may be gone first on the way down.
    mAcceptor.async_accept([this, id, &home](beast::error_code ec, tcp::socket socket) {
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
        if (&home == mShards[0].get()) {
            open(std::move(socket));
        } else {
            beast::error_code ignored;
            auto protocol = socket.local_endpoint(ignored).protocol();
            auto fd = std::make_shared<Descriptor>(socket.release(ignored));
            asio::post(home.io, [open, &home, protocol, fd] {
                beast::error_code e;
                tcp::socket there(home.io);
                there.assign(protocol, fd->take(), e);
                if (!e)
                    open(std::move(there));
            });
        }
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
        if (it->second->mChat) {
            --home.chatMetrics.connections;
            --mChatConnections;
        } else {
            --home.metrics.connections;
            --mOpenConnections;
        }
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
    scratch.clear();
    encodeInto(event, scratch);
    fanOut(to, makeFrame(OP_BINARY, scratch));
}

void RelayServer::Shard::deliver(std::span<const ConnectionId> to, const chat::Event& event)
{
    scratch.clear();
    chat::encodeInto(event, scratch);
    fanOut(to, makeFrame(OP_BINARY, scratch));
}

void RelayServer::Shard::fanOut(std::span<const ConnectionId> to, const std::shared_ptr<const std::string>& shared)
{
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
    if (shard.index == 0 && chatCore())
        chatCore()->tick();
    cutOffStuck(shard);
    auto now = std::chrono::steady_clock::now();
    if (shard.index == 0 && mOptions.idleExit && !mStopping) {
        if (mOpenConnections > 0 || mChatConnections > 0)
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

void RelayServer::cutOffStuck(Shard& shard)
{
    // A peer that stopped reading never lets a last write or the close finish: cut it off. A
    // reader that fell behind, or any peer once the relay is going away, gets less time.
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Session>> stuck;
    for (const auto& [id, s] : shard.sessions) {
        auto allowed = s->mBehind || mStopping ? std::chrono::milliseconds(500) : std::chrono::milliseconds(3000);
        if (s->mClosing && now - s->mClosingSince > allowed)
            stuck.push_back(s);
    }
    for (auto& s : stuck)
        s->end();
}

void RelayServer::shutdown()
{
    if (mStopping)
        return;
    mStopping = true;
    beast::error_code ignored;
    mAcceptor.close(ignored);
    mRetry.cancel();
    mHeartbeat.cancel();
    mGrace.expires_after(mOptions.shutdownGrace);
    mGrace.async_wait([this](beast::error_code e) {
        if (!e)
            for (auto& shard : mShards)
                shard->io.stop();
    });
    stopShard(*mShards[0]);
    for (std::size_t i = 1; i < mShards.size(); ++i)
        runOnShard(static_cast<unsigned>(i), [this, &s = *mShards[i]] { stopShard(s); });
    // Other nodes stop offering this node's rooms now rather than when its listing expires.
    mDirectory.leave();
    finishIfDone();
}

void RelayServer::stopShard(Shard& shard)
{
    shard.tick.cancel();
    for (ConnectionId id : shard.core.connectionIds())
        shard.core.drop(id, DisconnectCause::DisconnectByServerLogic, "relay shutting down");
    std::vector<std::shared_ptr<Session>> plain;
    std::vector<std::shared_ptr<Session>> chatting;
    for (const auto& [id, s] : shard.sessions) {
        if (s->mFd < 0 && s->mStream)
            plain.push_back(s);
        else if (s->mChat && s->mInCore)
            chatting.push_back(s);
    }
    for (auto& s : chatting)
        s->dropInCore("chat shutting down");
    for (auto& s : plain)
        s->mStream->close();
    // Peers that do not answer their close are let go well before the grace time ends.
    shard.tick.expires_after(std::chrono::milliseconds(600));
    shard.tick.async_wait([this, &shard](beast::error_code e) {
        if (!e)
            cutOffStuck(shard);
    });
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
        ServerMetrics chat;
        std::uint64_t chatRefused = 0;
        std::string chatCore; // the chat core's families, rendered on its loop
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
                gather->chat.add(s.chatMetrics);
                gather->chatRefused += s.chatRefused;
                if (s.index == 0)
                    gather->chatCore = mChat->renderCoreMetrics();
                const CoreCounters& c = s.core.counters();
                gather->core.operationsIn += c.operationsIn;
                gather->core.messagesIn += c.messagesIn;
                gather->core.eventsOut += c.eventsOut;
                gather->core.timeouts += c.timeouts;
                gather->core.limitCloses += c.limitCloses;
                gather->core.roomJoins += c.roomJoins;
                gather->core.redirects += c.redirects;
                gather->rooms += s.core.roomCount();
                if (--gather->remaining != 0)
                    return;
            }
            std::string text = gather->metrics.render(gather->core, gather->rooms) +
                               gather->chatCore +
                               renderChatWireMetrics(gather->chat, gather->chatRefused);
            runOnShard(gather->from, [gather, text = std::move(text)]() mutable { gather->done(std::move(text)); });
        });
}

} // namespace mindi::relay
