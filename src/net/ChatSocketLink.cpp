/*
 * Carries chat operations and events between the caller's thread and a WebSocket run by a private
 * worker thread. Opening builds a worker, queues its first asynchronous step and then starts the
 * thread; from there each completion handler starts the next step: resolve, connect, handshake,
 * then a read loop with a ping timer beside it. Outgoing frames are posted to the worker's
 * io_context, so the socket needs no lock, while decoded events wait behind a mutex until polled.
 * Closing posts a shutdown, joins the thread and drops the worker with whatever was not yet
 * polled.
 */
#include "net/ChatSocketLink.h"

#include "net/RelaySocketLink.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <mutex>
#include <thread>

namespace mindi {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Everything here but the two queues belongs to the worker thread.
struct ChatSocketLink::Worker : std::enable_shared_from_this<ChatSocketLink::Worker> {
    Worker(RelayUrl at, std::chrono::milliseconds ping)
        : host(std::move(at.host)), port(at.port), path(std::move(at.path)), pingInterval(ping)
    {}

    void start()
    {
        // Handlers hold this pointer, so the worker outlives its pending operations. The resolve
        // queued here is also what gives io.run() work: a thread started before it could find
        // nothing to do and return at once.
        auto self = shared_from_this();
        resolver.async_resolve(host, std::to_string(port), [self](beast::error_code ec, tcp::resolver::results_type r) {
            if (ec) {
                self->unreachable = true;
                return self->fail(chat::DisconnectCause::ExceptionOnConnect, "cannot resolve " + self->host);
            }
            beast::get_lowest_layer(self->ws).expires_after(std::chrono::seconds(10));
            beast::get_lowest_layer(self->ws).async_connect(r, [self](beast::error_code e, const tcp::endpoint&) {
                if (e) {
                    self->unreachable = true;
                    return self->fail(chat::DisconnectCause::ExceptionOnConnect, "cannot connect: " + e.message());
                }
                // The ten-second limit above covers the TCP connect only; from here the WebSocket
                // layer's own timeout takes over, and leaving both armed would cut a healthy
                // connection.
                beast::get_lowest_layer(self->ws).expires_never();
                // Ten seconds bound the handshake. There is no idle limit, and Beast's own
                // keep-alive pings are off because schedulePing() sends pings as chat operations.
                self->ws.set_option(
                    websocket::stream_base::timeout{std::chrono::seconds(10), websocket::stream_base::none(), false});
                self->ws.binary(true);
                self->ws.async_handshake(self->host + ":" + std::to_string(self->port), self->path,
                                         [self](beast::error_code h) { self->onHandshake(h); });
            });
        });
    }

    void onHandshake(beast::error_code ec)
    {
        if (ec)
            return fail(chat::DisconnectCause::ExceptionOnConnect, "the chat service refused: " + ec.message());
        beast::error_code ignored;
        // Small frames go out at once instead of being held back to be merged; a failure here
        // costs only latency, so it is ignored.
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
        connected = true;
        read();
        schedulePing();
        // Operations sent while connecting were only stored by queue(); without this first push
        // they would wait for the next operation.
        if (!outgoing.empty())
            writeNext();
    }

    void read()
    {
        auto self = shared_from_this();
        ws.async_read(buffer, [self](beast::error_code ec, std::size_t) {
            if (ec)
                return self->fail(chat::DisconnectCause::Exception, "connection lost: " + ec.message());
            auto data = self->buffer.cdata();
            auto ev = chat::decodeEvent(std::string_view(static_cast<const char*>(data.data()), data.size()));
            self->buffer.consume(self->buffer.size());
            if (!ev)
                return self->fail(chat::DisconnectCause::Exception,
                                  std::string("bad frame from the chat service: ") + chat::describe(ev.error));
            // Must be noted before the next read, which fails when the service closes, so that
            // fail() stays silent then.
            if (std::holds_alternative<chat::EvDisconnected>(*ev.value))
                self->told = true;
            self->deliver(std::move(*ev.value));
            self->read();
        });
    }

    // Keeps one write in flight, as a WebSocket stream allows no second one; later frames wait and
    // are sent by the write handler.
    void queue(std::string frame)
    {
        outgoing.push_back(std::move(frame));
        if (connected && !writing)
            writeNext();
    }

    void writeNext()
    {
        writing = true;
        lastWrite = std::chrono::steady_clock::now();
        auto self = shared_from_this();
        // The buffer points into the front string, so the frame stays in the deque until its write
        // has finished. Appending to a deque does not move its elements.
        ws.async_write(asio::buffer(outgoing.front()), [self](beast::error_code ec, std::size_t) {
            self->writing = false;
            if (ec)
                return self->fail(chat::DisconnectCause::Exception, "connection lost: " + ec.message());
            self->outgoing.pop_front();
            if (!self->outgoing.empty())
                self->writeNext();
        });
    }

