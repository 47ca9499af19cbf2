/*
 * Runs a relay link over a WebSocket on a thread of its own and keeps redirects from the caller.
 * Each connection is a Worker: send() fills its outbox, its thread writes the frames and decodes
 * answers into an inbox, and poll() delivers that inbox on the caller's thread. When a join is
 * answered with a redirect, a second Worker, the detour, repeats the session and joins there while
 * new operations are held back. If it succeeds it replaces the first Worker; if not, the first
 * stays and the caller gets an ordinary join failure. open() has to come before send() and poll().
 */
#include "RelaySocketLink.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace mindi {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using relay::DisconnectCause;

std::optional<RelayUrl> parseRelayUrl(std::string_view url, std::string& error)
{
    constexpr std::string_view SCHEME = "ws://";
    if (url.substr(0, SCHEME.size()) != SCHEME) {
        error = url.substr(0, 6) == "wss://" ? "relay address \"" + std::string(url) + "\": wss:// is not supported"
                                             : "relay address \"" + std::string(url) + "\" does not start with ws://";
        return std::nullopt;
    }
    auto bad = [&](const char* why) {
        error = "relay address \"" + std::string(url) + "\": " + why;
        return std::nullopt;
    };
    std::string_view rest = url.substr(SCHEME.size());
    RelayUrl out;
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    out.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (out.path.find_first_of(" \t\r\n") != std::string::npos)
        return bad("the path holds blanks");
    std::string_view host;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return bad("unclosed [ in the host");
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return bad("unexpected text after the host");
            port = after.substr(1);
            if (port.empty())
                return bad("empty port");
        }
    } else {
        // The host ends at the first colon, so an IPv6 address without brackets such as ::1 gives
        // an empty host and is refused below.
        std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty())
                return bad("empty port");
        }
    }
    if (host.empty())
        return bad("no host");
    if (host.find_first_of("@ \t\r\n/?#") != std::string_view::npos)
        return bad("the host holds characters a host name cannot");
    out.host = std::string(host);
    if (!port.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The end check refuses trailing text: "80x" parses as 80 but stops before the x. The
        // range check matters because 70000 fits in unsigned and would become 4464 in the cast.
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return bad("the port is not a number from 1 to 65535");
        out.port = static_cast<std::uint16_t>(value);
    }
    return out;
}

// Everything the worker thread owns, plus the two queues it shares with the caller's thread.
// The link holds it by a shared pointer so a handler still queued on the loop never outlives it.
class RelaySocketLink::Worker : public std::enable_shared_from_this<Worker> {
public:
    Worker(RelayUrl url, RelaySocketOptions options)
        : mUrl(std::move(url)), mOptions(options), mWork(asio::make_work_guard(mIo)), mResolver(mIo), mWs(mIo),
          mTimer(mIo)
    {}

    // The first step is posted before the thread exists, so the loop finds it waiting. The
    // thread's lambda holds a plain this, which is why a started worker has to be joined before it
    // is destroyed.
    void start()
    {
        asio::post(mIo, [self = shared_from_this()] { self->connect(); });
        mThread = std::thread([this] {
            mIo.run();
            mStopped = true;
        });
    }

    // Caller's thread.
    void send(std::string frame)
    {
        bool post = false;
        bool overflow = false;
        {
            std::lock_guard lock(mMutex);
            // Once over the limit the link is ending, so later frames are dropped: sending them
            // would leave a gap in the order of operations.
            if (mOverflow)
                return;
            if (mOutbox.size() >= mOptions.maxQueuedOperations ||
                mOutboxBytes + frame.size() > mOptions.maxQueuedBytes) {
                mOverflow = true;
                overflow = true;
            } else {
                mOutboxBytes += frame.size();
                mOutbox.push_back(std::move(frame));
                // One posted flush covers the frames added until it runs. If that flush returns
                // early, because the socket is not open or a write is going on, onHandshake or the
                // finished write calls flush again.
                post = !mFlushPosted;
                mFlushPosted = true;
            }
        }
        if (overflow)
            asio::post(mIo, [self = shared_from_this()] {
                self->finish(DisconnectCause::Exception, "too many operations waiting for the relay");
            });
        else if (post)
            asio::post(mIo, [self = shared_from_this()] { self->flush(); });
    }

