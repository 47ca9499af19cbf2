// The relay's wire vocabulary and its compact binary encoding.
//
// One WebSocket binary frame carries one operation (client to relay) or one event (relay to
// client). Both sides link this small library, which depends on the standard library only.
// A frame is a kind byte followed by the fields of that kind in a fixed order: integers as
// LEB128 varints (signed ones zigzagged), floats as four little-endian bytes, strings and
// byte blobs as a varint length and the bytes, arrays and property tables as a varint count
// and their entries. Decoding outside bytes is bounded by DecodeLimits and reports an error
// instead of throwing; a frame with bytes left over after its last field is refused.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mindi::relay {

// A property value: the argument types table messages and properties use. Null in a property
// update removes the key.
using Value = std::variant<std::monostate, bool, std::int32_t, float, std::string, std::vector<std::int32_t>,
                           std::vector<std::string>>;
using Properties = std::map<std::string, Value, std::less<>>;

enum class LobbyType : std::uint8_t { Default = 0, Sql = 2 };

enum class MessageTarget : std::uint8_t {
    All = 0,            // every other actor; the sender runs its own handler inside the send
    AllBuffered = 1,    // as All, and kept for actors who join later
    OthersBuffered = 2, // every other actor, kept for actors who join later
    MasterClient = 3,   // the master client only (the sender too when it is the master)
};

// Why a connection ended, in the numbering the game's dialogs test.
enum class DisconnectCause : std::int32_t {
    None = 0,
    ExceptionOnConnect = 1,
    Exception = 2,
    ServerTimeout = 3,
    ClientTimeout = 4,
    DisconnectByServerLogic = 5,
    DisconnectByServerReasonUnknown = 6,
    InvalidAuthentication = 7,
    MaxCcuReached = 10,
    InvalidRegion = 11,
    OperationNotAllowedInCurrentState = 12,
    DisconnectByClientLogic = 13,
    DisconnectByOperationLimit = 14,
};

// Return codes of refused operations.
enum class ErrorCode : std::int32_t {
    Ok = 0,
    OperationNotAllowed = -3,
    InvalidOperation = -2,
    GameIdAlreadyExists = 32766,
    GameFull = 32765,
    GameClosed = 32764,
    GameDoesNotExist = 32758,
    NoRandomMatchFound = 32760,
};

// ---- operations (client to relay) ----

struct OpConnect {
    std::string appVersion;
    std::string nickname;
    bool operator==(const OpConnect&) const = default;
};
struct OpJoinLobby {
    std::string name;
    LobbyType type = LobbyType::Default;
    bool operator==(const OpJoinLobby&) const = default;
};
struct OpCreateRoom {
    std::string name;
    std::uint8_t maxPlayers = 0; // 0: no limit
    bool open = true;
    bool visible = true;
    Properties properties;
    std::vector<std::string> lobbyProperties; // keys of `properties` that matchmaking filters on
    std::int32_t playerTtlMs = 0;             // how long a leaver stays inactive; 0 none, -1 for the room's life
    std::string lobbyName;                    // empty with Default: the default lobby
    LobbyType lobbyType = LobbyType::Default;
    Properties playerProperties;
    bool operator==(const OpCreateRoom&) const = default;
};
struct OpJoinRoom {
    std::string name;
    Properties playerProperties;
    bool operator==(const OpJoinRoom&) const = default;
};
struct OpJoinRandomRoom {
    Properties filter;
    std::uint8_t expectedMaxPlayers = 0; // 0: any
    std::string lobbyName;
    LobbyType lobbyType = LobbyType::Default;
    Properties playerProperties;
    bool operator==(const OpJoinRandomRoom&) const = default;
};
struct OpLeaveRoom {
    bool becomeInactive = true;
    bool operator==(const OpLeaveRoom&) const = default;
};
struct OpSetPlayerProperties {
    Properties properties;
    bool operator==(const OpSetPlayerProperties&) const = default;
};
struct OpSetRoomProperties {
    Properties properties;
    std::optional<bool> open;
    std::optional<bool> visible;
    bool operator==(const OpSetRoomProperties&) const = default;
};
struct OpRaiseMessage {
    MessageTarget target = MessageTarget::All;
    std::string payload; // opaque to the relay
    bool operator==(const OpRaiseMessage&) const = default;
};
struct OpSetMasterClient {
    std::int32_t actor = 0;
    bool operator==(const OpSetMasterClient&) const = default;
};
struct OpSetKeepAlive {
    std::int32_t silentMs = 0; // how long the connection may stay silent before the relay drops it
    bool operator==(const OpSetKeepAlive&) const = default;
};
struct OpPing {
    std::uint64_t clientTime = 0;
    bool operator==(const OpPing&) const = default;
};
struct OpDisconnect {
    bool operator==(const OpDisconnect&) const = default;
};

