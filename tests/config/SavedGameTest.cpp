// The player's saved game on a real disk: what is loaded, what is refused, when it is written,
// and what the player is told.
#include "config/PlayerPreference.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"
#include "engine/Unprivileged.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

using namespace mindi;
using mindi::test::LogCapture;
using mindi::test::TempDir;

namespace {

AppOptions onDisk(const std::filesystem::path& dataDir)
{
    AppOptions o = AppOptions::manual();
    o.dataDir = dataDir;
    return o;
}

// The value is pasted in as raw JSON, so a text needs its own quotes, as in "\"abc\"". This lets a
// case declare one type and hold another, such as type int with the value 900.5.
std::string entry(const char* key, const char* type, const std::string& value)
{
    return std::string("\"") + key + "\": {\"type\": \"" + type + "\", \"value\": " + value + "}";
}

// The separator goes before every entry but the first, so no trailing comma can spoil the JSON,
// and an empty list gives an empty "values" object.
std::string fileWith(const std::vector<std::string>& entries)
{
    std::string out = "{\"format\": 1, \"values\": {";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out += (i ? ", " : "") + entries[i];
    return out + "}}";
}

// A file that cannot be opened gives an empty string, so comparing it with the text a test wrote
// fails instead of passing unnoticed.
std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Goes through a separate store so that it sees the file and not the context's memory; -1 stands
// for a missing coins entry.
int coinsOnDisk(const std::filesystem::path& dataDir)
{
    PreferenceStore reread(dataDir / "preferences.json");
    EXPECT_TRUE(reread.load().ok());
    return reread.getInt("coins", -1);
}

// Takes an absolute time and advances the clock by the difference before running one frame: after
// a frame at 1.0, asking for 1.016 moves it by 0.016. Times in a test must therefore not go
// backwards.
void frameAt(AppContext& ctx, double time)
{
    ctx.manualClock()->advance(time - ctx.clock().now());
    ctx.frame();
}

} // namespace

// Progress that cannot be read is never read as zero: the file is set aside, the player starts
// afresh and is told where the copy is.
TEST(SavedGame, AFileWithUnreadableProgressIsSetAsideAndReported)
{
    // Every case carries the marker, so the file counts as one whose set-up has been done. That is
    // what makes missing coins an error here, whereas a file without the marker simply gets its
    // absent values filled in.
    const std::string marker = entry("1", "int", "1");
    struct Case {
        const char* what;
        std::string text;
        const char* because;
    };
    // The limits are probed from just outside: 2147483648 is one more than the largest 32-bit int,
    // and 1e700 is far beyond the largest double, about 1.8e308. The latter refuses the whole file
    // although its coins are valid.
    const Case cases[] = {
        {"coins as text", fileWith({marker, entry("coins", "string", "\"abc\"")}), "\"coins\" is not a whole number"},
        {"coins with a fraction", fileWith({marker, entry("coins", "int", "900.5")}), "\"coins\" has a value"},
        {"coins stored as a float", fileWith({marker, entry("coins", "float", "900.5")}), "\"coins\" is not a whole"},
        {"coins beyond the int range", fileWith({marker, entry("coins", "int", "2147483648")}),
         "\"coins\" is out of range"},
        {"coins missing", fileWith({marker, entry("playerName", "string", "\"Asha\"")}), "\"coins\" is missing"},
        {"experience as text", fileWith({marker, entry("coins", "int", "500"), entry("playerXP", "string", "\"x\"")}),
         "\"playerXP\" is not a whole number"},
        {"a number no double holds", fileWith({marker, entry("coins", "int", "500"), entry("x", "float", "1e700")}),
         "not readable JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir data;
        data.write("preferences.json", c.text);
        AppContext ctx(onDisk(data.path()));
        ContextScope scope(ctx);
        ::testing::internal::CaptureStderr();
        auto loaded = PlayerPreference::loadSavedGame();
        // The capture is ended before the first ASSERT, because a fatal failure returns from the
        // test at once and would leave stderr captured for the tests after it.
        const std::string logged = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().find(c.because), std::string::npos) << loaded.error();
        // Logged without --log.
        EXPECT_NE(logged.find(c.because), std::string::npos) << logged;
        auto problem = PlayerPreference::takeSaveProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->kind, SaveProblem::Kind::SetAside);
        // For a file set aside, the detail is the path of the copy, and the copy must match the
        // refused text byte for byte so that nothing of the player's data is lost.
        EXPECT_EQ(readAll(problem->detail), c.text);
        // Taking a problem also clears it, so the player is told once.
        EXPECT_FALSE(PlayerPreference::takeSaveProblem().has_value());
        EXPECT_EQ(PlayerPreference::coins(), PlayerPreference::FIRST_LAUNCH_COINS);
        EXPECT_EQ(coinsOnDisk(data.path()), PlayerPreference::FIRST_LAUNCH_COINS);
    }
}