    // Caller's thread.
    void take(std::vector<relay::Event>& out)
    {
        std::lock_guard lock(mMutex);
        // Swapping keeps the lock short. The caller has to pass an empty vector, or its old
        // content would land in the inbox.
        out.swap(mInbox);
    }

    // Caller's thread: sends what is queued, closes the WebSocket (bounded by the close
    // timeout) and joins the thread.
    void stop()
    {
        requestStop();
        join();
    }

    // Caller's thread: starts the close without waiting for it.
    void requestStop()
    {
        asio::post(mIo, [self = shared_from_this()] { self->beginClose(); });
    }
    bool stopped() const { return mStopped; }

    // Caller's thread: waits for the worker to finish (after requestStop).
    void join()
    {
        if (mThread.joinable())
            mThread.join();
        // Handlers posted after the loop ran dry would keep this object alive: run them out here.
        mIo.restart();
        // Without the restart() a loop that had run dry would return from run() at once. The
        // thread has ended by now, so its handlers can run on the caller's thread.
        mIo.run();
    }

private:
    // ---- worker thread from here on ----

    void connect()
    {
        // One deadline for resolving, connecting and the handshake together. Its handler also
        // tests mOpen, as the timer may have fired just before onHandshake cancels it.
        mTimer.expires_after(mOptions.connectTimeout);
        mTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec && !self->mOpen)
                self->finish(DisconnectCause::ExceptionOnConnect, "timed out connecting to the relay");
        });
        mResolver.async_resolve(mUrl.host, std::to_string(mUrl.port),
                                [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type found) {
                                    if (ec) {
                                        self->finish(DisconnectCause::ExceptionOnConnect,
                                                     "cannot resolve " + self->mUrl.host + ": " + ec.message());
                                        return;
                                    }
                                    self->onResolved(found);
                                });
    }

    void onResolved(const tcp::resolver::results_type& found)
    {
        if (mFinished)
            return;
        beast::get_lowest_layer(mWs).async_connect(
            found, [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec) {
                    self->finish(DisconnectCause::ExceptionOnConnect, "cannot connect to the relay: " + ec.message());
                    return;
                }
                self->onConnected();
            });
    }

    void onConnected()
    {
        if (mFinished)
            return;
        beast::error_code ignored;
        beast::get_lowest_layer(mWs).socket().set_option(tcp::no_delay(true), ignored);
        mWs.set_option(websocket::stream_base::timeout{mOptions.connectTimeout, websocket::stream_base::none(), false});
        mWs.read_message_max(mOptions.maxEventBytes);
        mWs.binary(true);
        // An IPv6 host lost its brackets in parseRelayUrl and needs them back before the port: ::1
        // becomes [::1]:9090.
        std::string host = mUrl.host.find(':') != std::string::npos ? "[" + mUrl.host + "]" : mUrl.host;
        mWs.async_handshake(host + ":" + std::to_string(mUrl.port), mUrl.path,
                            [self = shared_from_this()](beast::error_code ec) {
                                if (ec) {
                                    self->finish(DisconnectCause::ExceptionOnConnect,
                                                 "the relay refused the WebSocket: " + ec.message());
                                    return;
                                }
                                self->onHandshake();
                            });
    }

    void onHandshake()
    {
        if (mFinished)
            return;
        mOpen = true;
        mTimer.cancel();
        read();
        flush();
    }

    void read()
    {
        mWs.async_read(mBuffer, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec)
    {
        if (mFinished)
            return;
        if (ec) {
            if (ec == websocket::error::closed) {
                std::string why(mWs.reason().reason.c_str());
                finish(DisconnectCause::DisconnectByServerReasonUnknown,
                       why.empty() ? "the relay closed the connection" : why);
            } else {
                finish(DisconnectCause::Exception, "connection to the relay lost: " + ec.message());
            }
            return;
        }
        if (!mWs.got_binary()) {
            finish(DisconnectCause::Exception, "the relay sent a text frame");
            return;
        }
        auto data = mBuffer.cdata();
        relay::DecodeLimits limits;
        limits.maxFrameBytes = mOptions.maxEventBytes;
        limits.maxProperties = 1024;
        auto event = relay::decodeEvent(std::string_view(static_cast<const char*>(data.data()), data.size()), limits);
        // The decoder was given a view into mBuffer, so the bytes are released after decoding.
        // Without this the next frame would be appended to them.
        mBuffer.consume(mBuffer.size());
        if (!event) {
            finish(DisconnectCause::Exception, std::string("bad frame from the relay: ") + describe(event.error));
            return;
        }
        // The relay's own Disconnected is the one the caller sees; the close that follows adds nothing.
        bool last = std::holds_alternative<relay::EvDisconnected>(*event.value);
        {
            std::lock_guard lock(mMutex);
            mInbox.push_back(std::move(*event.value));
        }
        if (last) {
            // Set here and not through finish(), which would add a second Disconnected to the
            // inbox.
            mFinished = true;
            teardown();
            return;
        }
        read();
    }

    // Writes one frame and lets its completion handler start the next, since Beast allows a single
    // outstanding write. With the outbox empty and a close requested it goes on to closeNow(), so
    // queued frames leave before the close.
    void flush()
    {
        if (!mOpen || mFinished || mWriting)
            return;
        {
            std::lock_guard lock(mMutex);
            mFlushPosted = false;
            if (mOutbox.empty()) {
                if (mClosing)
                    closeNow();
                return;
            }
            // Asio does not copy the bytes it is given, so the frame stays in this member until
            // the write completes.
            mInFlight = std::move(mOutbox.front());
            mOutbox.pop_front();
            mOutboxBytes -= mInFlight.size();
        }
        mWriting = true;
        mWs.async_write(asio::buffer(mInFlight), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->mWriting = false;
            if (ec) {
                self->finish(DisconnectCause::Exception, "connection to the relay lost: " + ec.message());
                return;
            }
            self->flush();
        });
    }

    // Before the handshake there is no WebSocket to close, so the worker ends at once and queued
    // frames are lost. Otherwise the timer bounds both the rest of the writes and the closing
    // handshake.
    void beginClose()
    {
        mClosing = true;
        if (mFinished || !mOpen) {
            finish(DisconnectCause::None, {});
            return;
        }
        mTimer.expires_after(mOptions.closeTimeout);
        mTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->finish(DisconnectCause::None, {});
        });
        flush();
    }

    void closeNow()
    {
        if (mCloseSent)
            return;
        mCloseSent = true;
        mWs.set_option(websocket::stream_base::timeout{mOptions.closeTimeout, websocket::stream_base::none(), false});
        mWs.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
            self->finish(DisconnectCause::None, {});
        });
    }

    // The connection is over: the caller learns why (unless it closed the link itself), and
    // the loop runs out of work so the thread ends.
    void finish(DisconnectCause cause, std::string reason)
    {
        // Several paths can end up here for one connection: the first call decides the cause, and
        // later ones merely repeat the teardown.
        if (!mFinished) {
            mFinished = true;
            if (!mClosing) {
                std::lock_guard lock(mMutex);
                mInbox.push_back(relay::EvDisconnected{cause, std::move(reason)});
            }
        }
        teardown();
    }

    // Closing the socket makes a pending read, write or handshake complete with an error, and
    // those handlers find mFinished set. With the work guard gone as well, run() returns and the
    // thread ends.
    void teardown()
    {
        beast::error_code ignored;
        mResolver.cancel();
        mTimer.cancel();
        beast::get_lowest_layer(mWs).socket().close(ignored);
        mWork.reset();
    }

    RelayUrl mUrl;
    RelaySocketOptions mOptions;
    // Declared before the work guard, resolver, stream and timer, which are built from it and must
    // be destroyed first.
    asio::io_context mIo{1};
    asio::executor_work_guard<asio::io_context::executor_type> mWork;
    tcp::resolver mResolver;
    websocket::stream<beast::tcp_stream> mWs;
    asio::steady_timer mTimer;
    beast::flat_buffer mBuffer;
    std::string mInFlight;
    std::thread mThread;
    // Atomic because the worker thread sets it and the caller's reads it in reap(). The plain
    // flags below belong to the worker thread, and to join() once that thread has ended.
    std::atomic<bool> mStopped = false;
    bool mOpen = false;
    bool mWriting = false;
    bool mClosing = false;
    bool mCloseSent = false;
    bool mFinished = false;

    std::mutex mMutex; // guards what follows
    std::deque<std::string> mOutbox;
    std::size_t mOutboxBytes = 0;
    bool mFlushPosted = false;
    bool mOverflow = false;
    std::vector<relay::Event> mInbox;
};