using Operation =
    std::variant<OpConnect, OpJoinLobby, OpCreateRoom, OpJoinRoom, OpJoinRandomRoom, OpLeaveRoom, OpSetPlayerProperties,
                 OpSetRoomProperties, OpRaiseMessage, OpSetMasterClient, OpSetKeepAlive, OpPing, OpDisconnect>;

// ---- events (relay to client) ----

struct ActorInfo {
    std::int32_t number = 0;
    bool active = true;
    std::string nickname;
    Properties properties;
    bool operator==(const ActorInfo&) const = default;
};

struct EvConnected {
    std::uint64_t connectionId = 0;
    bool operator==(const EvConnected&) const = default;
};
struct EvLobbyJoined {
    std::string name;
    LobbyType type = LobbyType::Default;
    std::int32_t roomsInUse = 0; // rooms of this application version on the relay
    bool operator==(const EvLobbyJoined&) const = default;
};
struct EvJoined {
    std::string roomName;
    bool created = false;
    std::int32_t actorNumber = 0;
    std::int32_t master = 0;
    std::uint8_t maxPlayers = 0;
    bool open = true;
    bool visible = true;
    Properties roomProperties;
    std::vector<ActorInfo> actors; // ascending actor numbers
    bool operator==(const EvJoined&) const = default;
};
struct EvOperationFailed {
    std::uint8_t operation = 0; // the kind byte of the refused operation
    ErrorCode code = ErrorCode::Ok;
    std::string message;
    bool operator==(const EvOperationFailed&) const = default;
};
struct EvActorJoined {
    ActorInfo actor;
    bool operator==(const EvActorJoined&) const = default;
};
struct EvActorLeft {
    std::int32_t actor = 0;
    bool inactive = false;
    bool operator==(const EvActorLeft&) const = default;
};
struct EvLeftRoom {
    bool operator==(const EvLeftRoom&) const = default;
};
struct EvPlayerPropertiesChanged {
    std::int32_t actor = 0;
    Properties changed;
    bool operator==(const EvPlayerPropertiesChanged&) const = default;
};
struct EvRoomPropertiesChanged {
    Properties changed;
    bool open = true;
    bool visible = true;
    bool operator==(const EvRoomPropertiesChanged&) const = default;
};
struct EvMasterSwitched {
    std::int32_t master = 0;
    bool operator==(const EvMasterSwitched&) const = default;
};
struct EvMessage {
    std::int32_t sender = 0; // stamped by the relay
    MessageTarget target = MessageTarget::All;
    std::string payload;
    bool operator==(const EvMessage&) const = default;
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
// The answer to a join whose room lives on another relay node: open `address` (a ws:// URL),
// repeat Connect and JoinLobby there and join `roomName` by name.
struct EvRedirect {
    std::string address;
    std::string roomName;
    bool operator==(const EvRedirect&) const = default;
};

using Event = std::variant<EvConnected, EvLobbyJoined, EvJoined, EvOperationFailed, EvActorJoined, EvActorLeft,
                           EvLeftRoom, EvPlayerPropertiesChanged, EvRoomPropertiesChanged, EvMasterSwitched, EvMessage,
                           EvPong, EvDisconnected, EvRedirect>;

// The kind byte of an operation or event frame: its index in the variant plus one.
std::uint8_t operationKind(const Operation& op);
std::uint8_t eventKind(const Event& ev);

// ---- encoding ----

struct DecodeLimits {
    std::size_t maxFrameBytes = 64 * 1024;
    std::size_t maxStringBytes = 16 * 1024;
    std::size_t maxArrayEntries = 1024;
    std::size_t maxProperties = 64;
    std::size_t maxActors = 256;
};

enum class DecodeError : std::uint8_t {
    Empty,
    TooLarge,
    UnknownKind,
    Truncated,
    BadVarint,
    OutOfRange,
    LimitExceeded,
    TrailingBytes,
};
const char* describe(DecodeError error);

template <typename T>
struct Decoded {
    std::optional<T> value;
    DecodeError error = DecodeError::Empty;
    explicit operator bool() const { return value.has_value(); }
};

std::string encode(const Operation& op);
std::string encode(const Event& ev);
// Appends to `out` (reused buffers avoid an allocation per frame).
void encodeInto(const Operation& op, std::string& out);
void encodeInto(const Event& ev, std::string& out);

Decoded<Operation> decodeOperation(std::string_view bytes, const DecodeLimits& limits = {});
Decoded<Event> decodeEvent(std::string_view bytes, const DecodeLimits& limits = {});

// Table message payloads: a message name and its arguments, encoded with the same scheme, for
// the game client's use (the relay never opens a payload).
struct TableMessage {
    std::string name;
    std::vector<Value> args;
    bool operator==(const TableMessage&) const = default;
};
std::string encodeTableMessage(const TableMessage& message);
Decoded<TableMessage> decodeTableMessage(std::string_view bytes, const DecodeLimits& limits = {});

} // namespace mindi::relay
