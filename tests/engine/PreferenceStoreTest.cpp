/*
 * Checks that PreferenceStore keeps typed values in a JSON file and protects what is on disk when
 * that file cannot be used. A store is bound to a path; load() fills it, setters change memory,
 * and save() writes the whole file. A load that fails moves the file to a numbered ".corrupt-"
 * name, which leaves the path free for the next save. Where that move is impossible, or saving has
 * been refused, save() fails and the old file stays as it was. Most checks open a second store or
 * read the file directly, so that they judge the disk and not the first store's memory.
 */
#include "engine/PreferenceStore.h"

#include "engine/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

using namespace mindi;
namespace fs = std::filesystem;

namespace {
struct PrefsFixture : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("mindi-prefs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The seed can repeat from run to run, so a run that was cut off may have left a folder of
        // the same name. Leftover files would upset the tests that count or list files.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path file() const { return dir / "preferences.json"; }
};
} // namespace

TEST_F(PrefsFixture, ValuesKeepTheirTypeAcrossSaveAndLoad)
{
    PreferenceStore a(file());
    a.setInt("coins", -500);
    a.setFloat("volume", 0.25f);
    // The quotes need escaping in JSON and the ë takes more than one byte in UTF-8; both have to
    // come back unchanged.
    a.setString("playerName", "Zoë, \"the ace\"");
    ASSERT_TRUE(a.save().ok());

    PreferenceStore b(file());
    ASSERT_TRUE(b.load().ok());
    EXPECT_EQ(b.getInt("coins"), -500);
    EXPECT_FLOAT_EQ(b.getFloat("volume"), 0.25f);
    EXPECT_EQ(b.getString("playerName"), "Zoë, \"the ace\"");
    // Asking with the wrong type answers the fallback rather than converting.
    EXPECT_EQ(b.getInt("playerName", 7), 7);
    EXPECT_EQ(b.getString("coins", "x"), "x");
}

TEST_F(PrefsFixture, ChangesAreNotOnDiskUntilSave)
{
    PreferenceStore a(file());
    a.setInt("k", 1);
    ASSERT_TRUE(a.save().ok());
    a.setInt("k", 2);
    // A second store has nothing but the file to go by, so it sees 1 while the first already holds
    // 2.
    PreferenceStore b(file());
    ASSERT_TRUE(b.load().ok());
    EXPECT_EQ(b.getInt("k"), 1);
}

TEST_F(PrefsFixture, SaveLeavesNoTemporaryFileAndReplacesAtomically)
{
    PreferenceStore a(file());
    a.setInt("k", 1);
    ASSERT_TRUE(a.save().ok());
    a.setInt("k", 2);
    ASSERT_TRUE(a.save().ok());
    // Two saves, the second over an existing file, must leave one entry in the folder. A second
    // entry would be a temporary that was not renamed or removed.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // A stale temporary from an earlier crash does not disturb a load.
    std::ofstream(dir / "preferences.json.tmp") << "{ half";
    PreferenceStore b(file());
    ASSERT_TRUE(b.load().ok());
    EXPECT_EQ(b.getInt("k"), 2);
}

TEST_F(PrefsFixture, DamagedFilesAreSetAsideWithAMessageNamingTheFile)
{
    const char* bad[] = {
        "{ \"values\": { \"coins\": ", // cut short
        "[1, 2, 3]",                   // wrong shape
        "{ \"vals\": {} }",            // not a preference file
        // Valid syntax, but a number no double holds: the library throws another kind of error.
        "{ \"format\": 1, \"values\": { \"coins\": { \"type\": \"int\", \"value\": 1e700 } } }",
        "{ \"format\": -1e700, \"values\": {} }",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // An empty folder for each text, so that the copy set aside for the one before cannot
        // satisfy the checks.
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(file()) << text;
        PreferenceStore s(file());
        auto r = s.load();
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("preferences.json"), std::string::npos);
        // A failed load leaves no values behind, not even those read before the damage was met.
        EXPECT_TRUE(s.values().empty());
        ASSERT_TRUE(s.setAside().has_value());
        EXPECT_TRUE(fs::exists(*s.setAside()));
        // The file is moved, not copied. With its name free again, the save below creates a new
        // file instead of replacing the player's damaged one.
        EXPECT_FALSE(fs::exists(file()));
        // The store is usable again at once.
        s.setInt("1", 1);
        EXPECT_TRUE(s.save().ok());
    }
}

