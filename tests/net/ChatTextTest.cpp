// Reading room chat lines in both forms, and splitting private messages.
#include "net/ChatText.h"

#include <gtest/gtest.h>

namespace mindi {
namespace {

TEST(ChatText, RoomLinesReadInTheLooseAndTheJsonForm)
{
    struct Case {
        std::string text;
        bool readable;
        std::string name, message;
    };
    // Quotes protect commas and braces, as in "a, b} c". A missing name still reads, as an empty
    // one, but an open quote or text after the closing brace makes the line unreadable.
    const std::vector<Case> cases = {
        {R"({ name : Vura,message :"hello there"})", true, "Vura", "hello there"},
        {R"({ name : Vura,message :"a, b} c"})", true, "Vura", "a, b} c"},
        {R"({"name":"x \"y\", {z}","message":"back\\slash"})", true, "x \"y\", {z}", "back\\slash"},
        {R"({ message : hi })", true, "", "hi"},
        {R"({ name : Vura,message :"unterminated})", false, "", ""},
        {"plain text", false, "", ""},
        {R"({ name : Vura } trailing)", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto line = chattext::readRoomLine(c.text);
        // Stops the whole test on a mismatch, so the fields below are read only from a line that
        // exists.
        ASSERT_EQ(line.has_value(), c.readable);
        if (!line)
            continue;
        EXPECT_EQ(line->name, c.name);
        EXPECT_EQ(line->message, c.message);
    }
    // What this client writes reads back whole.
    auto back = chattext::readRoomLine(chattext::writeRoomLine("a\"b,}{\\", "m:\"n\",}"));
    // Both fields hold quotes, commas and braces, which have to be escaped when written.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "a\"b,}{\\");
    EXPECT_EQ(back->message, "m:\"n\",}");
}

TEST(ChatText, TypedTextKeepsOnlyAsciiAndPrivateMessagesSplitAtEveryBar)
{
    // The é is two bytes, C3 A9, and both go; the outer spaces are trimmed too.
    EXPECT_EQ(chattext::cleanTyped("  h\xC3\xA9llo "), "hllo");
    // Only the space between the emoji is left, and trimming takes that as well.
    EXPECT_EQ(chattext::cleanTyped("\xF0\x9F\x98\x80 \xF0\x9F\x98\x80"), "");
    EXPECT_EQ(chattext::splitPrivate("a|B|c"), (std::vector<std::string>{"a", "B", "c"}));
    EXPECT_EQ(chattext::splitPrivate("no bar"), (std::vector<std::string>{"no bar"}));
    // One bar always makes two parts, even when both are empty.
    EXPECT_EQ(chattext::splitPrivate("|"), (std::vector<std::string>{"", ""}));
}

} // namespace
} // namespace mindi
