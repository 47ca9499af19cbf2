#include "RelayWire.h"

#include <cstring>
#include <type_traits>

namespace mindi::relay {

namespace {

// Each frame's fields are listed once, in `fields`, and walked by both the writer and the reader.

class Writer {
public:
    explicit Writer(std::string& out) : mOut(out) {}

    void varint(std::uint64_t v)
    {
        while (v >= 0x80) {
            mOut.push_back(static_cast<char>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        mOut.push_back(static_cast<char>(v));
    }
    void operator()(const bool& v) { mOut.push_back(v ? 1 : 0); }
    void operator()(const std::uint8_t& v) { mOut.push_back(static_cast<char>(v)); }
    void operator()(const std::int32_t& v)
    {
        varint((static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31));
    }
    void operator()(const std::uint64_t& v) { varint(v); }
    void operator()(const float& v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i)
            mOut.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    }
    void operator()(const std::string& v)
    {
        varint(v.size());
        mOut.append(v);
    }
    template <typename E>
    requires std::is_enum_v<E>
    void operator()(const E& v)
    {
        using U = std::underlying_type_t<E>;
        (*this)(static_cast<const U&>(static_cast<U>(v)));
    }
    template <typename T>
    void operator()(const std::vector<T>& v)
    {
        varint(v.size());
        for (const T& e : v)
            (*this)(e);
    }
    template <typename T>
    void operator()(const std::optional<T>& v)
    {
        (*this)(v.has_value());
        if (v)
            (*this)(*v);
    }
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

private:
    std::string& mOut;
};

class Reader {
public:
    Reader(std::string_view bytes, const DecodeLimits& limits) : mBytes(bytes), mLimits(limits) {}

    bool failed() const { return mError.has_value(); }
    DecodeError error() const { return mError.value_or(DecodeError::Empty); }
    bool atEnd() const { return mPos == mBytes.size(); }
    void fail(DecodeError e)
    {
        if (!mError)
            mError = e;
        mPos = mBytes.size();
    }

    std::uint64_t varint()
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (mPos >= mBytes.size()) {
                fail(DecodeError::Truncated);
                return 0;
            }
            auto b = static_cast<std::uint8_t>(mBytes[mPos++]);
            if (shift == 63 && (b & 0x7e) != 0) {
                fail(DecodeError::BadVarint);
                return 0;
            }
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
                return v;
        }
        fail(DecodeError::BadVarint);
        return 0;
    }
    std::uint8_t byte()
    {
        if (mPos >= mBytes.size()) {
            fail(DecodeError::Truncated);
            return 0;
        }
        return static_cast<std::uint8_t>(mBytes[mPos++]);
    }
    std::size_t count(std::size_t limit)
    {
        std::uint64_t n = varint();
        if (failed())
            return 0;
        if (n > limit) {
            fail(DecodeError::LimitExceeded);
            return 0;
        }
        // Every entry takes at least one byte, so a count beyond the bytes left is a lie.
        if (n > mBytes.size() - mPos) {
            fail(DecodeError::Truncated);
            return 0;
        }
        return static_cast<std::size_t>(n);
    }