TEST(SavedGame, AWholeFileIsLoadedAsItIsAndNothingIsReported)
{
    TempDir data;
    // Only progress decides whether a file is refused. A negative balance is a valid whole number,
    // and the unreadable text under avatarIndex costs just that setting, though its type and value
    // disagree much as in the refused coins entry with 900.5.
    const std::string text = fileWith({entry("1", "int", "1"), entry("coins", "int", "-4100"),
                                       entry("avatarIndex", "int", "\"three\""), entry("playerXP", "int", "75")});
    data.write("preferences.json", text);
    AppContext ctx(onDisk(data.path()));
    ContextScope scope(ctx);
    ASSERT_TRUE(PlayerPreference::loadSavedGame().ok());
    EXPECT_EQ(PlayerPreference::coins(), -4100);
    EXPECT_EQ(PlayerPreference::playerXP(), 75);
    // A setting this version cannot read falls back on its own.
    EXPECT_EQ(PlayerPreference::avatarIndex(), 0);
    EXPECT_FALSE(PlayerPreference::takeSaveProblem().has_value());
}

TEST(SavedGame, AnOlderPlayersFileWithoutTheMarkerKeepsItsValues)
{
    TempDir data;
    data.write("preferences.json", fileWith({entry("coins", "int", "123456"), entry("playerName", "string", "\"Asha\""),
                                             entry("isSFXEnabled", "int", "0")}));
    {
        AppContext ctx(onDisk(data.path()));
        ContextScope scope(ctx);
        ASSERT_TRUE(PlayerPreference::loadSavedGame().ok());
        EXPECT_EQ(PlayerPreference::coins(), 123456);
        EXPECT_EQ(PlayerPreference::playerName(), "Asha");
        EXPECT_FALSE(PlayerPreference::isSFXEnabled());
        EXPECT_TRUE(PlayerPreference::isMusicEnabled());
        EXPECT_FALSE(PlayerPreference::takeSaveProblem().has_value());
    }
    // Read after the context is gone and without any save call in the test: the marker was added
    // on disk next to the old values, so the next start will not treat this file as an unmarked
    // one.
    PreferenceStore reread(data.path() / "preferences.json");
    ASSERT_TRUE(reread.load().ok());
    EXPECT_EQ(reread.getInt("1"), 1);
    EXPECT_EQ(reread.getInt("coins"), 123456);
    EXPECT_EQ(reread.getString("playerName"), "Asha");
}

// A change is on the disk by the next frame; a burst of changes is written at most once per
// interval, the last value always included.
TEST(SavedGame, ChangesAreWrittenSoonAfterAndAtMostAFewTimesASecond)
{
    TempDir data;
    AppContext ctx(onDisk(data.path()));
    ContextScope scope(ctx);
    ASSERT_TRUE(PlayerPreference::loadSavedGame().ok());
    // Gets the set-up and its write out of the way, so that from the frame at 1.0 on, a change in
    // the file can only come from the setters below.
    PlayerPreference::ensureFirstLaunchSetUp();
    frameAt(ctx, 1.0);
    ASSERT_EQ(coinsOnDisk(data.path()), 1000);

    PlayerPreference::setCoins(900);
    // The setter itself does not touch the disk; the frame that follows does the writing.
    EXPECT_EQ(coinsOnDisk(data.path()), 1000);
    frameAt(ctx, 1.016);
    EXPECT_EQ(coinsOnDisk(data.path()), 900);

    auto written = [&] { return std::filesystem::last_write_time(data.path() / "preferences.json"); };
    PlayerPreference::setCoins(800);
    frameAt(ctx, 1.032);
    PlayerPreference::setPlayerXP(50);
    PlayerPreference::setGamesPlayed(1);
    frameAt(ctx, 1.1);
    // The last write was due at 1.0: nothing new before 1.25.
    EXPECT_EQ(coinsOnDisk(data.path()), 900);
    // Past the interval, a single write carries all three changes held back since the frame at
    // 1.016: coins at 800, experience at 50 and games played at 1.
    frameAt(ctx, 1.27);
    EXPECT_EQ(coinsOnDisk(data.path()), 800);
    PreferenceStore reread(data.path() / "preferences.json");
    ASSERT_TRUE(reread.load().ok());
    EXPECT_EQ(reread.getInt("playerXP"), 50);
    EXPECT_EQ(reread.getInt("gamesPlayed"), 1);
    // Quiet afterwards: no further writes.
    const auto last = written();
    // At 3.0 the interval is long over, so an unchanged file time shows that a frame writes only
    // when something has changed, not whenever a write would be allowed.
    frameAt(ctx, 3.0);
    EXPECT_EQ(written(), last);
    EXPECT_FALSE(PlayerPreference::takeSaveProblem().has_value());
}

