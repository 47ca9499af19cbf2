// mindi-relay: the realtime relay service. Options:
//   --port P            TCP port (0, the default, picks a free one; the chosen port is printed)
//   --bind ADDRESS      address to listen on (default 127.0.0.1)
//   --idle-exit SECONDS exit after this long with no client connected
//   --max-frame BYTES   largest frame a client may send (default 16384)
//   --max-rate N        operations per second per connection after a burst of 2N (default 100)
//   --send-queue N      frames a connection may have waiting before it is closed (default 1024)
//   --threads N         event loops, one thread each (default: the processors this process may run on)
//   --flush-delay-us N  let queued frames wait up to N microseconds for company in one write (default 0)
//   --redis HOST:PORT   share the room directory with other nodes in Redis (or --redis-socket PATH);
//   --redis-prefix P    under this key prefix (default mindi:relay:)
//   --advertise URL     with --redis: the ws://HOST:PORT/ address other nodes send clients to for
//                       this node's rooms (default ws://BIND:PORT/)
//   --node-ttl-ms N     with --redis: how long this node's rooms stay offered after it was last
//                       heard from, should it die (default 10000; it is heard from every N/3 ms)
//   --ticket-key-file PATH
//                       the account service's session-ticket key (also MINDI_TICKET_KEY_FILE);
//                       without it the chat endpoint "/chat" is off. A file that does not exist
//                       yet is read when the first chat login needs it; the file must be
//                       owner-only (mode 600)
// SIGTERM or SIGINT closes every connection with DisconnectByServerLogic and exits.
#include "RelayServer.h"
#if MINDI_RELAY_REDIS
#include "RedisRoomDirectory.h"
#endif

#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <sched.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

#if MINDI_RELAY_REDIS
using mindi::relay::RedisAddress;
#else
struct RedisAddress {
    std::string host;
    int port = 0;
    std::string unixSocket;
    std::string prefix;
};
#endif

bool parseNumber(std::string_view text, long long min, long long max, long long& out)
{
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
        return false;
    out = v;
    return true;
}

// The processors this process may run on: one when it is pinned to a core.
unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return hardware;
    return std::clamp(static_cast<unsigned>(CPU_COUNT(&set)), 1u, hardware);
}

// An address clients are sent to: ws:// only, a host, a short line with nothing a client
// would have to guess at.
bool advertisable(std::string_view url)
{
    constexpr std::string_view SCHEME = "ws://";
    if (url.substr(0, SCHEME.size()) != SCHEME || url.size() > 128)
        return false;
    std::string_view rest = url.substr(SCHEME.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == ':')
        return false;
    return std::none_of(rest.begin(), rest.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u >= 0x7f || c == '@' || c == '?' || c == '#';
    });
}