TEST_F(PrefsFixture, EntriesThisVersionCannotReadAreLeftOutAndTheRestKept)
{
    // One bad entry does not cost the player the others. Here "three" is text where an int is
    // announced, 99999999999 does not fit in 32 bits, and "colour" is not a type the store knows;
    // the two sound entries remain. The load still counts as a success, so the file stays in
    // place, and the higher format number alone is no reason to refuse it.
    std::ofstream(file()) << R"({ "format": 2, "values": {
        "coins": { "type": "int", "value": 750 },
        "avatarIndex": { "type": "int", "value": "three" },
        "launchCount": { "type": "int", "value": 99999999999 },
        "theme": { "type": "colour", "value": "#0f5c3a" },
        "loginType": { "type": "string", "value": "Guest" } } })";
    PreferenceStore s(file());
    ASSERT_TRUE(s.load().ok());
    EXPECT_FALSE(s.setAside().has_value());
    EXPECT_EQ(s.getInt("coins"), 750);
    EXPECT_EQ(s.getString("loginType"), "Guest");
    EXPECT_FALSE(s.hasKey("avatarIndex"));
    EXPECT_FALSE(s.hasKey("launchCount"));
    EXPECT_FALSE(s.hasKey("theme"));
}

TEST_F(PrefsFixture, MissingFileIsAnEmptyStore)
{
    // With no file there is nothing to report: load() succeeds, so a first start needs no special
    // case in the caller.
    PreferenceStore s(file());
    EXPECT_TRUE(s.load().ok());
    EXPECT_FALSE(s.hasKey("1"));
}

// Things that are not a player's file at all: each is set aside at once, never waited on or
// read to the end.
TEST_F(PrefsFixture, AnythingButASmallRegularFileIsSetAsideWithoutBeingRead)
{
    struct Case {
        const char* what;
        // Puts the obstacle at the path it is given. It has to return void, because ASSERT_EQ
        // leaves the function with a plain return; a failure inside it therefore ends this call
        // and not the test.
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"a link to an endless device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
        {"a file beyond the size cap",
         [](const fs::path& f) {
             std::ofstream out(f, std::ios::binary);
             // The text is a valid empty store and the padding is white space, so size is the one
             // reason to refuse it: 27 bytes plus MAX_FILE_BYTES is past the cap.
             out << "{\"format\": 1, \"values\": {}}";
             out << std::string(PreferenceStore::MAX_FILE_BYTES, ' ');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and does not follow it, so clearing up after the device
        // case leaves /dev/zero alone.
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make(file());
        PreferenceStore s(file());
        auto r = s.load();
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("set aside"), std::string::npos) << r.error();
        ASSERT_TRUE(s.setAside().has_value());
        // symlink_status looks at the link and not at its target. A plain exists() would answer
        // for /dev/zero and say nothing about whether the link itself was moved.
        EXPECT_TRUE(fs::exists(fs::symlink_status(*s.setAside())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(file())));
        s.setInt("coins", 1000);
        ASSERT_TRUE(s.save().ok());
        // Read back through a fresh store, to show that the save made an ordinary file where the
        // obstacle had been.
        PreferenceStore reread(file());
        ASSERT_TRUE(reread.load().ok());
        EXPECT_EQ(reread.getInt("coins"), 1000);
    }
}

TEST_F(PrefsFixture, AFileThatCannotBeReadIsSetAsideForRealAndNeverOverwritten)
{
    const std::string original = R"({"format": 1, "values": {"1": {"type": "int", "value": 1},
        "coins": {"type": "int", "value": 55555}}})";
    // Mode 0 on the file and full rights on the folder make a file that cannot be opened but can
    // be renamed, since a rename needs rights on the folder and not on the file.
    std::ofstream(file()) << original;
    ::chmod(file().c_str(), 0);
    ::chmod(dir.c_str(), 0777);
    // 1: not set aside, 2: the copy is not where it is said to be, 3: saving failed.
    int rc = test::runUnprivileged([&] {
        // This part runs without privileges because root may read a file whatever its mode, and
        // the load would then succeed. The outcome comes back as a number and is asserted outside.
        PreferenceStore s(file());
        auto r = s.load();
        if (r.ok() || !s.setAside() || r.error().find("Permission denied") == std::string::npos)
            return 1;
        if (!fs::exists(*s.setAside()) || fs::exists(file()))
            return 2;
        s.setInt("coins", 1000);
        return s.save().ok() ? 0 : 3;
    });
    ASSERT_EQ(rc, 0);
    // The folder held no earlier copies, so numbering starts at 1. The text is compared in full,
    // to show that the player's coins are still there to be recovered.
    std::ifstream kept(dir / "preferences.json.corrupt-1");
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), original);
}

