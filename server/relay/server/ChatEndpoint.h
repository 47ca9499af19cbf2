// The chat service's place on the relay's port: WebSocket sessions under the path "/chat"
// (binary frames, one chat operation or event each), served by the relay's own event loops and
// framing beside the table sessions. One chat core, with its channel broker, lives on the first
// loop; a chat session's socket stays on the loop that accepted it, its operations go to the
// core's loop and the core's events come back to each receiver's loop, one post per loop and
// event, so a channel's fan-out is written by every loop at once.
//
// Without the account service's ticket key the endpoint answers the upgrade with 503: no user
// could prove who it is. Overload policy as the relay's: a connection whose send queue passes
// its bound is closed with "send queue full"; nothing is dropped from a live one.
#pragma once

#include "ChatCore.h"
#include "Metrics.h"
#include "Ticket.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mindi::relay {

struct ChatOptions {
    std::optional<backend::TicketSigner::Key> ticketKey; // none: chat is off
    std::size_t maxFrameBytes = 8 * 1024;
    std::size_t sendQueueFrames = 1024;
    std::size_t sendQueueBytes = 1024 * 1024;
    chat::ChatLimits limits;
};

inline constexpr const char* CHAT_PATH = "/chat";

// Milliseconds since the epoch, for the tickets' expiry.
class WallClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

// What the chat core reports on `/metrics`, copied on the core's loop.
struct ChatCoreFigures {
    chat::ChatCounters counters;
    std::size_t users = 0;
    std::size_t channels = 0;
};

// The chat families of `/metrics`: `wire` adds up the chat sessions of every loop, `refused`
// the upgrades answered 503, `core` is none when the chat is off.
std::string renderChatMetrics(const ServerMetrics& wire, std::uint64_t refused,
                              const std::optional<ChatCoreFigures>& core);

} // namespace mindi::relay