    void operator()(bool& v)
    {
        std::uint8_t b = byte();
        if (b > 1)
            fail(DecodeError::OutOfRange);
        v = b == 1;
    }
    void operator()(std::uint8_t& v) { v = byte(); }
    void operator()(std::int32_t& v)
    {
        std::uint64_t u = varint();
        if (u > 0xffffffffULL) {
            fail(DecodeError::OutOfRange);
            return;
        }
        auto z = static_cast<std::uint32_t>(u);
        v = static_cast<std::int32_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    void operator()(std::uint64_t& v) { v = varint(); }
    void operator()(float& v)
    {
        if (mBytes.size() - mPos < 4) {
            fail(DecodeError::Truncated);
            return;
        }
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(mBytes[mPos++])) << (8 * i);
        std::memcpy(&v, &bits, sizeof v);
    }
    void operator()(std::string& v)
    {
        std::uint64_t n = varint();
        if (failed())
            return;
        if (n > mLimits.maxStringBytes) {
            fail(DecodeError::LimitExceeded);
            return;
        }
        if (n > mBytes.size() - mPos) {
            fail(DecodeError::Truncated);
            return;
        }
        v.assign(mBytes.substr(mPos, static_cast<std::size_t>(n)));
        mPos += static_cast<std::size_t>(n);
    }
    void operator()(LobbyType& v)
    {
        std::uint8_t b = byte();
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
    template <typename T>
    void operator()(std::vector<T>& v)
    {
        std::size_t limit = std::is_same_v<T, ActorInfo> ? mLimits.maxActors : mLimits.maxArrayEntries;
        std::size_t n = count(limit);
        v.clear();
        v.reserve(n);
        for (std::size_t i = 0; i < n && !failed(); ++i)
            (*this)(v.emplace_back());
    }
    template <typename T>
    void operator()(std::optional<T>& v)
    {
        bool present = false;
        (*this)(present);
        if (present && !failed())
            (*this)(v.emplace());
        else
            v.reset();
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
        std::size_t n = count(mLimits.maxProperties);
        v.clear();
        for (std::size_t i = 0; i < n && !failed(); ++i) {
            std::string key;
            (*this)(key);
            Value val;
            (*this)(val);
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

    std::string_view mBytes;
    std::size_t mPos = 0;
    const DecodeLimits& mLimits;
    std::optional<DecodeError> mError;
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
void fields(A& a, TableMessage& v)
{
    a(v.name);
    a(v.args);
}

void Writer::operator()(const ActorInfo& v) { fields(*this, const_cast<ActorInfo&>(v)); }
void Reader::operator()(ActorInfo& v) { fields(*this, v); }

template <typename Variant>
void encodeVariant(const Variant& v, std::string& out)
{
    Writer w(out);
    out.push_back(static_cast<char>(v.index() + 1));
    std::visit([&w](const auto& x) { fields(w, const_cast<std::decay_t<decltype(x)>&>(x)); }, v);
}

// Builds the alternative whose index is `kind - 1`.
template <typename Variant, std::size_t I = 0>
bool decodeAlternative(std::size_t index, Reader& r, Variant& out)
{
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index == I) {
            std::variant_alternative_t<I, Variant> x{};
            fields(r, x);
            out = std::move(x);
            return true;
        }
        return decodeAlternative<Variant, I + 1>(index, r, out);
    } else {
        return false;
    }
}

template <typename Variant>
Decoded<Variant> decodeVariant(std::string_view bytes, const DecodeLimits& limits)
{
    Decoded<Variant> result;
    if (bytes.empty()) {
        result.error = DecodeError::Empty;
        return result;
    }
    if (bytes.size() > limits.maxFrameBytes) {
        result.error = DecodeError::TooLarge;
        return result;
    }
    auto kind = static_cast<std::uint8_t>(bytes[0]);
    Reader r(bytes.substr(1), limits);
    Variant v;
    if (kind == 0 || !decodeAlternative<Variant>(kind - 1u, r, v)) {
        result.error = DecodeError::UnknownKind;
        return result;
    }
    if (r.failed()) {
        result.error = r.error();
        return result;
    }
    if (!r.atEnd()) {
        result.error = DecodeError::TrailingBytes;
        return result;
    }
    result.value = std::move(v);
    return result;
}

} // namespace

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

void encodeInto(const Operation& op, std::string& out) { encodeVariant(op, out); }
void encodeInto(const Event& ev, std::string& out) { encodeVariant(ev, out); }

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

Decoded<Operation> decodeOperation(std::string_view bytes, const DecodeLimits& limits)
{
    return decodeVariant<Operation>(bytes, limits);
}

Decoded<Event> decodeEvent(std::string_view bytes, const DecodeLimits& limits)
{
    return decodeVariant<Event>(bytes, limits);
}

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
    if (bytes.size() > limits.maxFrameBytes) {
        result.error = DecodeError::TooLarge;
        return result;
    }
    Reader r(bytes, limits);
    TableMessage m;
    fields(r, m);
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
