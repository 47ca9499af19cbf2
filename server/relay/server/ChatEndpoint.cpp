#include "ChatEndpoint.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>
#include <deque>

#include <unistd.h>

namespace mindi::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using chat::ConnectionId;

namespace {

bool quietError(const beast::error_code& ec)
{
    return ec == asio::error::operation_aborted || ec == websocket::error::closed || ec == asio::error::eof ||
           ec == asio::error::connection_reset || ec == beast::error::timeout ||
           ec == websocket::error::message_too_big;
}

std::int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::int64_t WallClock::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One chat WebSocket. Every handler runs on the endpoint's strand.
class ChatEndpoint::Session : public std::enable_shared_from_this<ChatEndpoint::Session> {
public:
    Session(ChatEndpoint& endpoint, tcp::socket socket, ConnectionId id)
        : mEndpoint(endpoint), mWs(std::move(socket)), mId(id)
    {}

    ConnectionId id() const { return mId; }

    void start(const Request& request)
    {
        mWs.set_option(
            websocket::stream_base::timeout{std::chrono::seconds(10), websocket::stream_base::none(), false});
        mWs.read_message_max(mEndpoint.mOptions.maxFrameBytes);
        mWs.auto_fragment(false);
        mWs.write_buffer_bytes(256);
        mWs.binary(true);
        mWs.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "mindi-relay"); }));
        mWs.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
    }

    // Queues one encoded event; false when the queue is over its bound (the session then closes).
    bool queue(const std::shared_ptr<const std::string>& frame, std::int64_t createdUs)
    {
        if (mClosing || mEnded)
            return true;
        const ChatOptions& o = mEndpoint.mOptions;
        if (mQueue.size() >= o.sendQueueFrames || mQueuedBytes + frame->size() > o.sendQueueBytes) {
            ++mEndpoint.mCounters.overloadCloses;
            // Keep only the frame being written.
            while (mQueue.size() > (mWriting ? 1u : 0u)) {
                mQueuedBytes -= mQueue.back().frame->size();
                mQueue.pop_back();
            }
            mBehind = true;
            closeAfterFlush(websocket::close_code::try_again_later, "send queue full");
            return false;
        }
        mQueue.push_back(Pending{frame, createdUs});
        mQueuedBytes += frame->size();
        if (!mWriting)
            writeNext();
        return true;
    }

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

    bool inCore() const { return mInCore; }
    void leftCore() { mInCore = false; }
    bool closing() const { return mClosing; }
    std::chrono::steady_clock::time_point closingSince() const { return mClosingSince; }
    bool policyClose() const { return mPolicyClose; }

    void end()
    {
        if (mEnded)
            return;
        mEnded = true;
        if (mWriting) {
            while (mQueue.size() > 1)
                mQueue.pop_back();
        } else {
            mQueue.clear();
        }
        beast::error_code ignored;
        mWs.next_layer().close(ignored);
        bool coreKnows = mInCore;
        mInCore = false;
        mEndpoint.sessionEnded(mId, coreKnows);
    }