namespace {

// Redirects followed for one join before it is refused as a loop.
constexpr std::size_t MAX_REDIRECTS = 3;

bool isJoin(const relay::Operation& op)
{
    return std::holds_alternative<relay::OpJoinRoom>(op) || std::holds_alternative<relay::OpJoinRandomRoom>(op);
}

} // namespace

RelaySocketLink::RelaySocketLink(std::string url, RelaySocketOptions options)
    : mUrl(std::move(url)), mCurrentUrl(mUrl), mOptions(options)
{}

RelaySocketLink::~RelaySocketLink() { close(); }

bool RelaySocketLink::open(std::string& error)
{
    if (mWorker || mClosed) {
        error = "the relay link was opened before";
        return false;
    }
    auto url = parseRelayUrl(mUrl, error);
    if (!url)
        return false;
    mWorker = std::make_shared<Worker>(std::move(*url), mOptions);
    mWorker->start();
    return true;
}

// Keeps what follow() has to repeat on another node: the hello, the lobby, the keep-alive setting
// and the player's properties as merged so far. The latest value of each wins.
void RelaySocketLink::remember(const relay::Operation& op)
{
    if (const auto* hello = std::get_if<relay::OpConnect>(&op)) {
        mHello = *hello;
    } else if (const auto* lobby = std::get_if<relay::OpJoinLobby>(&op)) {
        mLobby = *lobby;
    } else if (const auto* keep = std::get_if<relay::OpSetKeepAlive>(&op)) {
        mKeepAlive = *keep;
    } else if (const auto* props = std::get_if<relay::OpSetPlayerProperties>(&op)) {
        for (const auto& [k, v] : props->properties) {
            // An empty value means that the property is removed, so it is dropped instead of being
            // repeated: a set to 1 and then to empty leaves no a.
            if (std::holds_alternative<std::monostate>(v))
                mOwnProperties.erase(k);
            else
                mOwnProperties.insert_or_assign(k, v);
        }
    } else if (isJoin(op)) {
        mPendingJoin = op;
        mVisited.assign(1, mCurrentUrl);
    }
}

