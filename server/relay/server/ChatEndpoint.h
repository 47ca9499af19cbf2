// The chat service's network front: WebSocket sessions on the relay's port under the path
// "/chat" (binary frames, one chat operation or event each), handed over by the relay's HTTP
// front once the upgrade request is read. The chat core, its sessions and its timer run on a
// strand of their own, so the endpoint shares the relay's event loop and threads without
// touching the relay core's state.
//
// Without the account service's ticket key the endpoint answers the upgrade with 503: no
// user could prove who it is. Given the key's file instead, it reads the file when the first
// ticket needs checking and refuses authentications while the file is missing. Overload policy as the relay's: a connection whose send queue
// passes its bound is closed with "send queue full"; nothing is dropped from a live one.
#pragma once

#include "ChatCore.h"
#include "Metrics.h"
#include "TicketKeyFile.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace mindi::relay {

struct ChatOptions {
    std::optional<backend::TicketSigner::Key> ticketKey; // none and no file: chat is off
    std::string ticketKeyFile;                           // read when first needed, when no key is given
    std::size_t maxFrameBytes = 8 * 1024;
    std::size_t sendQueueFrames = 1024;
    std::size_t sendQueueBytes = 1024 * 1024;
    std::chrono::milliseconds tickInterval{500};
    chat::ChatLimits limits;
};

// Milliseconds since the epoch, for the tickets' expiry.
class WallClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

class ChatEndpoint final : private chat::ChatSink {
public:
    using Request = boost::beast::http::request<boost::beast::http::empty_body>;

    // `onIdle` runs (on the endpoint's strand) when the last session ends after shutdown().
    ChatEndpoint(boost::asio::io_context& io, ChatOptions options, std::function<void()> onIdle);
    ~ChatEndpoint() override;
    ChatEndpoint(const ChatEndpoint&) = delete;
    ChatEndpoint& operator=(const ChatEndpoint&) = delete;

    static constexpr const char* PATH = "/chat";

    // Takes over a connection whose WebSocket upgrade request to PATH has been read.
    // Callable from any thread.
    void take(boost::asio::ip::tcp::socket socket, Request request);
    // Tells every chat session the service is going away; callable from any thread.
    void shutdown();
    std::size_t sessionCount() const { return mSessionCount.load(); }
    // The chat families of `/metrics`; callable from any thread.
    std::string renderMetrics() const;

    class Session;

private:
    friend class Session;
    void deliver(std::span<const chat::ConnectionId> to, const chat::Event& event) override;
    void close(chat::ConnectionId connection) override;

    void start(boost::asio::ip::tcp::socket socket, Request request);
    void onTick();
    const backend::TicketSigner* keyFromFile();
    void sessionEnded(chat::ConnectionId id, bool coreKnows);
    // Runs `fn` with the core while nobody reads its counters.
    template <typename F>
    void withCore(F&& fn)
    {
        std::lock_guard lock(mCoreMutex);
        fn(*mCore);
    }

    // Written on the strand, read by renderMetrics from any thread.
    struct Counters {
        std::atomic<std::uint64_t> framesIn{0};
        std::atomic<std::uint64_t> framesOut{0};
        std::atomic<std::uint64_t> bytesIn{0};
        std::atomic<std::uint64_t> bytesOut{0};
        std::atomic<std::uint64_t> badFrames{0};
        std::atomic<std::uint64_t> overloadCloses{0};
        std::atomic<std::uint64_t> refused{0}; // upgrades refused (chat off or shutting down)
    };

    boost::asio::io_context& mIo;
    boost::asio::strand<boost::asio::io_context::executor_type> mStrand;
    ChatOptions mOptions;
    std::function<void()> mOnIdle;
    SteadyClock mClock;
    WallClock mWallClock;
    std::optional<backend::TicketSigner> mTickets;
    std::optional<chat::TicketKeyFile> mKeyFile;
    std::string mKeyProblem; // the last reason the key file could not be read, as printed
    chat::MemoryBroker mBroker;
    mutable std::mutex mCoreMutex; // the core and the latency histogram, against renderMetrics
    std::unique_ptr<chat::ChatCore> mCore;
    Counters mCounters;
    LatencyHistogram mSendLatency;
    boost::asio::steady_timer mTick;
    std::unordered_map<chat::ConnectionId, std::shared_ptr<Session>> mSessions;
    std::atomic<std::size_t> mSessionCount{0};
    chat::ConnectionId mNextId = 1;
    bool mStopping = false;
};

} // namespace mindi::relay