private:
    struct Pending {
        std::shared_ptr<const std::string> frame;
        std::int64_t createdUs;
    };

    void onAccept(beast::error_code ec)
    {
        if (ec) {
            end();
            return;
        }
        beast::error_code ignored;
        mWs.next_layer().set_option(tcp::no_delay(true), ignored);
        mWs.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping && mInCore)
                mEndpoint.withCore([&](chat::ChatCore& core) { core.heard(mId); });
        });
        mInCore = true;
        mEndpoint.withCore([&](chat::ChatCore& core) { core.open(mId); });
        if (mEndpoint.mStopping)
            mEndpoint.withCore([&](chat::ChatCore& core) {
                core.drop(mId, DisconnectCause::DisconnectByServerLogic, "chat shutting down");
            });
        read();
    }

    void read()
    {
        mWs.async_read(mBuffer,
                       [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->onRead(ec, n); });
    }

    void onRead(beast::error_code ec, std::size_t bytes)
    {
        if (ec) {
            if (ec == websocket::error::message_too_big)
                ++mEndpoint.mCounters.badFrames;
            if (!quietError(ec))
                std::fprintf(stderr, "mindi-relay: chat connection %llu: read: %s\n",
                             static_cast<unsigned long long>(mId), ec.message().c_str());
            end();
            return;
        }
        ++mEndpoint.mCounters.framesIn;
        mEndpoint.mCounters.bytesIn += bytes;
        if (mClosing || !mInCore) {
            mBuffer.consume(mBuffer.size());
            read();
            return;
        }
        if (!mWs.got_binary()) {
            badFrame("text frames are not spoken here");
            return;
        }
        auto data = mBuffer.cdata();
        chat::DecodeLimits limits;
        limits.maxFrameBytes = mEndpoint.mOptions.maxFrameBytes;
        auto op = chat::decodeOperation(std::string_view(static_cast<const char*>(data.data()), data.size()), limits);
        mBuffer.consume(mBuffer.size());
        if (!op) {
            badFrame(std::string("bad frame: ") + describe(op.error));
            return;
        }
        mEndpoint.withCore([&](chat::ChatCore& core) { core.handle(mId, *op.value); });
        mBuffer.shrink_to_fit();
        read();
    }

    // A frame the service cannot take: say why and close; nobody else notices more than a departure.
    void badFrame(const std::string& reason)
    {
        ++mEndpoint.mCounters.badFrames;
        mPolicyClose = true;
        mEndpoint.withCore(
            [&](chat::ChatCore& core) { core.drop(mId, DisconnectCause::DisconnectByServerLogic, reason); });
        // Keep reading so the close handshake completes.
        read();
    }

    void writeNext()
    {
        mWriting = true;
        mWs.async_write(asio::buffer(*mQueue.front().frame),
                        [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->onWrite(ec, n); });
    }

    void onWrite(beast::error_code ec, std::size_t bytes)
    {
        mWriting = false;
        if (ec || mEnded) {
            end();
            mQueue.clear();
            return;
        }
        Pending done = std::move(mQueue.front());
        mQueue.pop_front();
        mQueuedBytes -= done.frame->size();
        ++mEndpoint.mCounters.framesOut;
        mEndpoint.mCounters.bytesOut += bytes;
        {
            std::lock_guard lock(mEndpoint.mCoreMutex);
            mEndpoint.mSendLatency.observe(nowMicros() - done.createdUs);
        }
        if (!mQueue.empty())
            writeNext();
        else if (mClosing)
            closeNow();
    }

    void closeNow()
    {
        if (mCloseSent)
            return;
        mCloseSent = true;
        // A reader that fell behind is unlikely to answer soon either.
        auto deadline = mEndpoint.mStopping || mBehind ? std::chrono::milliseconds(500)
                                                       : std::chrono::milliseconds(2000);
        mWs.set_option(websocket::stream_base::timeout{deadline, websocket::stream_base::none(), false});
        mWs.async_close(mCloseReason, [self = shared_from_this()](beast::error_code) {});
    }

    ChatEndpoint& mEndpoint;
    websocket::stream<tcp::socket> mWs;
    ConnectionId mId;
    beast::flat_buffer mBuffer;
    std::deque<Pending> mQueue;
    std::size_t mQueuedBytes = 0;
    bool mWriting = false;
    bool mClosing = false;
    bool mCloseSent = false;
    bool mInCore = false;
    bool mEnded = false;
    bool mPolicyClose = false;
    bool mBehind = false; // closed for a full send queue
    std::chrono::steady_clock::time_point mClosingSince;
    websocket::close_reason mCloseReason{websocket::close_code::normal};
};

ChatEndpoint::ChatEndpoint(asio::io_context& io, ChatOptions options, std::function<void()> onIdle)
    : mIo(io), mStrand(asio::make_strand(io)), mOptions(std::move(options)), mOnIdle(std::move(onIdle)), mTick(mStrand)
{
    chat::TicketSource tickets;
    if (mOptions.ticketKey) {
        mTickets.emplace(*mOptions.ticketKey);
        tickets = [this] { return &*mTickets; };
    } else if (!mOptions.ticketKeyFile.empty()) {
        mKeyFile.emplace(mOptions.ticketKeyFile);
        tickets = [this] { return keyFromFile(); };
    }
    if (tickets) {
        chat::ChatSink& sink = *this;
        mCore = std::make_unique<chat::ChatCore>(mClock, mWallClock, std::move(tickets), mBroker, sink,
                                                 mOptions.limits);
        mTick.expires_after(mOptions.tickInterval);
        mTick.async_wait([this](beast::error_code e) {
            if (!e)
                onTick();
        });
    }
}

