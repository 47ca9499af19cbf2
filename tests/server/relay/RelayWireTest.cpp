/*
 * Checks the binary encoding of operations, events and table messages from both sides: what is
 * encoded must decode to an equal value, and damaged or oversized input must give an error. Two
 * sample lists feed both the round trip and the truncation test, so an entry added to either list
 * is covered by both. The last test instead pairs handmade or encoded frames with the exact error
 * expected under deliberately small limits.
 */
#include "RelayWire.h"

#include <gtest/gtest.h>

#include <limits>

namespace mindi::relay {
namespace {

// Mixes the value types a property can hold, including a negative number, the lowest 32-bit
// integer, an empty string between two others and a monostate, which must come back as a present
// key without a value.
Properties sampleProps()
{
    return Properties{{"table", 1},
                      {"mode", -1},
                      {"bet", std::numeric_limits<std::int32_t>::min()},
                      {"name", std::string("Asha")},
                      {"flag", true},
                      {"time", 19.5f},
                      {"ids", std::vector<std::int32_t>{1, 2, 5, 6}},
                      {"names", std::vector<std::string>{"a", "", "c"}},
                      {"gone", std::monostate{}}};
}

std::vector<Operation> sampleOperations()
{
    OpCreateRoom create{"MindiRoom_4821",         4,  true,  false,          sampleProps(),
                        {"table", "mode", "bet"}, -1, "pri", LobbyType::Sql, {{"name", std::string("x")}}};
    // The message payload is built with an explicit length of 10 because it starts with a zero
    // byte; without the length the string would end there and be empty. The largest 64-bit number
    // in the ping exercises the widest integer.
    return {OpConnect{"1", "Asha"},
            OpJoinLobby{"mp51", LobbyType::Sql},
            create,
            OpJoinRoom{"MindiRoom_4821", sampleProps()},
            OpJoinRandomRoom{sampleProps(), 4, "mp11", LobbyType::Sql, {}},
            OpLeaveRoom{false},
            OpSetPlayerProperties{{{"reason", std::string("switchtoai")}}},
            OpSetRoomProperties{{}, false, std::nullopt},
            OpRaiseMessage{MessageTarget::OthersBuffered, std::string("\0\xff payload", 10)},
            OpSetMasterClient{3},
            OpSetKeepAlive{120'000},
            OpPing{std::numeric_limits<std::uint64_t>::max()},
            OpDisconnect{}};
}

std::vector<Event> sampleEvents()
{
    // The two actors differ on purpose: one carries properties and the other has none, so an empty
    // map inside a list is tried too.
    EvJoined joined{"r",
                    true,
                    2,
                    1,
                    4,
                    true,
                    true,
                    sampleProps(),
                    {ActorInfo{1, true, "a", sampleProps()}, ActorInfo{2, false, "b", {}}}};
    return {EvConnected{42},
            EvLobbyJoined{"pri", LobbyType::Sql, 7},
            joined,
            EvOperationFailed{4, ErrorCode::GameFull, "Game full"},
            EvActorJoined{ActorInfo{3, true, "c", sampleProps()}},
            EvActorLeft{2, true},
            EvLeftRoom{},
            EvPlayerPropertiesChanged{2, sampleProps()},
            EvRoomPropertiesChanged{sampleProps(), false, false},
            EvMasterSwitched{3},
            EvMessage{2, MessageTarget::AllBuffered, "discardCardRPC"},
            EvPong{1, 2},
            EvDisconnected{DisconnectCause::ServerTimeout, "silent"},
            EvRedirect{"ws://10.0.0.2:8460/", "MindiRoom_4821"}};
}

TEST(RelayWire, EveryOperationAndEventSurvivesTheRoundTrip)
{
    for (const Operation& op : sampleOperations()) {
        std::string bytes = encode(op);
        // The first byte of a frame is the operation's kind, which the decoder needs to choose how
        // to read the rest.
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), operationKind(op));
        auto back = decodeOperation(bytes);
        // Stops here on failure, since the next line dereferences the decoded value.
        ASSERT_TRUE(back) << describe(back.error);
        EXPECT_EQ(*back.value, op) << "kind " << int(operationKind(op));
    }
    for (const Event& ev : sampleEvents()) {
        auto back = decodeEvent(encode(ev));
        ASSERT_TRUE(back) << describe(back.error);
        EXPECT_EQ(*back.value, ev) << "kind " << int(eventKind(ev));
    }
    // The arguments include an empty array, a monostate and a string with commas and a space,
    // which must stay one element and not be split.
    TableMessage m{
        "sendCurrentStateRPC",
        {1, -1, 3.5f, true, std::vector<std::int32_t>{}, std::monostate{}, std::vector<std::string>{"10,s, 0"}}};
    auto back = decodeTableMessage(encodeTableMessage(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value->name, m.name);
    EXPECT_EQ(back.value->args, m.args);
}

TEST(RelayWire, EveryCutShortFrameIsAnErrorAndTrailingBytesAreRefused)
{
    std::vector<std::string> frames;
    for (const Operation& op : sampleOperations())
        frames.push_back(encode(op));
    for (const Event& ev : sampleEvents())
        frames.push_back(encode(ev));
    for (const std::string& frame : frames) {
        // Both kinds of frame share one list, so each is sorted by whether it decodes as an
        // operation. A frame that does not is treated as an event.
        bool isOperation = static_cast<bool>(decodeOperation(frame));
        // Runs from the empty prefix up to one byte short of the whole frame. A frame of 5 bytes
        // is thus tried at lengths 0 to 4, and each must fail.
        for (std::size_t n = 0; n < frame.size(); ++n) {
            std::string_view cut(frame.data(), n);
            EXPECT_FALSE(isOperation ? static_cast<bool>(decodeOperation(cut)) : static_cast<bool>(decodeEvent(cut)))
                << "prefix " << n << " of kind " << int(frame[0]);
        }
        // One extra byte after a complete frame must be reported as trailing, not silently
        // ignored.
        auto longer = frame + "x";
        EXPECT_EQ((isOperation ? decodeOperation(longer).error : decodeEvent(longer).error),
                  DecodeError::TrailingBytes);
    }
}

TEST(RelayWire, DecodingIsBoundedByItsLimits)
{
    // Small limits let short inputs cross them: a string of 9 bytes against 8, three entries
    // against 2, and a payload of 70 bytes against a frame of 64.
    DecodeLimits limits;
    limits.maxStringBytes = 8;
    limits.maxArrayEntries = 2;
    limits.maxProperties = 2;
    limits.maxFrameBytes = 64;

    struct Case {
        const char* what;
        std::string bytes;
        DecodeError error;
    };
    // Encoding takes no limits, so oversized values can be built with the real encoder. The raw
    // frames give their length explicitly where a zero byte would otherwise cut the literal short.
    // The claimed string length must be refused by the limit, before the decoder finds that the
    // bytes are not there.
    const std::vector<Case> cases = {
        {"empty", "", DecodeError::Empty},
        {"unknown kind", "\x7f", DecodeError::UnknownKind},
        {"kind zero", std::string(1, '\0'), DecodeError::UnknownKind},
        {"long string", encode(Operation{OpConnect{"123456789", ""}}), DecodeError::LimitExceeded},
        {"many entries", encode(Operation{OpCreateRoom{"r", 4, true, true, {}, {"a", "b", "c"}, 0, "", {}, {}}}),
         DecodeError::LimitExceeded},
        {"many properties", encode(Operation{OpSetPlayerProperties{{{"a", 1}, {"b", 2}, {"c", 3}}}}),
         DecodeError::LimitExceeded},
        {"large frame", encode(Operation{OpRaiseMessage{MessageTarget::All, std::string(70, 'x')}}),
         DecodeError::TooLarge},
        // A string length far beyond the frame.
        {"lying length", std::string("\x01\xff\xff\xff\x0f", 5), DecodeError::LimitExceeded},
        {"bad target", std::string("\x09\x07\x00", 3), DecodeError::OutOfRange},
        {"bad bool", std::string("\x06\x02", 2), DecodeError::OutOfRange},
        {"overlong varint", std::string("\x0b\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),
         DecodeError::BadVarint},
        {"int past 32 bits", std::string("\x0a\xff\xff\xff\xff\x7f", 6), DecodeError::OutOfRange},
        {"bad value tag", std::string("\x07\x01\x01k\x09", 5), DecodeError::OutOfRange},
    };
    for (const Case& c : cases) {
        auto r = decodeOperation(c.bytes, limits);
        EXPECT_FALSE(r) << c.what;
        // The exact error is compared, so a frame refused for the wrong reason also fails; the
        // case's label tells which one it was.
        EXPECT_EQ(r.error, c.error) << c.what << ": " << describe(r.error);
    }
}

} // namespace
} // namespace mindi::relay