void RelaySocketLink::send(const relay::Operation& op)
{
    if (!mWorker || mClosed)
        return;
    remember(op);
    std::string frame = relay::encode(op);
    // While a detour runs it is not known which node will keep this player. Frames wait in mHeld,
    // and endDetour() sends them in order to the one that does.
    if (mDetour)
        mHeld.push_back(std::move(frame));
    else
        mWorker->send(std::move(frame));
}

// Opens a connection to the node the relay named and sends the recorded session followed by the
// join. False leaves a running detour as it was, and the caller then reports the failed join.
bool RelaySocketLink::follow(const relay::EvRedirect& redirect)
{
    if (!mPendingJoin || !mHello)
        return false;
    if (const auto* byName = std::get_if<relay::OpJoinRoom>(&*mPendingJoin))
        if (redirect.roomName != byName->name)
            return false; // a join by name goes to that room or nowhere
    // mVisited begins with the node the join was sent to. Starting at A and going on to B and C
    // fills it with three, so a redirect from C is refused, as is one from B back to A.
    if (redirect.roomName.empty() || mVisited.size() >= MAX_REDIRECTS ||
        std::find(mVisited.begin(), mVisited.end(), redirect.address) != mVisited.end())
        return false;
    std::string error;
    auto url = parseRelayUrl(redirect.address, error); // ws:// only
    if (!url)
        return false;
    mVisited.push_back(redirect.address);

    auto worker = std::make_shared<Worker>(std::move(*url), mOptions);
    worker->start();
    worker->send(relay::encode(*mHello));
    if (mKeepAlive)
        worker->send(relay::encode(*mKeepAlive));
    if (mLobby)
        worker->send(relay::encode(*mLobby));
    if (!mOwnProperties.empty())
        worker->send(relay::encode(relay::OpSetPlayerProperties{mOwnProperties}));
    // The redirect has settled the room, so a random join too goes on as a join by name, with the
    // player properties of the original.
    relay::OpJoinRoom join;
    join.name = redirect.roomName;
    if (const auto* byName = std::get_if<relay::OpJoinRoom>(&*mPendingJoin))
        join.playerProperties = byName->playerProperties;
    else if (const auto* random = std::get_if<relay::OpJoinRandomRoom>(&*mPendingJoin))
        join.playerProperties = random->playerProperties;
    worker->send(relay::encode(join));

    if (mDetour)
        retire(std::move(mDetour->worker)); // one hop further: the node in between is done with
    // A further hop keeps the first deadline, so redirectTimeout bounds the whole detour and not
    // each hop.
    auto deadline = mDetour ? mDetour->deadline : std::chrono::steady_clock::now() + mOptions.redirectTimeout;
    mDetour = Detour{std::move(worker), redirect.address, deadline};
    return true;
}

