// The headless player's command line: what it accepts and how it names what it refuses.
#include "BotOptions.h"

#include <gtest/gtest.h>

using namespace mindi::bot;

namespace {

// A run without a relay is refused, so the lists below carry this valid address unless the relay
// is what they test or help is asked for.
const std::string RELAY = "ws://127.0.0.1:8460/";

} // namespace

TEST(BotOptions, ReadsEveryOption)
{
    // Each value differs from the default where the test below shows one, such as 3 bots against 4
    // and 2 games against 1, so an option that was read but not stored would be noticed. A think
    // time of 0 is allowed.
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

    // The relay alone is enough for a run. The default of 4 bots also explains the refusals
    // further down that speak of bots 1 to 4 without any --count.
    auto defaults = parseBotOptions({"--relay", RELAY});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->count, 4);
    EXPECT_FALSE(defaults->hideMode);
    EXPECT_EQ(defaults->games, 1);
    EXPECT_TRUE(defaults->service.empty());
    EXPECT_TRUE(defaults->pauses.empty());
    EXPECT_TRUE(defaults->kills.empty());
    EXPECT_FALSE(defaults->latency);
    EXPECT_TRUE(parseBotOptions({"--help"})->help) << "help needs no relay";
}

TEST(BotOptions, ReadsTheServiceAndTheScheduleOfAbsencesAndDeaths)
{
    auto o = parseBotOptions({"--relay", RELAY, "--service", "http://127.0.0.1:8450/", "--pause", "2@30:8",
                              "--pause", "2@40.5:1.5", "--pause", "4@0:20", "--kill", "3@12.25", "--kill", "1@0",
                              "--latency", "--chat"});
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(o->service, "http://127.0.0.1:8450") << "a trailing slash is dropped";
    ASSERT_EQ(o->pauses.size(), 3u);
    EXPECT_EQ(o->pauses[0].bot, 2);
    EXPECT_DOUBLE_EQ(o->pauses[0].at, 30);
    EXPECT_DOUBLE_EQ(o->pauses[0].seconds, 8);
    EXPECT_EQ(o->pauses[1].bot, 2);
    EXPECT_DOUBLE_EQ(o->pauses[1].at, 40.5);
    EXPECT_DOUBLE_EQ(o->pauses[1].seconds, 1.5);
    EXPECT_EQ(o->pauses[2].bot, 4);
    ASSERT_EQ(o->kills.size(), 2u);
    EXPECT_EQ(o->kills[0].bot, 3);
    EXPECT_DOUBLE_EQ(o->kills[0].at, 12.25);
    EXPECT_EQ(o->kills[1].bot, 1);
    EXPECT_DOUBLE_EQ(o->kills[1].at, 0);
    EXPECT_TRUE(o->latency);
    EXPECT_TRUE(o->chat);

    // Back-to-back absences of one bot do not overlap.
    EXPECT_TRUE(parseBotOptions({"--relay", RELAY, "--pause", "1@10:5", "--pause", "1@15:5"}));
}

TEST(BotOptions, RefusesWhatCannotBePlayedWithAReason)
{
    // The reason is a fragment of the expected message, so the full text may say more around it.
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // The absences 1@10:5 and 1@14:5 share the second from 14 to 15, and they are given in both
    // orders because the check must not depend on which comes first. A comparison with nan is
    // false whichever way it is asked, so a plain test for "too small" would let it through. The
    // bot number 99999999999999999999 does not fit 64 bits and is refused for its shape, whereas 7
    // is well formed and refused because there is no such bot. With --count 2 the same check names
    // bots 1 to 2.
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
        {{"--relay", RELAY, "--service"}, "--service needs an address"},
        {{"--relay", RELAY, "--service", "ws://127.0.0.1:8450"}, "--service wants http://HOST:PORT"},
        {{"--relay", RELAY, "--service", "http://"}, "--service wants http://HOST:PORT"},
        {{"--relay", RELAY, "--service", "http://host name"}, "--service wants http://HOST:PORT"},
        {{"--relay", RELAY, "--chat"}, "--chat needs --service"},
        {{"--relay", RELAY, "--pause"}, "--pause needs BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "2@30"}, "--pause wants BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "2:30@5"}, "--pause wants BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "@30:5"}, "--pause wants BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "2@30:0"}, "--pause wants BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "2@-1:5"}, "--pause wants BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "2@nan:5"}, "--pause wants BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "2@30:inf"}, "--pause wants BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "x@30:5"}, "--pause wants BOT@AT:SECONDS"},
        {{"--relay", RELAY, "--pause", "5@30:5"}, "--pause names bot 5, but there are bots 1 to 4"},
        {{"--relay", RELAY, "--pause", "0@30:5"}, "--pause names bot 0, but there are bots 1 to 4"},
        {{"--relay", RELAY, "--count", "2", "--pause", "3@30:5"}, "--pause names bot 3, but there are bots 1 to 2"},
        {{"--relay", RELAY, "--pause", "1@10:5", "--pause", "1@14:5"}, "the absences of bot 1 overlap"},
        {{"--relay", RELAY, "--pause", "1@14:5", "--pause", "1@10:5"}, "the absences of bot 1 overlap"},
        {{"--relay", RELAY, "--kill"}, "--kill needs BOT@AT"},
        {{"--relay", RELAY, "--kill", "3"}, "--kill wants BOT@AT"},
        {{"--relay", RELAY, "--kill", "3@"}, "--kill wants BOT@AT"},
        {{"--relay", RELAY, "--kill", "3@5:2"}, "--kill wants BOT@AT"},
        {{"--relay", RELAY, "--kill", "99999999999999999999@5"}, "--kill wants BOT@AT"},
        {{"--relay", RELAY, "--kill", "7@5"}, "--kill names bot 7, but there are bots 1 to 4"},
        {{"--relay", RELAY, "--kill", "2@5", "--kill", "2@9"}, "--kill names bot 2 twice"},
    };
    for (const Case& c : cases) {
        auto o = parseBotOptions(c.args);
        // Stops the whole test at the first list that is wrongly accepted, because there would be
        // no error to read in the next step. The reason is printed to tell which case it was.
        ASSERT_FALSE(o) << c.reason;
        EXPECT_NE(o.error().find(c.reason), std::string::npos) << o.error();
    }
}