TEST_F(PrefsFixture, ADamagedFileThatCannotBeMovedIsNeverSavedOver)
{
    const std::string damaged = "{ \"values\": { \"coins\": 55555";
    // Others may read this file but not rename it, the reverse of the case above: the load sees
    // the damage and then fails to move the file away.
    std::ofstream(file()) << damaged;
    ::chmod(file().c_str(), 0644);
    ::chmod(dir.c_str(), 0755); // only the owner may rename in it
    // 1: the load claimed a copy, 2: the save did not say why it refused.
    int rc = test::runUnprivileged([&] {
        PreferenceStore s(file());
        auto r = s.load();
        if (r.ok() || s.setAside() || r.error().find("could not be set aside") == std::string::npos)
            return 1;
        // The file on disk is still the one copy of the player's data, so a save now would destroy
        // it. The store has to remember the failed move and refuse.
        s.setInt("coins", 1000);
        auto saved = s.save();
        return !saved.ok() && saved.error().find("nothing is saved over it") != std::string::npos ? 0 : 2;
    });
    ASSERT_EQ(rc, 0);
    std::ifstream kept(file());
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), damaged);
}

TEST_F(PrefsFixture, OnlyTheNewestSetAsideCopiesAreKept)
{
    // Each old copy holds its own number as text, and 999 is the highest, so the next copy must be
    // 1000. This checks the step from three digits to four.
    for (int n = 1; n <= 999; ++n)
        std::ofstream(dir / ("preferences.json.corrupt-" + std::to_string(n))) << n;
    std::ofstream(file()) << "{ broken";
    PreferenceStore s(file());
    auto r = s.load();
    ASSERT_FALSE(r.ok());
    ASSERT_TRUE(s.setAside().has_value());
    EXPECT_EQ(s.setAside()->filename(), "preferences.json.corrupt-1000");
    EXPECT_NE(r.error().find("preferences.json.corrupt-1000"), std::string::npos);
    std::ifstream kept(*s.setAside());
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "{ broken");
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    // Sorting is by text, which puts "1000" before "996". The store must compare the numbers
    // instead: by text, 1000 would look like the oldest copy and be the first to go. Five copies
    // remain, the new one and 996 to 999.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"preferences.json.corrupt-1000", "preferences.json.corrupt-996",
                                              "preferences.json.corrupt-997", "preferences.json.corrupt-998",
                                              "preferences.json.corrupt-999"}));
}

TEST_F(PrefsFixture, AnOwnerMayRejectALoadedFileAndItIsSetAsideLikeADamagedOne)
{
    std::ofstream(file()) << R"({"format": 1, "values": {"coins": {"type": "string", "value": "abc"}}})";
    PreferenceStore s(file());
    // The store accepts this file, as a string is a valid entry. That "coins" must be a number is
    // known to the owner alone, who therefore rejects the file after the load.
    ASSERT_TRUE(s.load().ok());
    auto r = s.rejectLoadedFile("\"coins\" is not a whole number");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("\"coins\" is not a whole number"), std::string::npos);
    ASSERT_TRUE(s.setAside().has_value());
    EXPECT_TRUE(fs::exists(*s.setAside()));
    EXPECT_TRUE(s.values().empty());
}

