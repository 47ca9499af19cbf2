/*
 * Checks the text scripts that play the program by themselves. parseScript() turns lines into
 * steps or refuses them with file and line, loadScript() does so for a file once it has proved
 * regular and small enough, and ScriptRunner carries the steps out on an AppContext. The runner
 * does not loop: run() goes as far as it can and returns, so the caller moves the clock, runs a
 * frame and calls run() again, in that order. Most waits go by that clock, while an await holds it
 * and goes by real time.
 */
#include "engine/Script.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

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
    // Beyond the plain nonsense: 3600.5 is just over the limit, 1e309 is too large for a double,
    // "1s" has a number with something after it, and 0x10 is a form that the C library's number
    // reading would take.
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
        // The process number keeps test programs that run at the same time apart, and the test's
        // name separates the tests within one of them.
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
    // One byte over the cap. It is all one comment and would parse as an empty script, so its size
    // is the one reason to refuse it.
    std::ofstream(dir / "big.txt") << std::string(MAX_SCRIPT_BYTES + 1, '#');
    struct Case {
        fs::path file;
        // The text that must follow directly after the file's path and a colon in the message.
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
    // Added before the first run(), which goes to the background at once and would otherwise be
    // missed.
    ctx.platform().onApplicationPause.add([&](bool p) { seen.emplace_back(ctx.scheduler().now(), p); });
    ScriptRunner runner(ctx, *steps, "p.txt");
    runner.run();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].second);
    EXPECT_TRUE(runner.waiting());
    // Just short of the end, so the return must not have been reported yet. At 4.5 exactly the
    // pause is over, and the same run() goes on to the quit step and finishes.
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

// The steps that wait on what the program shows, play its turns, and meet other programs.
TEST(ScriptParseTest, ReadsTheWaitingAndMeetingSteps)
{
    // A line and the fields it must give. `what` holds the property for a waitfor and the switch
    // for an autoplay, where "ON" comes out in lower case; fields a step does not use stay empty
    // or 0.
    struct Case {
        const char* line;
        ScriptStep::Kind kind;
        const char* path;
        const char* what;
        const char* value;
        double seconds;
    };
    // A number at the end of a waitfor text is its time limit only when other text stands before
    // it. "text 550" waits for 550 with the default limit, "text 550 30" waits for 550 for up to
    // 30 seconds, and "two words" ends in no number and is kept whole.
    const Case cases[] = {
        {"waitfor A/B active true", ScriptStep::Kind::WaitFor, "A/B", "active", "true", DEFAULT_WAITFOR_SECONDS},
        {"waitfor A/B visible false 12.5", ScriptStep::Kind::WaitFor, "A/B", "visible", "false", 12.5},
        {"waitfor A text 550", ScriptStep::Kind::WaitFor, "A", "text", "550", DEFAULT_WAITFOR_SECONDS},
        {"waitfor A text 550 30", ScriptStep::Kind::WaitFor, "A", "text", "550", 30},
        {"waitfor A text You won. +100 coins 90", ScriptStep::Kind::WaitFor, "A", "text", "You won. +100 coins", 90},
        {"waitfor A text two words", ScriptStep::Kind::WaitFor, "A", "text", "two words", DEFAULT_WAITFOR_SECONDS},
        {"autoplay on", ScriptStep::Kind::AutoPlay, "", "on", "", DEFAULT_AUTOPLAY_SECONDS},
        {"autoplay ON 2", ScriptStep::Kind::AutoPlay, "", "on", "", 2},
        {"autoplay off", ScriptStep::Kind::AutoPlay, "", "off", "", DEFAULT_AUTOPLAY_SECONDS},
        {"mark marks/in-room", ScriptStep::Kind::Mark, "marks/in-room", "", "", 0},
        {"await marks/go", ScriptStep::Kind::Await, "marks/go", "", "", DEFAULT_AWAIT_SECONDS},
        {"await marks/go 5", ScriptStep::Kind::Await, "marks/go", "", "", 5},
    };
    for (const Case& c : cases) {
        auto steps = parseScript(c.line, "s.txt");
        ASSERT_TRUE(steps.ok()) << c.line << ": " << steps.error();
        ASSERT_EQ(steps->size(), 1u) << c.line;
        const ScriptStep& s = steps->front();
        EXPECT_EQ(s.kind, c.kind) << c.line;
        EXPECT_EQ(s.path, c.path) << c.line;
        EXPECT_EQ(s.what, c.what) << c.line;
        EXPECT_EQ(s.value, c.value) << c.line;
        EXPECT_EQ(s.seconds, c.seconds) << c.line;
    }
}

