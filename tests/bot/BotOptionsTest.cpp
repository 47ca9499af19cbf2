// The headless player's command line: what it accepts and how it names what it refuses.
#include "BotOptions.h"

#include <gtest/gtest.h>

using namespace mindi::bot;

namespace {

const std::string RELAY = "ws://127.0.0.1:8460/";

} // namespace

TEST(BotOptions, ReadsEveryOption)
{
    auto o = parseBotOptions({"--relay", RELAY, "--count", "3", "--mode", "hide", "--stake", "500", "--code", "1234",
                              "--think", "0", "--games", "2", "--fast", "--leave-after", "12.5", "--timeout", "30",
                              "--seed", "9"});
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(o->relay, RELAY);
    EXPECT_EQ(o->count, 3);
    EXPECT_TRUE(o->hideMode);
    EXPECT_EQ(o->stake, 500);
    EXPECT_EQ(o->code, "1234");
    EXPECT_FALSE(o->createPrivate);
    EXPECT_EQ(o->thinkMs, 0);
    EXPECT_EQ(o->games, 2);
    EXPECT_TRUE(o->fast);
    EXPECT_DOUBLE_EQ(o->leaveAfter, 12.5);
    EXPECT_DOUBLE_EQ(o->timeout, 30);
    EXPECT_EQ(o->seed, 9u);

    auto defaults = parseBotOptions({"--relay", RELAY});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->count, 4);
    EXPECT_FALSE(defaults->hideMode);
    EXPECT_EQ(defaults->games, 1);
    EXPECT_TRUE(parseBotOptions({"--help"})->help) << "help needs no relay";
}

TEST(BotOptions, RefusesWhatCannotBePlayedWithAReason)
{
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{}, "--relay is needed"},
        {{"--relay"}, "--relay needs an address"},
        {{"--relay", "http://x/"}, "--relay: "},
        {{"--relay", RELAY, "--count", "0"}, "--count wants a whole number from 1 to 64"},
        {{"--relay", RELAY, "--count", "65"}, "--count wants a whole number from 1 to 64"},
        {{"--relay", RELAY, "--count", "4x"}, "not \"4x\""},
        {{"--relay", RELAY, "--count"}, "--count needs a value"},
        {{"--relay", RELAY, "--mode", "fast"}, "--mode wants cut or hide"},
        {{"--relay", RELAY, "--code", "12"}, "--code wants the room's four digits"},
        {{"--relay", RELAY, "--code", "12a4"}, "--code wants the room's four digits"},
        {{"--relay", RELAY, "--think", "-1"}, "--think wants a whole number from 0 to 60000"},
        {{"--relay", RELAY, "--timeout", "0"}, "--timeout wants a positive number of seconds"},
        {{"--relay", RELAY, "--timeout", "nan"}, "--timeout wants a positive number of seconds"},
        {{"--relay", RELAY, "--code", "1234", "--create-private"}, "exclude each other"},
        {{"--relay", RELAY, "--count", "1", "--leave-after", "5"}, "--leave-after needs at least two bots"},
        {{"--relay", RELAY, "--players", "4"}, "unknown option \"--players\""},
    };
    for (const Case& c : cases) {
        auto o = parseBotOptions(c.args);
        ASSERT_FALSE(o) << c.reason;
        EXPECT_NE(o.error().find(c.reason), std::string::npos) << o.error();
    }
}