TEST_F(PrefsFixture, ARefusedStoreNeitherSavesNorMovesTheFile)
{
    std::ofstream(file()) << "{ broken";
    PreferenceStore s(file());
    // Has to come before load(), which would otherwise move the broken file away from the program
    // that holds the profile.
    s.refuseSaving("another copy of the game holds this profile");
    EXPECT_FALSE(s.load().ok());
    EXPECT_FALSE(s.setAside().has_value());
    EXPECT_TRUE(fs::exists(file()));
    s.setInt("coins", 5);
    auto r = s.save();
    ASSERT_FALSE(r.ok());
    // The reason given to refuseSaving() comes back word for word, so the caller can show it as it
    // is.
    EXPECT_EQ(r.error(), "another copy of the game holds this profile");
    std::ifstream in(file());
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "{ broken");
}

TEST_F(PrefsFixture, IntegersBeyondTheIntRangeAreLeftOutWhateverTheirSign)
{
    // The values sit just outside the limits. "a" is 2^64 - 1, which would turn into -1 if forced
    // into a signed type; "b" and "c" are one step past either end of the 32-bit range; "d" is far
    // too large for a float. "e" is the lowest int itself and has to stay.
    std::ofstream(file()) << R"({"format": 1, "values": {
        "a": {"type": "int", "value": 18446744073709551615},
        "b": {"type": "int", "value": 2147483648},
        "c": {"type": "int", "value": -2147483649},
        "d": {"type": "float", "value": 1e300},
        "e": {"type": "int", "value": -2147483648}}})";
    PreferenceStore s(file());
    ASSERT_TRUE(s.load().ok());
    EXPECT_FALSE(s.hasKey("a"));
    EXPECT_FALSE(s.hasKey("b"));
    EXPECT_FALSE(s.hasKey("c"));
    EXPECT_FALSE(s.hasKey("d"));
    EXPECT_EQ(s.getInt("e"), INT32_MIN);
    EXPECT_EQ(s.skipped().size(), 4u);
}

// Two writers on one file (two copies of the game before the profile lock, or a save racing
// another): every save succeeds and the file always holds one writer's whole text.
TEST_F(PrefsFixture, ConcurrentSavesNeverFailTheirRenameOrLeaveHalfAFile)
{
    std::atomic<int> failures{0};
    std::atomic<int> running{2};
    // Each thread has a store of its own, so the two share the file and nothing else. That tests
    // the file handling between stores, not the use of one store from two threads.
    auto writer = [&](int base) {
        PreferenceStore s(file());
        for (int i = 0; i < 200; ++i) {
            s.setInt("coins", base + i);
            if (!s.save().ok())
                ++failures;
        }
        // Comes after the writer's last save, so the reading loop goes on for as long as either of
        // them may still replace the file.
        --running;
    };
    std::thread a(writer, 1000);
    std::thread b(writer, 5000);
    while (running > 0) {
        PreferenceStore r(file());
        // A load before the first save finds no file and succeeds as well, so the loop need not
        // wait for the writers.
        EXPECT_TRUE(r.load().ok());
        EXPECT_FALSE(r.setAside().has_value());
        // The check above has already failed the test at this point. Putting the file back keeps
        // that one failure from upsetting the checks that follow.
        if (r.setAside())
            fs::rename(*r.setAside(), file());
    }
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    PreferenceStore last(file());
    ASSERT_TRUE(last.load().ok());
    const int coins = last.getInt("coins");
    // Whoever renames last wins, and each writer ends on its base plus 199: 1000 gives 1199 and
    // 5000 gives 5199.
    EXPECT_TRUE(coins == 1199 || coins == 5199) << coins;
    // A file of any other name would be a temporary that one of the 400 saves left behind.
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename(), "preferences.json");
}
