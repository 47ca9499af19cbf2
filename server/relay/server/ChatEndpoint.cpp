/*
 * Sets up the relay's chat service and writes its part of the metrics page. The constructor
 * chooses where the ticket key comes from and builds the core around a callable that hands out the
 * signer, so the core need not know whether the key was given or comes from a file. The metrics
 * come in two halves: the first reads the core's live state and belongs on the first loop, the
 * second works only on totals already gathered from every loop.
 */
#include "ChatEndpoint.h"

#include <cstdio>

namespace mindi::relay {

// Reads system_clock, so the result follows changes to the host's time and may step backwards. Do
// not measure intervals with it.
std::int64_t WallClock::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A key given directly wins over a key file. With neither, the callable stays empty and no core is
// made, which makes core() return null; callers test for that.
ChatService::ChatService(const Clock& clock, const ChatOptions& options, chat::ChatSink& sink)
{
    chat::TicketSource tickets;
    if (options.ticketKey) {
        mTickets.emplace(*options.ticketKey);
        // The pointer leads into this object's own member, so it lives as long as the service.
        // Copying is deleted, which keeps the captured this valid.
        tickets = [this] { return &*mTickets; };
    } else if (!options.ticketKeyFile.empty()) {
        mKeyFile.emplace(options.ticketKeyFile);
        tickets = [this] { return keyFromFile(); };
    }
    // The core is the last member declared and so the first destroyed, before the signer, key file
    // and broker that its ticket callable reaches through this.
    if (tickets)
        mCore = std::make_unique<chat::ChatCore>(clock, mWallClock, std::move(tickets), mBroker, sink, options.limits);
}

// Runs each time the core asks for the signer, so the answer can change while the relay runs.
// Returns null when there is no usable key.
const backend::TicketSigner* ChatService::keyFromFile()
{
    const backend::TicketSigner* signer = mKeyFile->signer();
    // Each new reason is printed once (the path, never the key).
    std::string problem = signer ? std::string() : mKeyFile->problem();
    // The stored reason starts empty, so a first read that succeeds prints nothing. Missing,
    // missing, then readable prints two lines: one refusal, then the success.
    if (problem != mKeyProblem) {
        if (problem.empty())
            std::fprintf(stderr, "mindi-relay: chat read the ticket key file %s\n", mKeyFile->path().c_str());
        else
            std::fprintf(stderr, "mindi-relay: chat refuses logins: %s\n", problem.c_str());
        // Must follow the printing, since the move empties the local text.
        mKeyProblem = std::move(problem);
    }
    return signer;
}

namespace {

void put(std::string& out, const char* name, const char* type, const char* help, double v)
{
    writeMetric(out, name, type, help, v);
}

} // namespace

std::string ChatService::renderCoreMetrics() const
{
    std::string out;
    put(out, "chat_enabled", "gauge", "1 when the chat endpoint checks tickets, 0 when it is off.", mCore ? 1 : 0);
    // A key given directly counts as ready at once; a key file counts once it reports no problem.
    // With neither the value is 0.
    put(out, "chat_ticket_key_ready", "gauge", "1 when the chat holds the ticket key, 0 while its file is still unread.",
        mTickets || (mKeyFile && mKeyFile->problem().empty()) ? 1 : 0);
    // With chat off, only the two families above are written.
    if (!mCore)
        return out;
    const chat::ChatCounters& c = mCore->counters();
    put(out, "chat_users", "gauge", "Users with at least one authenticated connection.",
        static_cast<double>(mCore->userCount()));
    put(out, "chat_channels", "gauge", "Channels with at least one subscriber.",
        static_cast<double>(mCore->channelCount()));
    put(out, "chat_operations_in_total", "counter", "Chat operations received.", static_cast<double>(c.operationsIn));
    put(out, "chat_published_total", "counter", "Channel messages published.", static_cast<double>(c.published));
    put(out, "chat_private_messages_total", "counter", "Private messages sent.",
        static_cast<double>(c.privateMessages));
    put(out, "chat_deliveries_total", "counter", "Chat events handed to connections.",
        static_cast<double>(c.deliveries));
    put(out, "chat_status_changes_total", "counter", "Online status publications.",
        static_cast<double>(c.statusChanges));
    put(out, "chat_authenticated_total", "counter", "Connections that proved their user.",
        static_cast<double>(c.authenticated));
    put(out, "chat_auth_failures_total", "counter", "Connections refused for a forged or expired ticket.",
        static_cast<double>(c.authFailures));
    put(out, "chat_limit_closes_total", "counter", "Chat connections closed for passing a limit.",
        static_cast<double>(c.limitCloses));
    put(out, "chat_timeouts_total", "counter", "Chat connections dropped for silence or no authentication.",
        static_cast<double>(c.timeouts));
    return out;
}

// Expects figures already summed over the loops. Accepted sockets are not written here, because
// chat connections are counted in the relay's own accepted total.
std::string renderChatWireMetrics(const ServerMetrics& wire, std::uint64_t refused)
{
    std::string out;
    put(out, "chat_connections", "gauge", "Open chat WebSocket connections.", static_cast<double>(wire.connections));
    put(out, "chat_upgrades_refused_total", "counter", "Chat upgrades answered 503.", static_cast<double>(refused));
    put(out, "chat_frames_in_total", "counter", "Chat frames read.", static_cast<double>(wire.framesIn));
    put(out, "chat_frames_out_total", "counter", "Chat frames written.", static_cast<double>(wire.framesOut));
    put(out, "chat_bytes_in_total", "counter", "Chat frame bytes read.", static_cast<double>(wire.bytesIn));
    put(out, "chat_bytes_out_total", "counter", "Chat frame bytes written.", static_cast<double>(wire.bytesOut));
    put(out, "chat_socket_writes_total", "counter", "Gathered chat socket writes (one or more frames each).",
        static_cast<double>(wire.writes));
    put(out, "chat_bad_frames_total", "counter", "Chat connections closed for a bad frame.",
        static_cast<double>(wire.badFrames));
    put(out, "chat_overload_closes_total", "counter", "Chat connections closed for a full send queue.",
        static_cast<double>(wire.overloadCloses));
    put(out, "chat_queued_frames", "gauge", "Chat frames waiting in send queues.",
        static_cast<double>(wire.queuedFrames));
    wire.sendLatency.write(out, "chat_send_latency_seconds",
                           "Time from a chat event's creation to its write completing.");
    return out;
}

} // namespace mindi::relay