const backend::TicketSigner* ChatEndpoint::keyFromFile()
{
    const backend::TicketSigner* signer = mKeyFile->signer();
    // Each new reason is printed once (the path, never the key).
    std::string problem = signer ? std::string() : mKeyFile->problem();
    if (problem != mKeyProblem) {
        if (problem.empty())
            std::fprintf(stderr, "mindi-relay: chat read the ticket key file %s\n", mKeyFile->path().c_str());
        else
            std::fprintf(stderr, "mindi-relay: chat refuses logins: %s\n", problem.c_str());
        mKeyProblem = std::move(problem);
    }
    return signer;
}

ChatEndpoint::~ChatEndpoint()
{
    // Sessions still held (the loop stopped before they closed) go without telling the core.
    for (auto& [id, s] : mSessions)
        s->leftCore();
    mSessions.clear();
}

void ChatEndpoint::take(tcp::socket socket, Request request)
{
    // Move the connection onto the strand, so its handlers never run beside another chat handler.
    beast::error_code ec;
    auto protocol = socket.local_endpoint(ec).protocol();
    auto handle = ec ? -1 : socket.release(ec);
    if (ec)
        return;
    asio::dispatch(mStrand, [this, protocol, handle, request = std::move(request)]() mutable {
        tcp::socket mine(mStrand);
        beast::error_code e;
        mine.assign(protocol, handle, e);
        if (e) {
            ::close(handle);
            return;
        }
        start(std::move(mine), std::move(request));
    });
}

