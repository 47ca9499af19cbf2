/*
 * Exercises the static PlayerPreference accessors, which act on the store of the AppContext that a
 * live ContextScope makes current. The first accessor call on a store without the marker "1" runs
 * the first-launch set-up, so a test that cares about a saved file loads it, or writes raw values,
 * before it calls an accessor. Tests that follow data across starts destroy one context and open
 * another on the same folder, or read the file back through a separate PreferenceStore, to tell
 * what is on disk from what is only in memory. The fixture sets the marker beforehand so that
 * absent keys stay absent.
 */
#include "config/PlayerPreference.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace mindi;
using mindi::test::TempDir;

namespace {

// The asset root is optional: when it is empty, assetRoots stays as manual() set it, rather than
// becoming a list that holds one empty path.
AppOptions onDisk(const std::filesystem::path& dataDir, const std::filesystem::path& assetRoot = {})
{
    AppOptions o = AppOptions::manual();
    o.dataDir = dataDir;
    if (!assetRoot.empty())
        o.assetRoots = {assetRoot};
    return o;
}

// A device whose store already ran its first launch, so raw values stay as written.
struct PreferenceKeys : ::testing::Test {
    // The order of these two members matters: the scope refers to the context, and members are
    // destroyed in reverse, so the scope ends while its context still exists.
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    void SetUp() override { ctx.prefs().setInt(PlayerPreference::FIRST_LAUNCH_KEY, 1); }
};

} // namespace

// Three starts share one folder, and the first two sit in blocks of their own so that each context
// is gone before the next one loads. The first start shows the defaults, the second saves changes,
// and the third shows that the set-up does not overwrite them.
TEST(FirstLaunch, FreshInstallStartsFromTheDefaultsAndASecondStartKeepsChanges)
{
    TempDir data;
    {
        AppContext ctx(onDisk(data.path()));
        ASSERT_TRUE(ctx.prefs().load().ok());
        ContextScope scope(ctx);
        // No set-up was asked for, yet coins read 1000: this first accessor call triggers it. The
        // marker checked through the raw store further down is its trace.
        EXPECT_EQ(PlayerPreference::coins(), 1000);
        EXPECT_TRUE(PlayerPreference::isSFXEnabled());
        EXPECT_TRUE(PlayerPreference::isMusicEnabled());
        EXPECT_EQ(PlayerPreference::playerName(), "Player");
        EXPECT_EQ(PlayerPreference::avatarIndex(), 0);
        EXPECT_EQ(PlayerPreference::launchCount(), 0);
        EXPECT_FALSE(PlayerPreference::isLoggedIn());
        EXPECT_EQ(PlayerPreference::loginType(), LoginType::None);
        EXPECT_EQ(PlayerPreference::defaultSelectedLangCode(), LanguageCode::en);
        EXPECT_EQ(ctx.prefs().getInt("1", 0), 1);
        // Changed but never saved by hand: the set-up itself wrote the defaults to disk.
        PlayerPreference::setCoins(40);
        PlayerPreference::setIsMusicEnabled(false);
    }
    {
        AppContext ctx(onDisk(data.path()));
        ASSERT_TRUE(ctx.prefs().load().ok());
        ContextScope scope(ctx);
        // This is 1000 and not 40 because the set-up's own write is the last one that reached the
        // disk. The later changes were lost with the first context, which neither saved nor ran a
        // frame.
        EXPECT_EQ(PlayerPreference::coins(), 1000);
        PlayerPreference::setCoins(40);
        PlayerPreference::setIsMusicEnabled(false);
        ASSERT_TRUE(ctx.prefs().save().ok());
    }
    AppContext ctx(onDisk(data.path()));
    ASSERT_TRUE(ctx.prefs().load().ok());
    ContextScope scope(ctx);
    // False means that the set-up had nothing to do, as the marker came back from the file. Had it
    // run again over the saved values, coins would read 1000 instead of 40.
    EXPECT_FALSE(PlayerPreference::ensureFirstLaunchSetUp());
    EXPECT_EQ(PlayerPreference::coins(), 40);
    EXPECT_FALSE(PlayerPreference::isMusicEnabled());
    EXPECT_TRUE(PlayerPreference::isSFXEnabled());
}

// An older player's file has no marker: its values stay, only missing set-up values are added.
TEST(FirstLaunch, AStoreWithoutTheMarkerKeepsItsValues)
{
    // The raw setters do not run the set-up, so the store holds three values and no marker when
    // coins() is first called. The set-up then adds only what is absent: sound effects become
    // true, while music keeps its stored 0 and coins keep 123456.
    AppContext ctx(AppOptions::manual());
    ContextScope scope(ctx);
    ctx.prefs().setString("leftover", "x");
    ctx.prefs().setInt("coins", 123456);
    ctx.prefs().setInt("isMusicEnabled", 0);
    EXPECT_EQ(PlayerPreference::coins(), 123456);
    EXPECT_EQ(ctx.prefs().getString("leftover"), "x");
    EXPECT_FALSE(PlayerPreference::isMusicEnabled());
    EXPECT_TRUE(PlayerPreference::isSFXEnabled());
    EXPECT_EQ(ctx.prefs().getInt("1", 0), 1);
}

