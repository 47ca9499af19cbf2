// The encoding both of the relay's wire vocabularies use (the relay's frames and the chat's),
// as building blocks: a writer and a reader of the common field types, and the framing of a
// variant as a kind byte (its index plus one) followed by its fields. Integers are LEB128
// varints (signed ones zigzagged), floats four little-endian bytes, strings a varint length
// and the bytes, lists a varint count and their entries.
//
// A vocabulary derives its Writer and Reader from BasicWriter and BasicReader (naming itself
// as `Self`, so list entries reach its own overloads) and lists each frame's fields once, in a
// `fields(a, frame)` function beside its Writer and Reader, walked by both.
#pragma once

#include "RelayWire.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace mindi::relay::wire {

template <typename Self>
class BasicWriter {
public:
    explicit BasicWriter(std::string& out) : mOut(out) {}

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
            self()(e);
    }
    template <typename T>
    void operator()(const std::optional<T>& v)
    {
        (*this)(v.has_value());
        if (v)
            self()(*v);
    }

protected:
    Self& self() { return static_cast<Self&>(*this); }
    std::string& mOut;
};

template <typename Self>
class BasicReader {
public:
    BasicReader(std::string_view bytes, std::size_t maxStringBytes, std::size_t maxArrayEntries)
        : mBytes(bytes), mMaxString(maxStringBytes), mMaxArray(maxArrayEntries)
    {}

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
    // A list's or table's entry count, at most `limit`.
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
        if (n > mMaxString) {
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
    template <typename T>
    void operator()(std::vector<T>& v)
    {
        std::size_t n = count(self().template limitFor<T>());
        v.clear();
        v.reserve(n);
        for (std::size_t i = 0; i < n && !failed(); ++i)
            self()(v.emplace_back());
    }
    template <typename T>
    void operator()(std::optional<T>& v)
    {
        bool present = false;
        (*this)(present);
        if (present && !failed())
            self()(v.emplace());
        else
            v.reset();
    }

    // How many entries a list of T may hold; a vocabulary may say otherwise for its own types.
    template <typename T>
    std::size_t limitFor() const
    {
        return mMaxArray;
    }

protected:
    Self& self() { return static_cast<Self&>(*this); }

    std::string_view mBytes;
    std::size_t mPos = 0;
    std::size_t mMaxString;
    std::size_t mMaxArray;
    std::optional<DecodeError> mError;
};

// One frame: the kind byte, then the fields of the variant's alternative.
template <typename Writer, typename Variant>
void encodeVariant(const Variant& v, std::string& out)
{
    Writer w(out);
    out.push_back(static_cast<char>(v.index() + 1));
    std::visit([&w](const auto& x) { fields(w, const_cast<std::decay_t<decltype(x)>&>(x)); }, v);
}

// Builds the alternative whose index is `index`.
template <typename Variant, typename Reader, std::size_t I = 0>
bool decodeAlternative(std::size_t index, Reader& r, Variant& out)
{
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index == I) {
            std::variant_alternative_t<I, Variant> x{};
            fields(r, x);
            out = std::move(x);
            return true;
        }
        return decodeAlternative<Variant, Reader, I + 1>(index, r, out);
    } else {
        return false;
    }
}

// One frame from outside bytes: a value, or why not (nothing may follow the last field).
template <typename Variant, typename Reader, typename Limits>
Decoded<Variant> decodeVariant(std::string_view bytes, const Limits& limits)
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

} // namespace mindi::relay::wire