    // A quiet link says it is alive before the service's silence limit.
    void schedulePing()
    {
        auto self = shared_from_this();
        pingTimer.expires_after(pingInterval);
        pingTimer.async_wait([self](beast::error_code ec) {
            // The error code tells of a cancelled timer, and the flag covers a wait that had
            // already expired when it was cancelled.
            if (ec || self->ended)
                return;
            // With a 10 s interval and a write at 6 s, the check at 10 s sees 4 s of quiet and
            // skips; the one at 20 s sees 14 s and pings.
            if (std::chrono::steady_clock::now() - self->lastWrite >= self->pingInterval)
                self->queue(chat::encode(chat::Operation{chat::OpPing{}}));
            self->schedulePing();
        });
    }

    void deliver(chat::Event ev)
    {
        std::lock_guard lock(mutex);
        incoming.push_back(std::move(ev));
    }

    void fail(chat::DisconnectCause cause, std::string reason)
    {
        // The first cause wins. Closing the socket below makes pending operations fail too, and
        // their handlers come back here.
        if (ended)
            return;
        ended = true;
        pingTimer.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        // After the service has said why, the close that follows is no news.
        if (!told)
            deliver(chat::EvDisconnected{cause, std::move(reason)});
    }

    // Closes politely, giving the service a moment to answer.
    void stop()
    {
        auto self = shared_from_this();
        asio::post(io, [self] {
            self->ended = true;
            self->pingTimer.cancel();
            // Before the handshake there is no WebSocket to close, so stopping the context
            // abandons the pending resolve or connect.
            if (!self->connected) {
                self->io.stop();
                return;
            }
            // close() joins this thread, so the caller waits for the closing handshake; 300 ms
            // caps that wait.
            self->ws.set_option(
                websocket::stream_base::timeout{std::chrono::milliseconds(300), websocket::stream_base::none(), false});
            self->ws.async_close(websocket::close_code::normal, [self](beast::error_code) { self->io.stop(); });
        });
    }

    std::string host;
    std::uint16_t port;
    std::string path;
    std::chrono::milliseconds pingInterval;
    asio::io_context io{1};
    tcp::resolver resolver{io};
    websocket::stream<beast::tcp_stream> ws{io};
    asio::steady_timer pingTimer{io};
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing;
    std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
    bool connected = false;
    bool writing = false;
    bool ended = false;
    bool told = false; // the service sent Disconnected
    std::atomic<bool> unreachable{false}; // read by the main thread
    std::thread thread;

    std::mutex mutex; // guards `incoming`
    std::deque<chat::Event> incoming;
};

ChatSocketLink::ChatSocketLink(std::string url, std::chrono::milliseconds pingInterval)
    : mUrl(std::move(url)), mPingInterval(pingInterval)
{}

ChatSocketLink::~ChatSocketLink() { close(); }

bool ChatSocketLink::open(std::string& error)
{
    if (mWorker) {
        error = "the link is open already";
        return false;
    }
    auto at = parseRelayUrl(mUrl, error);
    if (!at)
        return false;
    mWorker = std::make_shared<Worker>(std::move(*at), mPingInterval);
    mWorker->start();
    mWorker->thread = std::thread([w = mWorker] { w->io.run(); });
    return true;
}

void ChatSocketLink::send(const chat::Operation& op)
{
    if (!mWorker)
        return;
    // The operation is encoded on the calling thread, so the posted handler does not refer to the
    // caller's object. Frames that reach an ended worker are dropped.
    asio::post(mWorker->io, [w = mWorker, frame = chat::encode(op)]() mutable {
        if (!w->ended)
            w->queue(std::move(frame));
    });
}

void ChatSocketLink::poll(const std::function<void(const chat::Event&)>& onEvent)
{
    if (!mWorker)
        return;
    std::deque<chat::Event> events;
    {
        // Swapping keeps the lock short and lets the callbacks run without it, so the worker can
        // go on delivering meanwhile.
        std::lock_guard lock(mWorker->mutex);
        events.swap(mWorker->incoming);
    }
    for (const chat::Event& ev : events)
        onEvent(ev);
}

void ChatSocketLink::close()
{
    if (!mWorker)
        return;
    mWorker->stop();
    if (mWorker->thread.joinable())
        mWorker->thread.join();
    mWorker.reset();
}

} // namespace mindi

namespace mindi {

// Stays readable after the failure until close() drops the worker, then answers false.
bool ChatSocketLink::unreachable() const { return mWorker && mWorker->unreachable.load(); }

} // namespace mindi