// Settles on one of the two connections. The detour is moved out and mDetour cleared first, so
// that an operation sent from inside onEvent goes straight to the worker. Held frames are sent
// before a failure is raised, which keeps them ahead of what its handler sends.
void RelaySocketLink::endDetour(bool joined, relay::ErrorCode code, std::string message,
                                const std::function<void(const relay::Event&)>& onEvent)
{
    Detour detour = std::move(*mDetour);
    mDetour.reset();
    if (joined) {
        retire(std::move(mWorker));
        mWorker = std::move(detour.worker);
        mCurrentUrl = detour.url;
    } else {
        retire(std::move(detour.worker));
    }
    for (std::string& frame : mHeld)
        mWorker->send(std::move(frame));
    mHeld.clear();
    if (!joined && mPendingJoin) {
        // The refusal the caller's own join would have had.
        relay::Operation original = std::move(*mPendingJoin);
        mPendingJoin.reset();
        onEvent(relay::EvOperationFailed{relay::operationKind(original), code, std::move(message)});
    }
}

// True when the detour has ended, with or without a join, and false while it goes on.
bool RelaySocketLink::pollDetour(const std::function<void(const relay::Event&)>& onEvent)
{
    bool random = mPendingJoin && std::holds_alternative<relay::OpJoinRandomRoom>(*mPendingJoin);
    auto refuse = [&](relay::ErrorCode code, std::string message) {
        // The caller of a random join named no room, so whatever went wrong is reported to it as
        // no match.
        if (random) {
            code = relay::ErrorCode::NoRandomMatchFound;
            message = "No match found";
        }
        endDetour(false, code, std::move(message), onEvent);
    };
    std::vector<relay::Event> events;
    mDetour->worker->take(events);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const relay::Event& event = events[i];
        if (const auto* joined = std::get_if<relay::EvJoined>(&event)) {
            (void)joined;
            mPendingJoin.reset();
            // endDetour() runs before the join is delivered: a handler that answers the join by
            // sending must reach the new node.
            endDetour(true, relay::ErrorCode::Ok, {}, onEvent);
            // The join and what follows it (buffered messages, arrivals) are the caller's now.
            for (; i < events.size(); ++i) {
                onEvent(events[i]);
                if (mClosed)
                    return true;
            }
            return true;
        }
        if (const auto* failed = std::get_if<relay::EvOperationFailed>(&event)) {
            if (failed->operation == relay::operationKind(relay::OpJoinRoom{}) ||
                failed->operation == relay::operationKind(relay::OpConnect{})) {
                // A refused join keeps its own code. A refused hello says nothing about the room,
                // so it is turned into GameDoesNotExist.
                refuse(failed->operation == relay::operationKind(relay::OpJoinRoom{})
                           ? failed->code
                           : relay::ErrorCode::GameDoesNotExist,
                       failed->message);
                return true;
            }
            continue; // the lobby or the properties: the join itself decides
        }
        if (const auto* redirect = std::get_if<relay::EvRedirect>(&event)) {
            if (!follow(*redirect)) {
                refuse(relay::ErrorCode::GameDoesNotExist, "Game does not exist");
                return true;
            }
            return false; // the next node's events come on a later poll
        }
        if (std::holds_alternative<relay::EvDisconnected>(event)) {
            refuse(relay::ErrorCode::GameDoesNotExist, "Game does not exist");
            return true;
        }
        // Connected, lobby joined, pongs: the caller already had them from the first node.
    }
    // Checked after the events, so a join that has arrived in time for this poll still counts.
    if (std::chrono::steady_clock::now() >= mDetour->deadline) {
        refuse(relay::ErrorCode::GameDoesNotExist, "Game does not exist");
        return true;
    }
    return false;
}

