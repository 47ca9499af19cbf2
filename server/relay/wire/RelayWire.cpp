/*
 * Turns relay operations, events and table messages into bytes and back. For framed messages,
 * encodeVariant and decodeVariant handle the kind byte and then call `fields` for the chosen
 * alternative. `fields` hands each member to the Writer or Reader overload for its type, so the
 * order of its lines is the wire order in both directions. Changing that order, or the order of a
 * variant's alternatives, breaks peers built with the old one.
 */
#include "RelayWire.h"
#include "WireCodec.h"

#include <type_traits>

namespace mindi::relay {

namespace {

// Each frame's fields are listed once, in `fields`, and walked by both the writer and the reader.

class Writer : public wire::BasicWriter<Writer> {
public:
    using BasicWriter::BasicWriter;
    using BasicWriter::operator();

    // The tag is the alternative's index in Value, and the cases in the Reader's switch must keep
    // the same numbering. The int32 -3 becomes tag 2 and then zigzag 5, the bytes 02 05.
    void operator()(const Value& v)
    {
        mOut.push_back(static_cast<char>(v.index()));
        std::visit(
            [this](const auto& x) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, std::monostate>)
                    (*this)(x);
            },
            v);
    }
    void operator()(const Properties& v)
    {
        varint(v.size());
        for (const auto& [k, val] : v) {
            (*this)(k);
            (*this)(val);
        }
    }
    void operator()(const ActorInfo& v);
};

// Once a read fails, fail() moves the position to the end, so later reads fail too and the first
// error stands. The overloads may therefore store whatever they got and leave the check to the
// decode function.
class Reader : public wire::BasicReader<Reader> {
public:
    Reader(std::string_view bytes, const DecodeLimits& limits)
        : BasicReader(bytes, limits.maxStringBytes, limits.maxArrayEntries), mLimits(limits)
    {}
    using BasicReader::operator();

    // Hides the base version; list reading reaches it through self(). With the default limits a
    // list of ActorInfo may hold 256 entries, other lists 1024.
    template <typename T>
    std::size_t limitFor() const
    {
        return std::is_same_v<T, ActorInfo> ? mLimits.maxActors : mLimits.maxArrayEntries;
    }

    void operator()(LobbyType& v)
    {
        std::uint8_t b = byte();
        // 1 lies between the two known types and is refused. A truncated read gives 0 and passes
        // here, but its error is already recorded.
        if (b != 0 && b != 2)
            fail(DecodeError::OutOfRange);
        v = static_cast<LobbyType>(b);
    }
    void operator()(MessageTarget& v)
    {
        std::uint8_t b = byte();
        if (b > 3)
            fail(DecodeError::OutOfRange);
        v = static_cast<MessageTarget>(b);
    }
    // The number is not checked against the enumerators, so a cause this build does not list still
    // arrives intact. The same holds for ErrorCode below.
    void operator()(DisconnectCause& v)
    {
        std::int32_t c = 0;
        (*this)(c);
        v = static_cast<DisconnectCause>(c);
    }
    void operator()(ErrorCode& v)
    {
        std::int32_t c = 0;
        (*this)(c);
        v = static_cast<ErrorCode>(c);
    }
    void operator()(Value& v)
    {
        std::uint8_t tag = byte();
        switch (tag) {
        case 0: v = std::monostate{}; break;
        case 1: readAs<bool>(v); break;
        case 2: readAs<std::int32_t>(v); break;
        case 3: readAs<float>(v); break;
        case 4: readAs<std::string>(v); break;
        case 5: readAs<std::vector<std::int32_t>>(v); break;
        case 6: readAs<std::vector<std::string>>(v); break;
        default: fail(DecodeError::OutOfRange); break;
        }
    }
    void operator()(Properties& v)
    {
        // A count over the limit or over the bytes left returns 0, so the loop does not start.
        std::size_t n = count(mLimits.maxProperties);
        v.clear();
        for (std::size_t i = 0; i < n && !failed(); ++i) {
            std::string key;
            (*this)(key);
            Value val;
            (*this)(val);
            // A half-read entry is left out. If a key occurs twice the later value wins, so the
            // table can hold fewer than n entries.
            if (!failed())
                v.insert_or_assign(std::move(key), std::move(val));
        }
    }
    void operator()(ActorInfo& v);

private:
    template <typename T>
    void readAs(Value& v)
    {
        T x{};
        (*this)(x);
        v = std::move(x);
    }

