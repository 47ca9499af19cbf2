/*
 * Feeds argument lists to parseOptions and checks the Result that comes back: the fields on
 * success, the error text on refusal. Accepted values are probed at the edge of their range in one
 * test and just past it in another, so the two together pin down each limit. Some options depend
 * on one another, such as --bench-frames on --table offline and --fast on --script, and the lists
 * here either satisfy that link or break it on purpose. The result is tested with ok() before most
 * reads of a field or an error.
 */
#include "app/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mindi;

namespace {

// Takes the list by value so that a test can pass a braced list directly, and an empty pair of
// braces stands for a command line without arguments.
Result<Options> parse(std::vector<std::string> args) { return parseOptions(args); }

} // namespace

TEST(OptionsTest, ReadsEveryOption)
{
    auto o = parse({"--offscreen", "--fast", "--script", "a.txt", "--profile", "p2", "--size", "1920x1080", "--table",
                    "offline", "--mode", "hide", "--bet", "500", "--seed", "4294967295", "--log"});
    ASSERT_TRUE(o.ok()) << o.error();
    EXPECT_TRUE(o->offscreen);
    EXPECT_TRUE(o->fast);
    EXPECT_TRUE(o->log);
    EXPECT_EQ(o->script, "a.txt");
    EXPECT_EQ(o->profile, "p2");
    EXPECT_EQ(o->width, 1920);
    EXPECT_EQ(o->height, 1080);
    EXPECT_EQ(o->table, "offline");
    EXPECT_EQ(o->mode, "hide");
    EXPECT_EQ(o->bet, 500);
    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned number; 4294967296, one more, is among
    // the refused values below.
    EXPECT_EQ(o->seed, 4294967295u);

    auto online = parse({"--online", "--service", "http://10.0.0.5:9000"});
    ASSERT_TRUE(online.ok()) << online.error();
    EXPECT_TRUE(online->online);
    EXPECT_EQ(online->service, "http://10.0.0.5:9000");
    auto relay = parse({"--online", "--relay", "ws://127.0.0.1:9100/"});
    ASSERT_TRUE(relay.ok());
    EXPECT_EQ(relay->relay, "ws://127.0.0.1:9100/");
    EXPECT_FALSE(parse({})->online);

    // Bench frames go up to the largest 32-bit int, and the offline table has to be named with
    // them. Seed 0 is a real seed, so a parser must not take it for "no seed given".
    auto bench = parse({"--table", "offline", "--bench-frames", "2147483647", "--seed", "0"});
    ASSERT_TRUE(bench.ok()) << bench.error();
    EXPECT_EQ(bench->benchFrames, 2147483647);
    EXPECT_EQ(bench->seed, 0u);
}

// Every value that is not a number of the option's range is refused with a message naming
// the option, never wrapped, truncated or read as zero.
TEST(OptionsTest, RefusesValuesOutOfShape)
{
    struct Case {
        std::vector<std::string> args;
        std::string mention;
    };
    // Several numbers are chosen to look valid if they wrapped at 2^32: 4294967396 would become a
    // bet of 100, and 4294967297 a width of 1. Others have a good start and a bad tail, like
    // 12abc, 1e9 or 1280x720x3, and catch a parser that stops at the first odd character.
    const Case cases[] = {
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "99999999999999999999999"}, "--seed"},
        {{"--seed", "12abc"}, "--seed"},
        {{"--seed", ""}, "--seed"},
        {{"--seed", " 5"}, "--seed"},
        {{"--seed"}, "--seed needs a value"},
        {{"--service"}, "--service needs a value"},
        {{"--service", "127.0.0.1:8450"}, "--service"},
        {{"--service", "file:///etc/passwd"}, "--service"},
        {{"--relay"}, "--relay needs a value"},
        {{"--relay", "http://127.0.0.1:8460/"}, "--relay"},
        {{"--table", "offline", "--bench-frames", "0"}, "--bench-frames"},
        {{"--table", "offline", "--bench-frames", "-5"}, "--bench-frames"},
        {{"--table", "offline", "--bench-frames", "2147483648"}, "--bench-frames"},
        {{"--table", "offline", "--bench-frames", "1e9"}, "--bench-frames"},
        {{"--table", "offline", "--bench-frames", "nan"}, "--bench-frames"},
        {{"--bench-frames", "10"}, "--bench-frames needs --table offline"},
        {{"--size", "1920x"}, "--size"},
        {{"--size", "x1080"}, "--size"},
        {{"--size", "-1920x1080"}, "--size"},
        {{"--size", "100x50"}, "--size"},
        {{"--size", "100000x100000"}, "--size"},
        {{"--size", "4294967297x720"}, "--size"},
        {{"--size", "1280x720x3"}, "--size"},
        {{"--bet", "150"}, "--bet"},
        {{"--bet", "4294967396"}, "--bet"},
        {{"--bet", "100.0"}, "--bet"},
        {{"--mode", "both"}, "--mode"},
        {{"--table", "online"}, "--table"},
        {{"--profile", ""}, "--profile"},
        {{"--fast"}, "--fast needs --script"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        auto o = parse(c.args);
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        ASSERT_FALSE(o.ok()) << shown;
        EXPECT_NE(o.error().find(c.mention), std::string::npos) << shown << ": " << o.error();
    }
}

// The title's mode comes from its configuration unless the command line names one; the two
// modes, and a service address for a title that uses none, exclude each other.
TEST(OptionsTest, TheTitleModeIsNamedAtMostOnce)
{
    auto offline = parse({"--offline", "--table", "offline"});
    ASSERT_TRUE(offline.ok()) << offline.error();
    EXPECT_TRUE(offline->offline);
    EXPECT_FALSE(offline->online);
    auto neither = parse({});
    EXPECT_FALSE(neither->offline);
    EXPECT_FALSE(neither->online);
    // The first list spells out its type so that the element type can be deduced; the second then
    // takes the same type. Both clashes involve --offline, which is why one check of the message
    // serves for both.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--online", "--offline"}, {"--offline", "--service", "http://127.0.0.1:8450"}}) {
        auto o = parse(args);
        ASSERT_FALSE(o.ok()) << args[0] << " " << args[1];
        EXPECT_NE(o.error().find("--offline"), std::string::npos) << o.error();
    }
}
