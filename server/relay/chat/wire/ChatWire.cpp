#include "ChatWire.h"

namespace mindi::chat {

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
    void operator()(const std::string& v)
    {
        varint(v.size());
        mOut.append(v);
    }
    void operator()(const DisconnectCause& v) { (*this)(static_cast<std::int32_t>(v)); }
    void operator()(const std::vector<std::string>& v)
    {
        varint(v.size());
        for (const std::string& e : v)
            (*this)(e);
    }
    void operator()(const std::optional<std::string>& v)
    {
        (*this)(v.has_value());
        if (v)
            (*this)(*v);
    }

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
    void operator()(DisconnectCause& v)
    {
        std::int32_t c = 0;
        (*this)(c);
        v = static_cast<DisconnectCause>(c);
    }
    void operator()(std::vector<std::string>& v)
    {
        std::uint64_t n = varint();
        v.clear();
        if (failed())
            return;
        if (n > mLimits.maxArrayEntries) {
            fail(DecodeError::LimitExceeded);
            return;
        }
        // Every entry takes at least one byte, so a count beyond the bytes left is a lie.
        if (n > mBytes.size() - mPos) {
            fail(DecodeError::Truncated);
            return;
        }
        v.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n && !failed(); ++i)
            (*this)(v.emplace_back());
    }
    void operator()(std::optional<std::string>& v)
    {
        bool present = false;
        (*this)(present);
        if (present && !failed())
            (*this)(v.emplace());
        else
            v.reset();
    }

private:
    std::string_view mBytes;
    std::size_t mPos = 0;
    const DecodeLimits& mLimits;
    std::optional<DecodeError> mError;
};

// Field lists. `A` is the Writer or the Reader; the writer is handed const-stripped values.
template <typename A>
void fields(A& a, OpAuthenticate& v)
{
    a(v.ticket);
}
template <typename A>
void fields(A& a, OpSubscribe& v)
{
    a(v.channels);
    a(v.historyLength);
}
template <typename A>
void fields(A& a, OpUnsubscribe& v)
{
    a(v.channels);
}
template <typename A>
void fields(A& a, OpPublish& v)
{
    a(v.channel);
    a(v.text);
}
template <typename A>
void fields(A& a, OpPrivateMessage& v)
{
    a(v.to);
    a(v.text);
}
template <typename A>
void fields(A& a, OpAddFriends& v)
{
    a(v.users);
}
template <typename A>
void fields(A& a, OpRemoveFriends& v)
{
    a(v.users);
}
template <typename A>
void fields(A& a, OpSetStatus& v)
{
    a(v.status);
    a(v.message);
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
void fields(A& a, EvAuthenticated& v)
{
    a(v.userId);
}
template <typename A>
void fields(A& a, EvSubscribed& v)
{
    a(v.channels);
}
template <typename A>
void fields(A& a, EvUnsubscribed& v)
{
    a(v.channels);
}
template <typename A>
void fields(A& a, EvMessages& v)
{
    a(v.channel);
    a(v.senders);
    a(v.texts);
}
template <typename A>
void fields(A& a, EvPrivateMessage& v)
{
    a(v.sender);
    a(v.to);
    a(v.text);
}
template <typename A>
void fields(A& a, EvStatus& v)
{
    a(v.user);
    a(v.status);
    a(v.gotMessage);
    a(v.message);
}
template <typename A>
void fields(A& a, EvOperationFailed& v)
{
    a(v.operation);
    a(v.message);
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

std::string encode(const Operation& op)
{
    std::string out;
    encodeVariant(op, out);
    return out;
}

std::string encode(const Event& ev)
{
    std::string out;
    encodeVariant(ev, out);
    return out;
}

void encodeInto(const Event& ev, std::string& out) { encodeVariant(ev, out); }

Decoded<Operation> decodeOperation(std::string_view bytes, const DecodeLimits& limits)
{
    return decodeVariant<Operation>(bytes, limits);
}

Decoded<Event> decodeEvent(std::string_view bytes, const DecodeLimits& limits)
{
    auto ev = decodeVariant<Event>(bytes, limits);
    // A batch pairs each text with its sender.
    if (auto* m = ev.value ? std::get_if<EvMessages>(&*ev.value) : nullptr; m && m->senders.size() != m->texts.size()) {
        ev.value.reset();
        ev.error = DecodeError::OutOfRange;
    }
    return ev;
}

} // namespace mindi::chat