    // Held by reference, so the limits must outlive the Reader. A defaulted argument does, as it
    // lives until the decode call has returned.
    const DecodeLimits& mLimits;
};

// Field lists. `A` is the Writer or the Reader; the writer is handed const-stripped values.
template <typename A>
void fields(A& a, OpConnect& v)
{
    a(v.appVersion);
    a(v.nickname);
}
template <typename A>
void fields(A& a, OpJoinLobby& v)
{
    a(v.name);
    a(v.type);
}
template <typename A>
void fields(A& a, OpCreateRoom& v)
{
    a(v.name);
    a(v.maxPlayers);
    a(v.open);
    a(v.visible);
    a(v.properties);
    a(v.lobbyProperties);
    // Zigzag keeps -1 short: it is sent as 1, in one byte.
    a(v.playerTtlMs);
    a(v.lobbyName);
    a(v.lobbyType);
    a(v.playerProperties);
}
template <typename A>
void fields(A& a, OpJoinRoom& v)
{
    a(v.name);
    a(v.playerProperties);
}
template <typename A>
void fields(A& a, OpJoinRandomRoom& v)
{
    a(v.filter);
    a(v.expectedMaxPlayers);
    a(v.lobbyName);
    a(v.lobbyType);
    a(v.playerProperties);
}
template <typename A>
void fields(A& a, OpLeaveRoom& v)
{
    a(v.becomeInactive);
}
template <typename A>
void fields(A& a, OpSetPlayerProperties& v)
{
    a(v.properties);
}
template <typename A>
void fields(A& a, OpSetRoomProperties& v)
{
    a(v.properties);
    // An optional starts with a presence byte: unset is 00, false is 01 00, true is 01 01.
    a(v.open);
    a(v.visible);
}
template <typename A>
void fields(A& a, OpRaiseMessage& v)
{
    a(v.target);
    a(v.payload);
}
template <typename A>
void fields(A& a, OpSetMasterClient& v)
{
    a(v.actor);
}
template <typename A>
void fields(A& a, OpSetKeepAlive& v)
{
    a(v.silentMs);
}
template <typename A>
void fields(A& a, OpPing& v)
{
    a(v.clientTime);
}
template <typename A>
void fields(A&, OpDisconnect&)
{}

template <typename A>
void fields(A& a, ActorInfo& v)
{
    a(v.number);
    a(v.active);
    a(v.nickname);
    a(v.properties);
}
template <typename A>
void fields(A& a, EvConnected& v)
{
    a(v.connectionId);
}
template <typename A>
void fields(A& a, EvLobbyJoined& v)
{
    a(v.name);
    a(v.type);
    a(v.roomsInUse);
}
template <typename A>
void fields(A& a, EvJoined& v)
{
    a(v.roomName);
    a(v.created);
    a(v.actorNumber);
    a(v.master);
    a(v.maxPlayers);
    a(v.open);
    a(v.visible);
    a(v.roomProperties);
    a(v.actors);
}
template <typename A>
void fields(A& a, EvOperationFailed& v)
{
    a(v.operation);
    a(v.code);
    a(v.message);
}
template <typename A>
void fields(A& a, EvActorJoined& v)
{
    fields(a, v.actor);
}
template <typename A>
void fields(A& a, EvActorLeft& v)
{
    a(v.actor);
    a(v.inactive);
}
template <typename A>
void fields(A&, EvLeftRoom&)
{}
template <typename A>
void fields(A& a, EvPlayerPropertiesChanged& v)
{
    a(v.actor);
    a(v.changed);
}
template <typename A>
void fields(A& a, EvRoomPropertiesChanged& v)
{
    a(v.changed);
    a(v.open);
    a(v.visible);
}
template <typename A>
void fields(A& a, EvMasterSwitched& v)
{
    a(v.master);
}
template <typename A>
void fields(A& a, EvMessage& v)
{
    a(v.sender);
    a(v.target);
    a(v.payload);
}
template <typename A>
void fields(A& a, EvPong& v)
{
    a(v.clientTime);
    a(v.serverTime);
}
template <typename A>
void fields(A& a, EvDisconnected& v)
{
    a(v.cause);
    a(v.reason);
}
template <typename A>
void fields(A& a, EvRedirect& v)
{
    a(v.address);
    a(v.roomName);
}
template <typename A>
void fields(A& a, TableMessage& v)
{
    a(v.name);
    a(v.args);
}

