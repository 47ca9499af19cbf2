// The chat frames: every operation and event survives the trip, and outside bytes that do not
// make a frame are refused with the reason, never read past their end.
#include "ChatWire.h"

#include <gtest/gtest.h>

namespace mindi::chat {
namespace {

// Each value is encoded, decoded and compared whole with `==`, so a frame that returns as another
// kind, or with one field changed, fails.
TEST(ChatWire, EveryFrameSurvivesTheTrip)
{
    // The values sit at edges an encoding can lose: a negative number, empty lists, a
    // 200-character string, a status with and without its text, and a ping with all 64 bits set.
    const std::vector<Operation> ops = {
        OpAuthenticate{"1.7.ABCD.1800000000.00ff"},
        OpSubscribe{{"friends_Mindi1", "roomChat_MindiRoom"}, -1},
        OpUnsubscribe{{"roomChat_MindiRoom"}},
        OpPublish{"roomChat_MindiRoom", "{ name : Vura,message :\"héllo\"}"},
        OpPrivateMessage{"ABCD", "Vura|FRIENDREQUEST"},
        OpAddFriends{{"A", "B", std::string(200, 'c')}},
        OpRemoveFriends{{}},
        OpSetStatus{AWAY, "brb"},
        OpSetStatus{ONLINE, std::nullopt},
        OpPing{~0ULL},
        OpDisconnect{},
    };
    for (const Operation& op : ops) {
        auto back = decodeOperation(encode(op));
        // Asserts rather than expects, because the next line dereferences the value and a refused
        // frame has none to give.
        ASSERT_TRUE(back) << "kind " << int(operationKind(op)) << ": " << describe(back.error);
        EXPECT_EQ(*back.value, op);
    }
    // The second text contains a zero byte, so its length is given: 3 + 1 + 5 = 9. Without the 9
    // the string would end at "two" and the zero would go untested.
    const std::vector<Event> events = {
        EvAuthenticated{"ABCD"},
        EvSubscribed{{"a", "b"}},
        EvUnsubscribed{{}},
        EvMessages{"room", {"A", "B"}, {"one", std::string("two\0three", 9)}},
        EvPrivateMessage{"A", "B", "text"},
        EvStatus{"A", PLAYING, true, "at a table"},
        EvOperationFailed{4, "not subscribed to that channel"},
        EvPong{1, 2},
        EvDisconnected{DisconnectCause::InvalidAuthentication, "the session ticket has expired"},
    };
    for (const Event& ev : events) {
        auto back = decodeEvent(encode(ev));
        ASSERT_TRUE(back) << "kind " << int(eventKind(ev)) << ": " << describe(back.error);
        EXPECT_EQ(*back.value, ev);
    }
}

TEST(ChatWire, BadBytesAreRefusedWithTheirReason)
{
    std::string publish = encode(Operation{OpPublish{"room", "hello"}});
    std::string batch = encode(Event{EvMessages{"room", {"A", "B"}, {"one", "two"}}});
    // The same batch with one text fewer than senders.
    std::string unpaired = encode(Event{EvMessages{"room", {"A", "B"}, {"one"}}});
    struct Case {
        const char* what;
        std::string bytes;
        bool asEvent;
        DecodeError error;
    };
    // In the huge count, ff ff ff ff 0f is the varint for 4,294,967,295. The endless varint has
    // eleven bytes that all ask for another, while 64 bits need ten at most. The 71,680-byte frame
    // must fail for its size, whatever its content.
    const std::vector<Case> cases = {
        {"empty", "", false, DecodeError::Empty},
        {"kind zero", std::string(1, '\0'), false, DecodeError::UnknownKind},
        {"unknown kind", "\x7f", false, DecodeError::UnknownKind},
        {"cut short", publish.substr(0, publish.size() - 1), false, DecodeError::Truncated},
        {"trailing byte", publish + "x", false, DecodeError::TrailingBytes},
        {"string longer than the frame", std::string("\x04\x05room\x7f", 7), false, DecodeError::Truncated},
        {"endless varint", std::string("\x09") + std::string(11, '\xff'), false, DecodeError::BadVarint},
        {"huge list count", std::string("\x02\xff\xff\xff\xff\x0f"), false, DecodeError::LimitExceeded},
        {"bool not 0 or 1", std::string("\x08\x04\x02", 3), false, DecodeError::OutOfRange},
        {"senders without texts", unpaired, true, DecodeError::OutOfRange},
        {"too large", std::string(70 * 1024, '\x04'), false, DecodeError::TooLarge},
    };
    for (const Case& c : cases) {
        DecodeError got = c.asEvent ? decodeEvent(c.bytes).error : decodeOperation(c.bytes).error;
        bool decoded = c.asEvent ? static_cast<bool>(decodeEvent(c.bytes))
                                 : static_cast<bool>(decodeOperation(c.bytes));
        EXPECT_FALSE(decoded) << c.what;
        EXPECT_EQ(got, c.error) << c.what << ": " << describe(got);
    }
    // The batch with both texts decodes, so the unpaired one above was refused for its missing
    // text alone.
    EXPECT_TRUE(decodeEvent(batch));

    // The same publish frame under a limit of 4: "room" has 4 bytes but "hello" has 5, so the text
    // is over.
    DecodeLimits tight;
    tight.maxStringBytes = 4;
    EXPECT_EQ(decodeOperation(publish, tight).error, DecodeError::LimitExceeded);
}

} // namespace
} // namespace mindi::chat