void ChatEndpoint::start(tcp::socket socket, Request request)
{
    if (!mCore || mStopping) {
        ++mCounters.refused;
        auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
        auto res = std::make_shared<http::response<http::string_body>>(http::status::service_unavailable,
                                                                       request.version());
        res->set(http::field::server, "mindi-relay");
        res->set(http::field::content_type, "text/plain");
        res->keep_alive(false);
        res->body() = mCore ? "chat shutting down\n" : "chat is off: the relay has no ticket key (--ticket-key-file)\n";
        res->prepare_payload();
        stream->expires_after(std::chrono::seconds(5));
        http::async_write(*stream, *res, [stream, res](beast::error_code, std::size_t) {
            beast::error_code ignored;
            stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
        return;
    }
    ConnectionId id = mNextId++;
    auto session = std::make_shared<Session>(*this, std::move(socket), id);
    mSessions.emplace(id, session);
    ++mSessionCount;
    session->start(request);
}

void ChatEndpoint::deliver(std::span<const ConnectionId> to, const chat::Event& event)
{
    auto frame = std::make_shared<std::string>();
    chat::encodeInto(event, *frame);
    std::shared_ptr<const std::string> shared = std::move(frame);
    std::int64_t created = nowMicros();
    for (ConnectionId id : to) {
        auto it = mSessions.find(id);
        if (it == mSessions.end() || !it->second->inCore())
            continue;
        if (!it->second->queue(shared, created)) {
            // Too slow a reader: it leaves like any departure, once the core is done delivering.
            it->second->leftCore();
            asio::post(mStrand, [this, id] { withCore([&](chat::ChatCore& core) { core.lost(id); }); });
        }
    }
}

void ChatEndpoint::close(ConnectionId connection)
{
    auto it = mSessions.find(connection);
    if (it == mSessions.end())
        return;
    Session& s = *it->second;
    s.leftCore();
    if (s.policyClose())
        s.closeAfterFlush(websocket::close_code::policy_error, "bad frame");
    else
        s.closeAfterFlush(websocket::close_code::normal, "");
}

void ChatEndpoint::sessionEnded(ConnectionId id, bool coreKnows)
{
    auto it = mSessions.find(id);
    if (it == mSessions.end())
        return;
    if (coreKnows)
        withCore([&](chat::ChatCore& core) { core.lost(id); });
    std::shared_ptr<Session> keep = std::move(it->second);
    mSessions.erase(it);
    --mSessionCount;
    // The session may be running this very call; let it go once the handler returns.
    asio::post(mStrand, [keep] {});
    if (mStopping && mSessions.empty() && mOnIdle)
        mOnIdle();
}

void ChatEndpoint::onTick()
{
    withCore([](chat::ChatCore& core) { core.tick(); });
    // A peer that stopped reading never lets a last write or the close finish: cut it off.
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Session>> stuck;
    for (const auto& [id, s] : mSessions)
        if (s->closing() && now - s->closingSince() > std::chrono::seconds(3))
            stuck.push_back(s);
    for (auto& s : stuck)
        s->end();
    if (mStopping)
        return;
    mTick.expires_after(mOptions.tickInterval);
    mTick.async_wait([this](beast::error_code e) {
        if (!e)
            onTick();
    });
}

void ChatEndpoint::shutdown()
{
    asio::dispatch(mStrand, [this] {
        if (mStopping)
            return;
        mStopping = true;
        mTick.cancel();
        std::vector<ConnectionId> ids;
        for (const auto& [id, s] : mSessions)
            if (s->inCore())
                ids.push_back(id);
        for (ConnectionId id : ids)
            withCore([&](chat::ChatCore& core) {
                core.drop(id, DisconnectCause::DisconnectByServerLogic, "chat shutting down");
            });
        if (mSessions.empty() && mOnIdle)
            mOnIdle();
    });
}

std::string ChatEndpoint::renderMetrics() const
{
    std::string out;
    std::lock_guard lock(mCoreMutex);
    auto put = [&out](const char* name, const char* type, const char* help, double v) {
        writeMetric(out, name, type, help, v);
    };
    put("chat_enabled", "gauge", "1 when the chat endpoint checks tickets, 0 when it is off.", mCore ? 1 : 0);
    put("chat_ticket_key_ready", "gauge", "1 when the chat holds the ticket key, 0 while its file is still unread.",
        mTickets || (mKeyFile && mKeyFile->problem().empty()) ? 1 : 0);
    put("chat_connections", "gauge", "Open chat WebSocket connections.", static_cast<double>(mSessionCount.load()));
    put("chat_upgrades_refused_total", "counter", "Chat upgrades answered 503.",
        static_cast<double>(mCounters.refused.load()));
    put("chat_frames_in_total", "counter", "Chat frames read.", static_cast<double>(mCounters.framesIn.load()));
    put("chat_frames_out_total", "counter", "Chat frames written.", static_cast<double>(mCounters.framesOut.load()));
    put("chat_bytes_in_total", "counter", "Chat frame bytes read.", static_cast<double>(mCounters.bytesIn.load()));
    put("chat_bytes_out_total", "counter", "Chat frame bytes written.", static_cast<double>(mCounters.bytesOut.load()));
    put("chat_bad_frames_total", "counter", "Chat connections closed for a bad frame.",
        static_cast<double>(mCounters.badFrames.load()));
    put("chat_overload_closes_total", "counter", "Chat connections closed for a full send queue.",
        static_cast<double>(mCounters.overloadCloses.load()));
    if (mCore) {
        const chat::ChatCounters& c = mCore->counters();
        put("chat_users", "gauge", "Users with at least one authenticated connection.",
            static_cast<double>(mCore->userCount()));
        put("chat_channels", "gauge", "Channels with at least one subscriber.",
            static_cast<double>(mCore->channelCount()));
        put("chat_operations_in_total", "counter", "Chat operations received.", static_cast<double>(c.operationsIn));
        put("chat_published_total", "counter", "Channel messages published.", static_cast<double>(c.published));
        put("chat_private_messages_total", "counter", "Private messages sent.", static_cast<double>(c.privateMessages));
        put("chat_deliveries_total", "counter", "Chat events handed to connections.",
            static_cast<double>(c.deliveries));
        put("chat_status_changes_total", "counter", "Online status publications.",
            static_cast<double>(c.statusChanges));
        put("chat_authenticated_total", "counter", "Connections that proved their user.",
            static_cast<double>(c.authenticated));
        put("chat_auth_failures_total", "counter", "Connections refused for a forged or expired ticket.",
            static_cast<double>(c.authFailures));
        put("chat_limit_closes_total", "counter", "Chat connections closed for passing a limit.",
            static_cast<double>(c.limitCloses));
        put("chat_timeouts_total", "counter", "Chat connections dropped for silence or no authentication.",
            static_cast<double>(c.timeouts));
    }
    mSendLatency.write(out, "chat_send_latency_seconds", "Time from a chat event's creation to its write completing.");
    return out;
}

} // namespace mindi::relay