TEST(ScriptParseTest, RefusesWaitingAndMeetingStepsItCannotRun)
{
    struct Case {
        const char* line;
        const char* says;
    };
    // Each line breaks one rule: a part left out, an unknown property or switch, or a time that is
    // not a number from 0 to 3600. "autoplay off" takes no time at all, so even a sensible 2 is
    // refused.
    const Case cases[] = {
        {"waitfor", "waitfor needs NODEPATH"},
        {"waitfor A", "waitfor needs NODEPATH"},
        {"waitfor A colour red", "waitfor needs NODEPATH"},
        {"waitfor A active", "waitfor active needs true or false"},
        {"waitfor A active maybe", "waitfor active needs true or false"},
        {"waitfor A active true soon", "waitfor needs a number of seconds"},
        {"waitfor A active true inf", "waitfor needs a number of seconds"},
        {"waitfor A visible true 4000", "waitfor needs a number of seconds"},
        {"autoplay", "autoplay needs on [SECONDS] or off"},
        {"autoplay maybe", "autoplay needs on [SECONDS] or off"},
        {"autoplay on nan", "autoplay needs on [SECONDS] or off, got 'nan'"},
        {"autoplay off 2", "autoplay needs on [SECONDS] or off, got '2'"},
        {"mark", "mark needs a file name"},
        {"await", "await needs a file name"},
        {"await f -1", "await needs a number of seconds"},
    };
    for (const Case& c : cases) {
        auto steps = parseScript(std::string("wait 1\n") + c.line + "\n", "s.txt");
        ASSERT_FALSE(steps.ok()) << c.line;
        EXPECT_EQ(steps.error().rfind(std::string("s.txt:2: ") + c.says, 0), 0u) << c.line << ": " << steps.error();
    }
}

namespace {
struct RunnerFixture : ScriptFileFixture {
    AppContext ctx{AppOptions::manual()};
    // Built from the context and declared after it, so it is destroyed first, while the context
    // still exists.
    ContextScope scope{ctx};

    // Runs the steps, a frame every `step` seconds, until they end or `limit` is reached.
    void play(ScriptRunner& runner, double limit, double step = 0.1)
    {
        // Run once before any frame, so that steps which need no time happen at the starting time.
        runner.run();
        // The limit is a reading of the clock and not a length of time. It ends the loop for a
        // script that does not finish, which then fails a check instead of hanging the test.
        while (!runner.finished() && ctx.scheduler().now() < limit) {
            ctx.manualClock()->advance(step);
            ctx.frame();
            runner.run();
        }
    }
};
} // namespace

// A waitfor goes on at the frame the node shows what it wants, and looks every frame until then.
TEST_F(RunnerFixture, WaitforGoesOnOnceTheNodeShowsIt)
{
    Node& coins = ctx.world().addChild("Coins");
    Label& label = coins.add<Label>("900");
    Node& card = ctx.world().addChild("Card");
    card.setActive(false);
    auto steps = parseScript("waitfor Card active true 10\nwaitfor Coins text 1100 10\nmark " +
                                 (dir / "done").string() + "\n",
                             "w.txt");
    ASSERT_TRUE(steps.ok()) << steps.error();
    ScriptRunner runner(ctx, *steps, "w.txt");
    runner.run();
    EXPECT_TRUE(runner.waiting());
    // The step may wait 10 seconds, yet the runner asks to be woken within one frame at 60 a
    // second. If it named the end of the limit, a caller that sleeps until then would miss the
    // change.
    EXPECT_LE(runner.waitEnd(), 1.0 / 60.0 + 1e-9);
    // The card shows at 2.0 and the text changes at 3.0, so the script passes the two waits one
    // after the other and sets its mark at about 3.0.
    ctx.scheduler().after(&card, 2.0, [&] { card.setActive(true); });
    ctx.scheduler().after(&card, 3.0, [&] { label.setText("1100"); });
    play(runner, 20);
    EXPECT_TRUE(runner.finished());
    EXPECT_FALSE(runner.failed()) << runner.failure();
    // The runner looks once per frame of 0.1, so it may notice the change up to one frame late;
    // the rest of the margin is for rounding.
    EXPECT_NEAR(ctx.scheduler().now(), 3.0, 0.11);
    std::ifstream mark(dir / "done");
    // The mark file starts with the program's time in seconds, which tells when the step ran and
    // not just that it did. The -1 stays if the file cannot be opened.
    double at = -1;
    mark >> at;
    EXPECT_NEAR(at, 3.0, 0.11);
}

