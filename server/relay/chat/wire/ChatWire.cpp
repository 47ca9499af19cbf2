/*
 * Turns chat operations and events into frames and back. Encoding and decoding both pick the
 * `fields` overload for the variant's current type, so one list fixes the order for both
 * directions. Reordering a list therefore changes the wire format for client and service alike.
 * Decoding an event adds one check across fields that the lists cannot express.
 */
#include "ChatWire.h"
#include "WireCodec.h"

namespace mindi::chat {

namespace {

// Each frame's fields are listed once, in `fields`, and walked by both the writer and the reader.

class Writer : public relay::wire::BasicWriter<Writer> {
public:
    using BasicWriter::BasicWriter;
    using BasicWriter::operator();
};

class Reader : public relay::wire::BasicReader<Reader> {
public:
    Reader(std::string_view bytes, const DecodeLimits& limits)
        : BasicReader(bytes, limits.maxStringBytes, limits.maxArrayEntries)
    {}
    using BasicReader::operator();

    // The cause is read as a signed 32-bit number and then cast. Declaring this overload hides the
    // inherited ones, so the using line above is what keeps the inner call and the other field
    // types working.
    void operator()(DisconnectCause& v)
    {
        std::int32_t c = 0;
        (*this)(c);
        v = static_cast<DisconnectCause>(c);
    }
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
// The frame is the kind byte alone, but the overload must exist because every alternative of the
// variant needs one.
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
// Senders and texts are two separate lists, each with its own count, so a frame can carry
// different lengths; decodeEvent refuses those.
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

} // namespace

// The order of the variant's alternatives is the wire numbering: OpSubscribe has index 1 and kind
// 2. Inserting a type anywhere but at the end renumbers those after it.
std::uint8_t operationKind(const Operation& op) { return static_cast<std::uint8_t>(op.index() + 1); }
std::uint8_t eventKind(const Event& ev) { return static_cast<std::uint8_t>(ev.index() + 1); }

std::string encode(const Operation& op)
{
    std::string out;
    relay::wire::encodeVariant<Writer>(op, out);
    return out;
}

std::string encode(const Event& ev)
{
    std::string out;
    relay::wire::encodeVariant<Writer>(ev, out);
    return out;
}

void encodeInto(const Event& ev, std::string& out) { relay::wire::encodeVariant<Writer>(ev, out); }

Decoded<Operation> decodeOperation(std::string_view bytes, const DecodeLimits& limits)
{
    return relay::wire::decodeVariant<Operation, Reader>(bytes, limits);
}

Decoded<Event> decodeEvent(std::string_view bytes, const DecodeLimits& limits)
{
    // Two senders with three texts decode without error field by field, yet the event is dropped
    // and reported as OutOfRange, so receivers can index both lists together. When decoding has
    // already failed there is no value, and the earlier error stays.
    auto ev = relay::wire::decodeVariant<Event, Reader>(bytes, limits);
    // A batch pairs each text with its sender.
    if (auto* m = ev.value ? std::get_if<EvMessages>(&*ev.value) : nullptr; m && m->senders.size() != m->texts.size()) {
        ev.value.reset();
        ev.error = DecodeError::OutOfRange;
    }
    return ev;
}

} // namespace mindi::chat