// Defined down here because the bodies need the `fields` overload for ActorInfo to be declared.
// The Writer's overloads take const references, so the cast does not lead to a change.
void Writer::operator()(const ActorInfo& v) { fields(*this, const_cast<ActorInfo&>(v)); }
void Reader::operator()(ActorInfo& v) { fields(*this, v); }

} // namespace

// OpJoinRoom has index 3 and so kind 4. A new alternative anywhere but at the end renumbers those
// after it.
std::uint8_t operationKind(const Operation& op) { return static_cast<std::uint8_t>(op.index() + 1); }
std::uint8_t eventKind(const Event& ev) { return static_cast<std::uint8_t>(ev.index() + 1); }

const char* describe(DecodeError error)
{
    switch (error) {
    case DecodeError::Empty: return "empty frame";
    case DecodeError::TooLarge: return "frame too large";
    case DecodeError::UnknownKind: return "unknown frame kind";
    case DecodeError::Truncated: return "truncated frame";
    case DecodeError::BadVarint: return "malformed integer";
    case DecodeError::OutOfRange: return "value out of range";
    case DecodeError::LimitExceeded: return "field over its limit";
    case DecodeError::TrailingBytes: return "bytes after the last field";
    }
    return "bad frame";
}

// encodeVariant finds `fields` by argument-dependent lookup through Writer, so those functions
// must stay in Writer's namespace.
void encodeInto(const Operation& op, std::string& out) { wire::encodeVariant<Writer>(op, out); }
void encodeInto(const Event& ev, std::string& out) { wire::encodeVariant<Writer>(ev, out); }

std::string encode(const Operation& op)
{
    std::string out;
    encodeInto(op, out);
    return out;
}

std::string encode(const Event& ev)
{
    std::string out;
    encodeInto(ev, out);
    return out;
}

// On success `error` still holds its initial Empty, so test the result before reading it.
Decoded<Operation> decodeOperation(std::string_view bytes, const DecodeLimits& limits)
{
    return wire::decodeVariant<Operation, Reader>(bytes, limits);
}

Decoded<Event> decodeEvent(std::string_view bytes, const DecodeLimits& limits)
{
    return wire::decodeVariant<Event, Reader>(bytes, limits);
}

// No kind byte goes in front: the name "hi" with no arguments gives 02 68 69 00.
std::string encodeTableMessage(const TableMessage& message)
{
    std::string out;
    Writer w(out);
    fields(w, const_cast<TableMessage&>(message));
    return out;
}

Decoded<TableMessage> decodeTableMessage(std::string_view bytes, const DecodeLimits& limits)
{
    Decoded<TableMessage> result;
    // Empty input has no check of its own here: reading the name's length fails with Truncated,
    // where the frame decoders report Empty.
    if (bytes.size() > limits.maxFrameBytes) {
        result.error = DecodeError::TooLarge;
        return result;
    }
    Reader r(bytes, limits);
    TableMessage m;
    fields(r, m);
    // This test must come before atEnd(), which is also true after a failure because fail() moves
    // the position to the end.
    if (r.failed()) {
        result.error = r.error();
        return result;
    }
    if (!r.atEnd()) {
        result.error = DecodeError::TrailingBytes;
        return result;
    }
    result.value = std::move(m);
    return result;
}

} // namespace mindi::relay