TEST_F(RunnerFixture, WaitforFailsWithWhatTheNodeShowedWhenTimeRunsOut)
{
    ctx.world().addChild("Coins").add<Label>("900");
    auto steps = parseScript("wait 1\nwaitfor Coins text 1100 5\nquit\n", "w.txt");
    ASSERT_TRUE(steps.ok()) << steps.error();
    ScriptRunner runner(ctx, *steps, "w.txt");
    play(runner, 60);
    ASSERT_TRUE(runner.failed());
    EXPECT_EQ(runner.failure(), "w.txt:2: waitfor: node Coins text is '900', expected '1100', still after 5 s");
    // The limit counts from the start of the waitfor and not of the script: 1 second of wait and
    // then 5 make 6.
    EXPECT_NEAR(ctx.scheduler().now(), 6.0, 0.11);

    auto missing = parseScript("waitfor Nowhere active true 1\n", "m.txt");
    ScriptRunner second(ctx, *missing, "m.txt");
    // The clock already stands at about 6 from the first script, which the higher limit allows
    // for. A node that does not exist is no instant failure, as it may still be created; it is
    // looked for until the second is over.
    play(second, 120);
    EXPECT_EQ(second.failure(), "m.txt:1: waitfor: node Nowhere not found, still after 1 s");
}

// An await holds the program's clock until another program's file appears, and gives up on
// real time.
TEST_F(RunnerFixture, AwaitHoldsTheClockUntilTheFileAppears)
{
    const fs::path go = dir / "go";
    auto steps = parseScript("await " + go.string() + " 30\nmark " + (dir / "after").string() + "\n", "a.txt");
    ASSERT_TRUE(steps.ok()) << steps.error();
    ScriptRunner runner(ctx, *steps, "a.txt");
    runner.run();
    EXPECT_TRUE(runner.holdingClock());
    // An await has no end on the program's clock, so it does not count as waiting. A caller has to
    // ask holdingClock() to learn that the time must stand still.
    EXPECT_FALSE(runner.waiting());
    runner.run();
    EXPECT_FALSE(fs::exists(dir / "after"));
    // An empty file is enough: its being there is the signal, and its content does not matter.
    std::ofstream(go) << "";
    runner.run();
    EXPECT_FALSE(runner.holdingClock());
    EXPECT_TRUE(runner.finished());
    EXPECT_FALSE(runner.failed()) << runner.failure();
    EXPECT_TRUE(fs::exists(dir / "after"));
    // Once the step is done the mark may remain under its final name only, since another program
    // may be waiting for that name.
    EXPECT_FALSE(fs::exists(dir / "after.part"));

    auto never = parseScript("await " + (dir / "never").string() + " 0.05\n", "n.txt");
    ScriptRunner lonely(ctx, *never, "n.txt");
    lonely.run();
    // The manual clock does not move here, so the step can end by real time alone. 200 sleeps of
    // at least 1 ms give it 0.2 s or more for a limit of 0.05 s.
    for (int i = 0; i < 200 && !lonely.finished(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lonely.run();
    }
    EXPECT_TRUE(lonely.failed());
    EXPECT_NE(lonely.failure().find("await: " + (dir / "never").string() + " did not appear within 0.05 s"),
              std::string::npos)
        << lonely.failure();
    EXPECT_FALSE(lonely.holdingClock());
}

// While autoplay is on the table's player is asked every time the runner runs, with the
// thinking time the step gave; off, never again.
TEST_F(RunnerFixture, AutoplayAsksTheTablesPlayerWhileOn)
{
    auto steps = parseScript("autoplay on 1.5\nwait 1\nautoplay off\nwait 1\nquit\n", "p.txt");
    ASSERT_TRUE(steps.ok()) << steps.error();
    ScriptRunner runner(ctx, *steps, "p.txt");
    std::vector<double> asked;
    // The host of the runner supplies this function; the runner passes on the thinking time of the
    // step that switched autoplay on.
    runner.autoPlay = [&](double think) {
        EXPECT_EQ(think, 1.5);
        asked.push_back(ctx.scheduler().now());
    };
    play(runner, 10, 0.25);
    EXPECT_FALSE(runner.failed()) << runner.failure();
    ASSERT_FALSE(asked.empty());
    EXPECT_LE(asked.back(), 1.0 + 1e-9);
    // With frames of 0.25 the runner runs at 0, 0.25, 0.5 and 0.75 before the script reaches
    // "autoplay off" at 1.0, which makes at least four calls.
    EXPECT_GE(asked.size(), 4u);

    // Without that function the step fails at once with its line, so a script cannot seem to pass
    // while no one plays.
    ScriptRunner without(ctx, *steps, "p.txt");
    without.run();
    EXPECT_EQ(without.failure(), "p.txt:1: autoplay: no table player in this run");
}
