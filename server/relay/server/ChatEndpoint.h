// The chat service's place on the relay's port: WebSocket sessions under the path "/chat"
// (binary frames, one chat operation or event each), served by the relay's own event loops and
// framing beside the table sessions. One chat core, with its channel broker, lives on the first
// loop; a chat session's socket stays on the loop that accepted it, its operations go to the
// core's loop and the core's events come back to each receiver's loop, one post per loop and
// event, so a channel's fan-out is written by every loop at once.
//
// Without the account service's ticket key the endpoint answers the upgrade with 503: no user
// could prove who it is. Given the key's file instead, it reads the file when the first ticket
// needs checking and refuses authentications while the file is missing. Overload policy as the relay's: a connection whose send queue passes
// its bound is closed with "send queue full"; nothing is dropped from a live one.
#pragma once

#include "ChatCore.h"
#include "Metrics.h"
#include "Ticket.h"
#include "TicketKeyFile.h"

#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>

namespace mindi::relay {

struct ChatOptions {
    std::optional<backend::TicketSigner::Key> ticketKey; // none and no file: chat is off
    std::string ticketKeyFile;                           // read when first needed, when no key is given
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

// The chat core and what it needs (its clocks, the ticket signer, the channel broker). It lives
// on the relay's first loop and is touched only there.
class ChatService final {
public:
    // `sink` takes the core's events; without a ticket key or its file there is no core (chat is off).
    ChatService(const Clock& clock, const ChatOptions& options, chat::ChatSink& sink);
    ChatService(const ChatService&) = delete;
    ChatService& operator=(const ChatService&) = delete;

    chat::ChatCore* core() { return mCore.get(); }
    // The core's families of `/metrics` (chat_enabled among them).
    std::string renderCoreMetrics() const;

private:
    const backend::TicketSigner* keyFromFile();

    WallClock mWallClock;
    std::optional<backend::TicketSigner> mTickets;
    std::optional<chat::TicketKeyFile> mKeyFile;
    std::string mKeyProblem; // the last reason the key file could not be read, as printed
    chat::MemoryBroker mBroker;
    std::unique_ptr<chat::ChatCore> mCore;
};

// The sessions' families of `/metrics`: `wire` adds up the chat sessions of every loop,
// `refused` the upgrades answered 503.
std::string renderChatWireMetrics(const ServerMetrics& wire, std::uint64_t refused);

} // namespace mindi::relay