void RelaySocketLink::poll(const std::function<void(const relay::Event&)>& onEvent)
{
    if (!mWorker || mClosed)
        return;
    reap(false);
    std::vector<relay::Event> events;
    // Taken into a local vector, so events are delivered without the lock and stay valid when a
    // handler closes the link.
    mWorker->take(events);
    for (const relay::Event& event : events) {
        if (const auto* redirect = std::get_if<relay::EvRedirect>(&event)) {
            // Only the answer to this link's own join, and only while no detour runs.
            if (mPendingJoin && !mDetour && !follow(*redirect)) {
                bool random = std::holds_alternative<relay::OpJoinRandomRoom>(*mPendingJoin);
                std::uint8_t kind = relay::operationKind(*mPendingJoin);
                // Cleared before the event, so that a new join sent by the handler is not wiped.
                mPendingJoin.reset();
                onEvent(
                    random ? relay::EvOperationFailed{kind, relay::ErrorCode::NoRandomMatchFound, "No match found"}
                           : relay::EvOperationFailed{kind, relay::ErrorCode::GameDoesNotExist, "Game does not exist"});
                if (mClosed)
                    return;
            }
            continue;
        }
        if (mPendingJoin) {
            const auto* failed = std::get_if<relay::EvOperationFailed>(&event);
            if (std::holds_alternative<relay::EvJoined>(event) ||
                (failed && failed->operation == relay::operationKind(*mPendingJoin)))
                mPendingJoin.reset();
        }
        if (std::holds_alternative<relay::EvDisconnected>(event) && mDetour) {
            // The first node went away under the detour: the caller hears of that, not of the join.
            retire(std::move(mDetour->worker));
            mDetour.reset();
            mHeld.clear();
            mPendingJoin.reset();
        }
        onEvent(event);
        // The handler may have closed the link.
        if (mClosed)
            return;
    }
    if (mDetour)
        pollDetour(onEvent);
}

// Waiting here could block poll() for up to the close timeout, so the worker is just asked to stop
// and kept until reap() finds it finished.
void RelaySocketLink::retire(std::shared_ptr<Worker> worker)
{
    if (!worker)
        return;
    worker->requestStop();
    mRetired.push_back(std::move(worker));
}

// poll() passes false and joins just the workers whose loop has ended; close() passes true and
// waits for the rest.
void RelaySocketLink::reap(bool wait)
{
    std::erase_if(mRetired, [wait](const std::shared_ptr<Worker>& w) {
        if (!wait && !w->stopped())
            return false;
        w->join();
        return true;
    });
}

void RelaySocketLink::close()
{
    if (mClosed)
        return;
    // Lets the loops in poll() and pollDetour() notice a close made by an event handler. The
    // detour is retired before the main worker is waited for, so both close at the same time.
    mClosed = true;
    if (mDetour) {
        retire(std::move(mDetour->worker));
        mDetour.reset();
    }
    if (mWorker) {
        mWorker->stop();
        mWorker.reset();
    }
    reap(true);
}

} // namespace mindi
