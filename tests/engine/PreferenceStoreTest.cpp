#include "engine/PreferenceStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace mindi;
namespace fs = std::filesystem;

namespace {
struct PrefsFixture : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("mindi-prefs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
        "[1, 2, 3]",                     // wrong shape
        "{ \"vals\": {} }",              // not a preference file
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(file()) << text;
        PreferenceStore s(file());
        auto r = s.load();
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("preferences.json"), std::string::npos);
        EXPECT_TRUE(s.values().empty());
        ASSERT_TRUE(s.setAside().has_value());
        EXPECT_TRUE(fs::exists(*s.setAside()));
        EXPECT_FALSE(fs::exists(file()));
        // The store is usable again at once.
        s.setInt("1", 1);
        EXPECT_TRUE(s.save().ok());
    }
}

TEST_F(PrefsFixture, EntriesThisVersionCannotReadAreLeftOutAndTheRestKept)
{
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
    PreferenceStore s(file());
    EXPECT_TRUE(s.load().ok());
    EXPECT_FALSE(s.hasKey("1"));
}
