// The achievement tracker's definitions and stored document, without a service (the save
// path against the real service is in service/).
#include "account/AchievementsHandler.h"
#include "account/PlayerProfile.h"
#include "config/LocalizationTable.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace mindi;

namespace {

// Keeps each key and value written, in order, so that a test can count the saves and read the
// stored document. The picture calls never run their callbacks.
struct SavingBackend : ProfileBackend {
    std::vector<std::pair<std::string, std::string>> writes;
    bool loggedIn = true;
    bool loggedInToCurrentSession() const override { return loggedIn; }
    void UpdateUserData(const std::string& key, const std::string& value, bool) override
    {
        writes.emplace_back(key, value);
    }
    int guestAvatarIndex() const override { return -1; }
    std::string profileURL() const override { return {}; }
    void GetLocalPlayerProfileImage(const ProfileImageCallback&) override {}
    void GetProfileImage(const std::string&, const std::string&, const ProfileImageCallback&) override {}
};

// The order of the members matters: the handler is built from the backend and the context's
// scheduler, so both must stand before it, and destruction in reverse order takes the handler down
// first. The context is a manual one, so time passes only when a test advances the clock.
struct Tracker : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    ContextScope scope{ctx};
    SavingBackend backend;
    AchievementsHandler handler{backend, ctx.scheduler()};

    void SetUp() override
    {
        // Progress is dropped without a network, so the tests start with one; the test of that
        // rule turns it off itself.
        static_cast<DesktopPlatform&>(ctx.platform())
            .overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        PlayerPreference::ensureFirstLaunchSetUp();
    }
};

// Compares the two sets of identifiers both ways: one that is reported but not defined fails, and
// so does one that is defined but not listed here. A new achievement therefore needs an entry in
// both places.
TEST(AchievementDefinitions, EveryIdentifierTheGameReportsHasOneWithAnIconThatExists)
{
    const std::set<std::string> reported = {"play1game",        "play25games",  "play50games",      "win1game",
                                            "win5games",        "win10games",   "win20games",       "score2000xp",
                                            "score5000xp",      "score10000xp", "completelevel2",   "completelevel5",
                                            "completelevel10",  "add1friend",   "add10friends",     "add25friends",
                                            "likefacebookpage", "rateus",       "loginwithfacebook"};
    std::set<std::string> defined;
    // The icons are looked for only when MINDI_ASSETS names the assets folder; without it the
    // other checks still run.
    const char* assets = std::getenv("MINDI_ASSETS");
    for (const Achievement& a : AchievementsHandler::definitions()) {
        // insert answers false for an identifier already in the set. The comparison of the sets
        // further down could not show a repeat, since a set holds it once.
        EXPECT_TRUE(defined.insert(a.achievementID).second) << "twice: " << a.achievementID;
        EXPECT_GT(a.stepsToComplete, 0) << a.achievementID;
        EXPECT_GT(a.completionReward, 0) << a.achievementID;
        EXPECT_FALSE(a.achievementTitle.empty()) << a.achievementID;
        if (assets) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(assets) / a.icon)) << a.icon;
        }
    }
    EXPECT_EQ(defined, reported);
    // Ties the names that gained experience is reported under to the same list, so that renaming
    // one side alone fails here.
    for (const char* id : PlayerProfile::XP_ACHIEVEMENTS)
        EXPECT_TRUE(defined.count(id)) << id;
}

TEST_F(Tracker, FreshProgressIsStoredCompactInTheDefinitionsOrderAndSavedOnce)
{
    handler.CreateNewAchievementsData();
    ASSERT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(backend.writes[0].first, "achievements");
    const std::string& doc = backend.writes[0].second;
    // rfind with position 0 can match only at the very start, so this checks a prefix: no blanks,
    // the members in this order and play1game first.
    EXPECT_EQ(
        doc.rfind(
            R"({"achievements":[{"achievementID":"play1game","completedSteps":0,"stepsToComplete":1,"completed":false},)",
            0),
        0u)
        << doc;
    EXPECT_EQ(handler.achievementsData()->achievements.size(), AchievementsHandler::definitions().size());
}