TEST(FirstLaunch, ADamagedPreferenceFileStartsOverFromTheDefaults)
{
    TempDir data;
    // The text closes the "coins" object but neither "values" nor the outermost object, so the
    // file is cut short and is not valid JSON, although 77 can still be read by eye.
    data.write("preferences.json", "{\"format\": 1, \"values\": {\"coins\": {\"type\": \"int\", \"value\": 77}");
    AppContext ctx(onDisk(data.path()));
    ContextScope scope(ctx);
    EXPECT_FALSE(ctx.prefs().load().ok());
    ASSERT_TRUE(ctx.prefs().setAside().has_value());
    EXPECT_TRUE(std::filesystem::exists(*ctx.prefs().setAside()));

    // The result is 1000 and not 77, as nothing is salvaged from the damaged text. The failed load
    // leaves a store without a marker, so this call runs the set-up, which also writes a new
    // preferences.json.
    EXPECT_EQ(PlayerPreference::coins(), 1000);
    EXPECT_TRUE(PlayerPreference::isMusicEnabled());
    // The store on disk is whole again.
    PreferenceStore reread(data.path() / "preferences.json");
    ASSERT_TRUE(reread.load().ok());
    EXPECT_EQ(reread.getInt("coins"), 1000);
    EXPECT_EQ(reread.getInt("1"), 1);
}

