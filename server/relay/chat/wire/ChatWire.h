// The chat service's wire vocabulary and its compact binary encoding.
//
// One WebSocket binary frame on the chat endpoint carries one operation (client to service)
// or one event (service to client). The game client links this library too; it depends on
// the standard library and the relay's vocabulary only. The encoding is the relay's (WireCodec.h): a kind
// byte, then the fields in a fixed order (integers as LEB128 varints, signed ones zigzagged;
// strings as a varint length and the bytes; lists as a varint count and their entries).
// Decoding outside bytes is bounded by DecodeLimits and reports an error instead of throwing;
// bytes left over after the last field are refused.
#pragma once

#include "RelayWire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mindi::chat {

using relay::Decoded;
using relay::DecodeError;
using relay::describe;
using relay::DisconnectCause;

// Online states a user publishes. Friends see Invisible as Offline.
enum ChatUserStatus : std::int32_t {
    OFFLINE = 0,
    INVISIBLE = 1,
    ONLINE = 2,
    AWAY = 3,
    DND = 4,
    LFG = 5,
    PLAYING = 6,
};

// ---- operations (client to service) ----

// The first operation of a connection: the account service's session ticket. The service
// answers Authenticated with the user id the ticket proves, or Disconnected.
struct OpAuthenticate {
    std::string ticket;
    bool operator==(const OpAuthenticate&) const = default;
};
struct OpSubscribe {
    std::vector<std::string> channels;
    std::int32_t historyLength = 0; // earlier messages wanted from each channel; -1: all kept
    bool operator==(const OpSubscribe&) const = default;
};
struct OpUnsubscribe {
    std::vector<std::string> channels;
    bool operator==(const OpUnsubscribe&) const = default;
};
struct OpPublish {
    std::string channel;
    std::string text;
    bool operator==(const OpPublish&) const = default;
};
struct OpPrivateMessage {
    std::string to; // a user id
    std::string text;
    bool operator==(const OpPrivateMessage&) const = default;
};
struct OpAddFriends {
    std::vector<std::string> users;
    bool operator==(const OpAddFriends&) const = default;
};
struct OpRemoveFriends {
    std::vector<std::string> users;
    bool operator==(const OpRemoveFriends&) const = default;
};
struct OpSetStatus {
    std::int32_t status = ONLINE;
    std::optional<std::string> message; // none: the earlier status message stays
    bool operator==(const OpSetStatus&) const = default;
};
struct OpPing {
    std::uint64_t clientTime = 0;
    bool operator==(const OpPing&) const = default;
};
struct OpDisconnect {
    bool operator==(const OpDisconnect&) const = default;
};

using Operation = std::variant<OpAuthenticate, OpSubscribe, OpUnsubscribe, OpPublish, OpPrivateMessage, OpAddFriends,
                               OpRemoveFriends, OpSetStatus, OpPing, OpDisconnect>;

// ---- events (service to client) ----

struct EvAuthenticated {
    std::string userId; // as the ticket proves it; the sender id every message of this user carries
    bool operator==(const EvAuthenticated&) const = default;
};
struct EvSubscribed {
    std::vector<std::string> channels;
    bool operator==(const EvSubscribed&) const = default;
};
struct EvUnsubscribed {
    std::vector<std::string> channels;
    bool operator==(const EvUnsubscribed&) const = default;
};
// Messages of one channel, oldest first: one live message, or the history a subscription asked for.
struct EvMessages {
    std::string channel;
    std::vector<std::string> senders; // stamped by the service
    std::vector<std::string> texts;
    bool operator==(const EvMessages&) const = default;
};
struct EvPrivateMessage {
    std::string sender; // stamped by the service
    std::string to;     // the receiver; the sender gets its own message back with the same fields
    std::string text;
    bool operator==(const EvPrivateMessage&) const = default;
};
struct EvStatus {
    std::string user;
    std::int32_t status = OFFLINE;
    bool gotMessage = false;
    std::string message;
    bool operator==(const EvStatus&) const = default;
};
struct EvOperationFailed {
    std::uint8_t operation = 0; // the kind byte of the refused operation
    std::string message;
    bool operator==(const EvOperationFailed&) const = default;
};
struct EvPong {
    std::uint64_t clientTime = 0;
    std::uint64_t serverTime = 0;
    bool operator==(const EvPong&) const = default;
};
struct EvDisconnected {
    DisconnectCause cause = DisconnectCause::None;
    std::string reason;
    bool operator==(const EvDisconnected&) const = default;
};

using Event = std::variant<EvAuthenticated, EvSubscribed, EvUnsubscribed, EvMessages, EvPrivateMessage, EvStatus,
                           EvOperationFailed, EvPong, EvDisconnected>;

struct DecodeLimits {
    std::size_t maxFrameBytes = 64 * 1024;
    std::size_t maxStringBytes = 16 * 1024;
    std::size_t maxArrayEntries = 1024; // channels, friends or lines in one frame
};

// The kind byte of an operation or event frame: its index in the variant plus one.
std::uint8_t operationKind(const Operation& op);
std::uint8_t eventKind(const Event& ev);

std::string encode(const Operation& op);
std::string encode(const Event& ev);
void encodeInto(const Event& ev, std::string& out);

Decoded<Operation> decodeOperation(std::string_view bytes, const DecodeLimits& limits = {});
Decoded<Event> decodeEvent(std::string_view bytes, const DecodeLimits& limits = {});

} // namespace mindi::chat