// A document without usable entries is replaced and saved at once. One with entries is kept even
// when it holds just one of the defined achievements, and loading it causes no save.
TEST_F(Tracker, StoredDocumentsAreTakenAsTheyAreOrReplacedWhenEmpty)
{
    struct Case {
        const char* what;
        std::string stored;
        bool fresh; // replaced by fresh progress (and saved)
    };
    const std::vector<Case> cases = {
        {"empty array", R"({"achievements":[]})", true},
        {"not JSON", "{oops", true},
        {"no array", R"({"other":1})", true},
        {"one entry",
         R"({"achievements":[{"achievementID":"rateus","completedSteps":0,"stepsToComplete":1,"completed":false}]})",
         false},
    };
    for (const Case& c : cases) {
        // The cases share one handler and one backend, so the writes of the case before must go
        // first or the count would include them.
        backend.writes.clear();
        handler.LoadAchievementsData(c.stored);
        ASSERT_TRUE(handler.achievementsData()) << c.what;
        EXPECT_EQ(backend.writes.size(), c.fresh ? 1u : 0u) << c.what;
        if (!c.fresh) {
            // Written out again, the document must equal the stored text character for character,
            // so nothing was added, dropped or put in another order.
            EXPECT_EQ(handler.achievementsData()->toJson(), c.stored) << c.what;
        }
    }
}

TEST_F(Tracker, AJumpPastTheTargetCompletesOnceAndProgressWithoutANetworkIsDropped)
{
    handler.LoadAchievementsData(
        R"({"achievements":[{"achievementID":"score2000xp","completedSteps":1950,"stepsToComplete":2000,"completed":false}]})");
    int completions = 0;
    handler.onAchievementComplete.add([&](const Achievement&) { ++completions; });
    const int coins = PlayerProfile::totalCoins();
    // 1950 + 100 = 2050 passes the target of 2000: the entry completes, keeps its overshoot and
    // pays 200 coins. The second call finds it completed and adds nothing, so the steps stay at
    // 2050 instead of 2150.
    handler.IncrementAchievement("score2000xp", 100);
    handler.IncrementAchievement("score2000xp", 100);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(PlayerProfile::totalCoins(), coins + 200);
    EXPECT_EQ(handler.achievementsData()->achievements[0].completedSteps, 2050);
    // The burst is written once, half a second on.
    backend.writes.clear();
    // The clock is moved past the half second first; the frame after it is what lets the delayed
    // save run.
    ctx.manualClock()->advance(0.6);
    ctx.frame();
    EXPECT_EQ(backend.writes.size(), 1u);

    // An entry that is not completed is needed here, since a completed one would stay unchanged
    // with or without a network.
    handler.LoadAchievementsData(
        R"({"achievements":[{"achievementID":"rateus","completedSteps":0,"stepsToComplete":1,"completed":false}]})");
    static_cast<DesktopPlatform&>(ctx.platform()).overrideReachability(NetworkReachability::NotReachable);
    backend.writes.clear();
    handler.IncrementAchievement("rateus", 1);
    handler.MarkAchievementAsCompleted("rateus");
    // Waiting longer than the save delay shows that no save was even planned; checked at once, the
    // list would be empty in either case.
    ctx.manualClock()->advance(1.0);
    ctx.frame();
    EXPECT_EQ(handler.achievementsData()->achievements[0].completedSteps, 0);
    EXPECT_TRUE(backend.writes.empty());
}

} // namespace

// Titles come from the localisation table in the current language, also for the achievement
// a completion hands out; every language has a text of its own for every definition.
TEST_F(Tracker, TitlesFollowTheLanguageInAllSixLanguages)
{
    // The titles are gathered per language in the order of the definitions, so the same index
    // means the same achievement in each list.
    std::map<LanguageCode, std::vector<std::string>> titles;
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        const auto code = static_cast<LanguageCode>(i);
        LocalizationTable::Init().SetLanguage(code);
        for (const Achievement& a : handler.achievements()) {
            EXPECT_FALSE(a.achievementTitle.empty()) << languageCodeName(code) << " " << a.achievementID;
            // A text the table lacks would come back with this marker in it, and so would pass the
            // check for an empty title.
            EXPECT_EQ(a.achievementTitle.find("_key_not_found"), std::string::npos) << a.achievementTitle;
            titles[code].push_back(a.achievementTitle);
        }
    }
    EXPECT_EQ(titles[LanguageCode::en].front(), "Play your first game");
    EXPECT_EQ(titles[LanguageCode::fr].front(), "Joue ta première partie");
    EXPECT_EQ(titles[LanguageCode::de][3], "Gewinne deine erste Partie");
    // Starts at 1 to leave out English, which would be compared with itself.
    for (int i = 1; i < LANGUAGE_COUNT; ++i)
        EXPECT_NE(titles[static_cast<LanguageCode>(i)], titles[LanguageCode::en]) << i;

    // The language is set before the completion, and win1game needs a single step, so one
    // increment hands the listener a title that must already be Spanish.
    LocalizationTable::Init().SetLanguage(LanguageCode::es);
    handler.CreateNewAchievementsData();
    std::string completed;
    handler.onAchievementComplete.add([&completed](const Achievement& a) { completed = a.achievementTitle; });
    handler.IncrementAchievement("win1game", 1);
    EXPECT_EQ(completed, "Gana tu primera partida");
}