int usage(const char* message)
{
    std::fprintf(stderr, "mindi-relay: %s\n", message);
    std::fprintf(stderr,
                 "usage: mindi-relay [--port P] [--bind ADDRESS] [--idle-exit SECONDS] [--max-frame BYTES] "
                 "[--max-rate N] [--send-queue N] [--threads N] [--flush-delay-us N]\n"
                 "       [--redis HOST:PORT | --redis-socket PATH] [--redis-prefix P] [--advertise ws://HOST:PORT/]\n"
                 "       [--node-ttl-ms N] [--ticket-key-file PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    mindi::relay::ServerOptions options;
    bool threadsGiven = false;
    RedisAddress redis;
    bool useRedis = false;
    std::string keyFile;
    if (const char* env = std::getenv("MINDI_TICKET_KEY_FILE"); env && *env)
        keyFile = env;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage("the realtime relay service"), 0;
        if (i + 1 >= argc)
            return usage(("missing value after " + std::string(arg)).c_str());
        std::string_view value = argv[++i];
        long long n = 0;
        if (arg == "--port") {
            if (!parseNumber(value, 0, 65535, n))
                return usage("--port needs a number from 0 to 65535");
            options.port = static_cast<std::uint16_t>(n);
        } else if (arg == "--bind") {
            options.bind = std::string(value);
        } else if (arg == "--idle-exit") {
            if (!parseNumber(value, 1, 365LL * 24 * 3600, n))
                return usage("--idle-exit needs a number of seconds (at least 1)");
            options.idleExit = std::chrono::seconds(n);
        } else if (arg == "--max-frame") {
            if (!parseNumber(value, 256, 1 << 20, n))
                return usage("--max-frame needs a number of bytes from 256 to 1048576");
            options.maxFrameBytes = static_cast<std::size_t>(n);
        } else if (arg == "--max-rate") {
            if (!parseNumber(value, 1, 100000, n))
                return usage("--max-rate needs a number from 1 to 100000");
            options.core.messagesPerSecond = static_cast<int>(n);
            options.core.messageBurst = static_cast<int>(2 * n);
        } else if (arg == "--send-queue") {
            if (!parseNumber(value, 16, 1 << 20, n))
                return usage("--send-queue needs a number from 16 to 1048576");
            options.sendQueueFrames = static_cast<std::size_t>(n);
        } else if (arg == "--flush-delay-us") {
            if (!parseNumber(value, 0, 100'000, n))
                return usage("--flush-delay-us needs a number from 0 to 100000");
            options.flushDelay = std::chrono::microseconds(n);
        } else if (arg == "--redis") {
            auto colon = value.rfind(':');
            if (colon == std::string_view::npos || colon == 0 ||
                !parseNumber(value.substr(colon + 1), 1, 65535, n))
                return usage("--redis needs HOST:PORT");
            redis.host = std::string(value.substr(0, colon));
            redis.port = static_cast<int>(n);
            useRedis = true;
        } else if (arg == "--redis-socket") {
            if (value.empty())
                return usage("--redis-socket needs a path");
            redis.unixSocket = std::string(value);
            useRedis = true;
        } else if (arg == "--redis-prefix") {
            redis.prefix = std::string(value);
        } else if (arg == "--advertise") {
            if (!advertisable(value))
                return usage("--advertise needs a ws://HOST:PORT/ address");
            options.advertise = std::string(value);
        } else if (arg == "--node-ttl-ms") {
            if (!parseNumber(value, 300, 3'600'000, n))
                return usage("--node-ttl-ms needs a number from 300 to 3600000");
            options.nodeTtl = std::chrono::milliseconds(n);
        } else if (arg == "--threads") {
            if (!parseNumber(value, 1, 256, n))
                return usage("--threads needs a number from 1 to 256");
            options.threads = static_cast<unsigned>(n);
            threadsGiven = true;
        } else if (arg == "--ticket-key-file") {
            keyFile = std::string(value);
        } else {
            return usage(("unknown option " + std::string(arg)).c_str());
        }
    }

    if (!options.advertise.empty() && !useRedis)
        return usage("--advertise needs a shared room directory (--redis or --redis-socket)");
    if (!threadsGiven)
        options.threads = usableProcessors();
    std::unique_ptr<mindi::relay::RoomDirectory> nodes;
    if (useRedis) {
#if MINDI_RELAY_REDIS
        auto directory = std::make_unique<mindi::relay::RedisRoomDirectory>(redis);
        std::string error;
        if (!directory->connect(error)) {
            std::fprintf(stderr, "mindi-relay: %s\n", error.c_str());
            return 1;
        }
        nodes = std::move(directory);
        options.nodeDirectory = nodes.get();
#else
        std::fprintf(stderr, "mindi-relay: built without the Redis directory\n");
        return 1;
#endif
    }

    bool keyLater = false;
    if (!keyFile.empty()) {
        // Only the key's path is ever printed, never the key. A file the account service has
        // not made yet is read when the first chat login needs it; one that is there must do now.
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(keyFile, ec))) {
            options.chat.ticketKeyFile = keyFile;
            keyLater = true;
        } else {
            auto key = mindi::chat::TicketKeyFile::readOwnerOnly(keyFile);
            if (!key) {
                std::fprintf(stderr, "mindi-relay: %s\n", key.error().c_str());
                return 1;
            }
            options.chat.ticketKey = *key;
        }
    }

    boost::asio::io_context io(1);
    mindi::relay::RelayServer server(io, options);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "mindi-relay: %s\n", error.c_str());
        return 1;
    }
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (!ec)
            server.shutdown();
    });
    std::printf("mindi-relay listening on %s:%u\n", options.bind.c_str(), static_cast<unsigned>(server.port()));
    if (!server.advertise().empty())
        std::fprintf(stderr, "mindi-relay: other nodes send clients to %s\n", server.advertise().c_str());
    std::fprintf(stderr, "mindi-relay: %u event loop%s\n", server.shardCount(), server.shardCount() == 1 ? "" : "s");
    std::fflush(stdout);
    std::fprintf(stderr, "mindi-relay: chat %s\n",
                 options.chat.ticketKey ? "on /chat"
                 : keyLater ? "on /chat (the ticket key file does not exist yet; it is read at the first login)"
                            : "off (no --ticket-key-file)");
    io.run();
    std::fprintf(stderr, "mindi-relay: stopped\n");
    return 0;
}
