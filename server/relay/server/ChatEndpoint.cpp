#include "ChatEndpoint.h"

namespace mindi::relay {

std::int64_t WallClock::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string renderChatMetrics(const ServerMetrics& wire, std::uint64_t refused,
                              const std::optional<ChatCoreFigures>& core)
{
    std::string out;
    auto put = [&out](const char* name, const char* type, const char* help, double v) {
        writeMetric(out, name, type, help, v);
    };
    put("chat_enabled", "gauge", "1 when the chat endpoint checks tickets, 0 when it is off.", core ? 1 : 0);
    put("chat_connections", "gauge", "Open chat WebSocket connections.", static_cast<double>(wire.connections));
    put("chat_upgrades_refused_total", "counter", "Chat upgrades answered 503.", static_cast<double>(refused));
    put("chat_frames_in_total", "counter", "Chat frames read.", static_cast<double>(wire.framesIn));
    put("chat_frames_out_total", "counter", "Chat frames written.", static_cast<double>(wire.framesOut));
    put("chat_bytes_in_total", "counter", "Chat frame bytes read.", static_cast<double>(wire.bytesIn));
    put("chat_bytes_out_total", "counter", "Chat frame bytes written.", static_cast<double>(wire.bytesOut));
    put("chat_socket_writes_total", "counter", "Gathered chat socket writes (one or more frames each).",
        static_cast<double>(wire.writes));
    put("chat_bad_frames_total", "counter", "Chat connections closed for a bad frame.",
        static_cast<double>(wire.badFrames));
    put("chat_overload_closes_total", "counter", "Chat connections closed for a full send queue.",
        static_cast<double>(wire.overloadCloses));
    put("chat_queued_frames", "gauge", "Chat frames waiting in send queues.", static_cast<double>(wire.queuedFrames));
    if (core) {
        const chat::ChatCounters& c = core->counters;
        put("chat_users", "gauge", "Users with at least one authenticated connection.",
            static_cast<double>(core->users));
        put("chat_channels", "gauge", "Channels with at least one subscriber.", static_cast<double>(core->channels));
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
    wire.sendLatency.write(out, "chat_send_latency_seconds",
                           "Time from a chat event's creation to its write completing.");
    return out;
}

} // namespace mindi::relay
