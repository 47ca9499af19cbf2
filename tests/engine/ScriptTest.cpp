#include "engine/Script.h"

#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace mindi;
namespace fs = std::filesystem;

TEST(ScriptParseTest, ReadsWaitsWithinTheLimit)
{
    auto steps = parseScript("# a comment\n\nwait 0\nwait 0.25\nwait 3600\nquit\n", "s.txt");
    ASSERT_TRUE(steps.ok()) << steps.error();
    ASSERT_EQ(steps->size(), 4u);
    EXPECT_EQ((*steps)[0].seconds, 0);
    EXPECT_EQ((*steps)[1].seconds, 0.25);
    EXPECT_EQ((*steps)[1].line, 4);
    EXPECT_EQ((*steps)[2].seconds, 3600);
}

// A wait that never ends (or ends in another age) spins the manual clock for ever, and nan
// would be taken as no wait at all: each is refused with the file and line.
TEST(ScriptParseTest, RefusesWaitsThatAreNotASensibleDuration)
{
    for (const char* value : {"inf", "-inf", "infinity", "nan", "-nan", "1e12", "3600.5", "1e309", "-1", "-0.5", "",
                              "1s", "0x10", "five"}) {
        auto steps = parseScript(std::string("quit\n\nwait ") + value + "\n", "play.txt");
        ASSERT_FALSE(steps.ok()) << value;
        EXPECT_EQ(steps.error().rfind("play.txt:3: wait needs a number of seconds", 0), 0u) << steps.error();
    }
}

namespace {
struct ScriptFileFixture : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("mindi-script-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};
} // namespace

TEST_F(ScriptFileFixture, LoadsARegularFile)
{
    std::ofstream(dir / "s.txt") << "wait 1\nback\nquit\n";
    auto steps = loadScript((dir / "s.txt").string());
    ASSERT_TRUE(steps.ok()) << steps.error();
    EXPECT_EQ(steps->size(), 3u);

    std::ofstream(dir / "bad.txt") << "wait 1\nwait nan\n";
    auto bad = loadScript((dir / "bad.txt").string());
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("bad.txt:2:"), std::string::npos) << bad.error();
}

// A folder once read as an empty script that "passed"; a FIFO blocked the start for ever and
// a device such as /dev/zero never ends.
TEST_F(ScriptFileFixture, RefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "big.txt") << std::string(MAX_SCRIPT_BYTES + 1, '#');
    struct Case {
        fs::path file;
        const char* says;
    };
    const Case cases[] = {
        {dir, "is a folder"},
        {dir / "fifo", "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {dir / "missing.txt", "cannot be read"},
        {dir / "big.txt", "is larger than a script"},
    };
    for (const Case& c : cases) {
        auto steps = loadScript(c.file.string());
        ASSERT_FALSE(steps.ok()) << c.file;
        EXPECT_NE(steps.error().find(c.file.string() + ": " + c.says), std::string::npos) << steps.error();
    }
}

// A pause step tells the program it went to the background, lets the time pass, and tells it
// it is back; the steps after it wait for the return.
TEST(ScriptRunnerTest, APauseStepGoesToTheBackgroundAndComesBack)
{
    auto steps = parseScript("pause 4.5\nquit\n", "p.txt");
    ASSERT_TRUE(steps.ok()) << steps.error();
    AppContext ctx(AppOptions::manual());
    ContextScope scope(ctx);
    std::vector<std::pair<double, bool>> seen;
    ctx.platform().onApplicationPause.add([&](bool p) { seen.emplace_back(ctx.scheduler().now(), p); });
    ScriptRunner runner(ctx, *steps, "p.txt");
    runner.run();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].second);
    EXPECT_TRUE(runner.waiting());
    ctx.manualClock()->set(4.4);
    ctx.frame();
    runner.run();
    EXPECT_EQ(seen.size(), 1u);
    ctx.manualClock()->set(4.5);
    ctx.frame();
    runner.run();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].second);
    EXPECT_TRUE(runner.finished());
    EXPECT_FALSE(parseScript("pause -1\n", "p.txt").ok());
}