// A bool is kept as an int, and both its type and its value must match: the text "1" and the float
// 1.0 read as false just as 2 and -1 do.
TEST_F(PreferenceKeys, BoolsReadTrueOnlyForExactlyOne)
{
    struct Case {
        const char* what;
        PreferenceStore::Value stored;
        bool expected;
    };
    const Case cases[] = {
        {"1", 1, true},
        {"0", 0, false},
        {"2", 2, false},
        {"-1", -1, false},
        {"text 1", std::string("1"), false},
        {"float 1", 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The visitor writes each value with the setter for its own type, so the stored type
        // changes along with the value. Taking v by value keeps T a plain type; with a reference
        // parameter, T would be a reference type and neither is_same test would match.
        std::visit(
            [&](auto v) {
                using T = decltype(v);
                for (const char* key :
                     {PlayerPreference::IS_SFX_ENABLED, PlayerPreference::DID_RATE, PlayerPreference::IS_LOGGED_IN}) {
                    if constexpr (std::is_same_v<T, int>)
                        ctx.prefs().setInt(key, v);
                    else if constexpr (std::is_same_v<T, float>)
                        ctx.prefs().setFloat(key, v);
                    else
                        ctx.prefs().setString(key, v);
                }
            },
            c.stored);
        EXPECT_EQ(PlayerPreference::isSFXEnabled(), c.expected);
        EXPECT_EQ(PlayerPreference::didRate(), c.expected);
        EXPECT_EQ(PlayerPreference::isLoggedIn(), c.expected);
    }
    // Starting from a deleted key shows the absent case first. The fallback of -1 in the raw reads
    // below then tells a stored 0 from a key that was never written.
    ctx.prefs().deleteKey(PlayerPreference::DEFAULT_LANG_SELECTED);
    EXPECT_FALSE(PlayerPreference::defaultLangSelected());
    PlayerPreference::setDefaultLangSelected(true);
    EXPECT_EQ(ctx.prefs().getInt(PlayerPreference::DEFAULT_LANG_SELECTED, -1), 1);
    PlayerPreference::setDefaultLangSelected(false);
    EXPECT_EQ(ctx.prefs().getInt(PlayerPreference::DEFAULT_LANG_SELECTED, -1), 0);
}

TEST_F(PreferenceKeys, EnumerationsAreStoredByMemberNameAndUnknownTextReadsAsTheDefault)
{
    PlayerPreference::setLoginType(LoginType::Guest);
    EXPECT_EQ(ctx.prefs().getString(PlayerPreference::LOGIN_TYPE), "Guest");
    PlayerPreference::setDefaultSelectedLangCode(LanguageCode::pt);
    EXPECT_EQ(ctx.prefs().getString(PlayerPreference::DEFAULT_SELECTED_LANG_CODE), "pt");

    struct Case {
        const char* stored;
        LoginType login;
        LanguageCode language;
    };
    // Each text goes under both keys, so one row checks two enumerations. "de" names a language
    // but no login type, which gives None and de; "2" is not taken as a member's position, so both
    // fall back.
    const Case cases[] = {
        {"Facebook", LoginType::Facebook, LanguageCode::en},
        {"Guest", LoginType::Guest, LanguageCode::en},
        {"de", LoginType::None, LanguageCode::de},
        {"guest", LoginType::None, LanguageCode::en}, // names are matched exactly
        {"DE", LoginType::None, LanguageCode::en},
        {"2", LoginType::None, LanguageCode::en},
        {"", LoginType::None, LanguageCode::en},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        ctx.prefs().setString(PlayerPreference::LOGIN_TYPE, c.stored);
        ctx.prefs().setString(PlayerPreference::DEFAULT_SELECTED_LANG_CODE, c.stored);
        EXPECT_EQ(PlayerPreference::loginType(), c.login);
        EXPECT_EQ(PlayerPreference::defaultSelectedLangCode(), c.language);
    }
    // A number where a name belongs reads as the default too.
    ctx.prefs().setInt(PlayerPreference::LOGIN_TYPE, 1);
    EXPECT_EQ(PlayerPreference::loginType(), LoginType::None);
}

// With the marker set and no values stored, these are the fallbacks of the accessors, which differ
// from what the set-up writes: coins read 0 instead of 1000, and sound and music read false
// instead of true.
TEST_F(PreferenceKeys, AbsentKeysReadTheirDefaults)
{
    EXPECT_EQ(PlayerPreference::playerName(), "Player");
    EXPECT_EQ(PlayerPreference::avatarIndex(), 0);
    EXPECT_EQ(PlayerPreference::coins(), 0);
    EXPECT_EQ(PlayerPreference::playerXP(), 0);
    EXPECT_EQ(PlayerPreference::gamesPlayed(), 0);
    EXPECT_EQ(PlayerPreference::launchCount(), 0);
    EXPECT_FALSE(PlayerPreference::didRate());
    EXPECT_FALSE(PlayerPreference::defaultLangSelected());
    EXPECT_EQ(PlayerPreference::defaultSelectedLangCode(), LanguageCode::en);
    EXPECT_FALSE(PlayerPreference::isSFXEnabled());
    EXPECT_FALSE(PlayerPreference::isMusicEnabled());
    EXPECT_FALSE(PlayerPreference::isLoggedIn());
    EXPECT_EQ(PlayerPreference::loginType(), LoginType::None);
}

// The event stays silent in only one of the four combinations, an online game with a logged-in
// session. Online without a login still raises it.
TEST(OfflineCoinsEvent, RaisedUnlessTheBackendReportsTheChange)
{
    struct Case {
        const char* mode;
        bool loggedIn;
        bool raised;
    };
    const Case cases[] = {
        {"Offline", false, true},
        {"Offline", true, true},
        {"Online", false, true},
        {"Online", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.loggedIn ? ", logged in" : ", not logged in"));
        TempDir assets;
        // The game mode is not set through a call: it comes from the skin list under the asset
        // root, so each case writes its own list before its context is built.
        assets.write("config/GameSkins.json", test::skinListWith(std::string("{\"gameMode\": \"") + c.mode + "\"}"));
        AppContext ctx(onDisk({}, assets.path()));
        ContextScope scope(ctx);
        // Running the set-up before the listener is added fixes the starting balance at 1000,
        // which is why the expected pair is old value 1000, new value 1250.
        PlayerPreference::ensureFirstLaunchSetUp();
        std::vector<std::pair<int, int>> seen;
        PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent().add([&](int a, int b) { seen.emplace_back(a, b); });
        PlayerPreference::setBackendSessionProbe([&] { return c.loggedIn; });
        PlayerPreference::setCoins(1250);
        if (c.raised)
            EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1000, 1250}}));
        else
            EXPECT_TRUE(seen.empty());
        // The new balance is stored in every case; only the notification depends on the mode and
        // the login.
        EXPECT_EQ(PlayerPreference::coins(), 1250);
    }
}

TEST(PreferenceComponent, WritesTheStoreWhenTheApplicationPausesOrQuits)
{
    TempDir data;
    AppContext ctx(onDisk(data.path()));
    ASSERT_TRUE(ctx.prefs().load().ok());
    ContextScope scope(ctx);
    ctx.world().addChild("Preferences").add<PlayerPreference>();
    // Opens a new store on each call, so the answer comes from the file and not from the context's
    // memory. A result of -1 would mean that the file has no coins entry.
    auto onDiskCoins = [&] {
        PreferenceStore reread(data.path() / "preferences.json");
        EXPECT_TRUE(reread.load().ok());
        return reread.getInt("coins", -1);
    };
    EXPECT_EQ(onDiskCoins(), 1000); // the set-up ran when the component was made
    PlayerPreference::setCoins(10);
    // Still 1000: the setter changes only the store in memory, and no frame runs in this test, so
    // the pause and quit events alone account for the writes that follow.
    EXPECT_EQ(onDiskCoins(), 1000);
    ctx.platform().onApplicationPause.raise(true);
    EXPECT_EQ(onDiskCoins(), 10);
    PlayerPreference::setCoins(20);
    ctx.platform().onApplicationQuit.raise();
    EXPECT_EQ(onDiskCoins(), 20);
}