// The folder has mode 0755, so only its owner may write in it. The body runs unprivileged because
// root is not held back by permission bits and the write would succeed. Results come back as the
// return codes listed below.
TEST(SavedGame, AFolderThatCannotBeWrittenIsReportedOnceWithItsRealCause)
{
    TempDir root;
    ::chmod(root.path().c_str(), 0755);
    // 1: no problem kept, 2: the wrong kind or cause, 3: reported more than once, 4: not logged.
    int rc = test::runUnprivileged([&] {
        // Neither "mindi" nor "default" exists, so the failure begins with creating the folders.
        // The reported cause must be that refusal and not the missing path it leads to.
        AppContext ctx(onDisk(root.path() / "mindi" / "default"));
        ContextScope scope(ctx);
        ::testing::internal::CaptureStderr();
        (void)PlayerPreference::loadSavedGame();
        PlayerPreference::setCoins(900);
        // Frames at 0.5, 1.0, 1.5 and 2.0 lie further apart than the write interval, which leaves
        // room for repeated attempts that must still give one log line and one problem.
        for (int i = 1; i <= 4; ++i)
            frameAt(ctx, i * 0.5);
        const std::string logged = ::testing::internal::GetCapturedStderr();
        auto problem = PlayerPreference::takeSaveProblem();
        if (!problem)
            return 1;
        if (problem->kind != SaveProblem::Kind::CannotSave ||
            problem->detail.find("Permission denied") == std::string::npos)
            return 2;
        if (PlayerPreference::takeSaveProblem())
            return 3;
        // The second search starts one character after the first hit, so finding nothing there
        // proves that the message was logged exactly once.
        if (logged.find("progress cannot be saved") == std::string::npos ||
            logged.find("progress cannot be saved", logged.find("progress cannot be saved") + 1) != std::string::npos)
            return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(SavedGame, AProfileHeldElsewhereIsNeverWrittenAndThePlayerIsTold)
{
    TempDir data;
    const std::string text = fileWith({entry("1", "int", "1"), entry("coins", "int", "5000")});
    data.write("preferences.json", text);
    AppContext ctx(onDisk(data.path()));
    ContextScope scope(ctx);
    ::testing::internal::CaptureStderr();
    // Saving is refused before the load, so that nothing done while loading can write to a profile
    // that another owner holds. Reading is still allowed, and coins come back as 5000.
    PlayerPreference::refuseSaving(SaveProblem::Kind::InUse, "another copy of the game uses this profile");
    ASSERT_TRUE(PlayerPreference::loadSavedGame().ok());
    EXPECT_EQ(PlayerPreference::coins(), 5000);
    PlayerPreference::setCoins(4900);
    frameAt(ctx, 1.0);
    EXPECT_FALSE(PlayerPreference::saveNow().ok());
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("another copy of the game uses this profile"), std::string::npos);
    // Neither the frame nor the explicit save changed a byte, although coins in memory are now
    // 4900.
    EXPECT_EQ(readAll(data.path() / "preferences.json"), text);
    auto problem = PlayerPreference::takeSaveProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->kind, SaveProblem::Kind::InUse);
    EXPECT_FALSE(PlayerPreference::takeSaveProblem().has_value());
}
