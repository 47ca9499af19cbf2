/*
 * Checks the rules that Game applies to experience, screens, connectivity, orientation and
 * logging. Tests that need a device use DeviceFixture, which keeps one AppContext current, or open
 * their own scope. Level tests go from the pure calculation in FindMyLevel to GetPlayerLevel,
 * which also remembers the last level seen and so depends on the order of its calls. Game::state()
 * belongs to the current context, while the log switch is shared by the whole process.
 */
#include "config/Game.h"
#include "config/PlayerPreference.h"
#include "config/TestFiles.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

using namespace mindi;
using mindi::test::LogCapture;

namespace {

struct DeviceFixture : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    // Declared after ctx so that it is destroyed first; the scope must not outlive the context it
    // refers to.
    ContextScope scope{ctx};
};

} // namespace

TEST(Level, FindMyLevelFollowsTheCumulativeCost)
{
    // levelMin is the total at which the level starts and nextLevelMax the total at which the next
    // one does. Going from level L to L + 1 costs 50 + 25 * L, so level 10 runs from 1625 to 1924
    // and 1925 is already level 11. Negative experience counts as level 0.
    struct Case {
        int xp;
        int level;
        int levelMin;
        int nextLevelMax;
    };
    // C(L): 0, 50, 125, 225, 350, 500, 675, 875, 1100, 1350, 1625, 1925, 2250.
    const Case cases[] = {
        {-30, 0, 0, 50},    {0, 0, 0, 50},          {1, 0, 0, 50},          {49, 0, 0, 50},     {50, 1, 50, 125},
        {100, 1, 50, 125},  {124, 1, 50, 125},      {125, 2, 125, 225},     {224, 2, 125, 225}, {225, 3, 225, 350},
        {500, 5, 500, 675}, {1924, 10, 1625, 1925}, {1925, 11, 1925, 2250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("xp " + std::to_string(c.xp));
        // No case expects -1, so a result that was not written shows up as a failure.
        int levelMin = -1;
        int nextLevelMax = -1;
        EXPECT_EQ(Game::FindMyLevel(c.xp, levelMin, nextLevelMax), c.level);
        EXPECT_EQ(levelMin, c.levelMin);
        EXPECT_EQ(nextLevelMax, c.nextLevelMax);
    }
}

TEST(Level, HugeExperienceStaysInRange)
{
    int levelMin = 0;
    int nextLevelMax = 0;
    // Around level 13100 one level costs over 300,000 points, so the start of the level still fits
    // below INT32_MAX but the start of the next does not.
    const int level = Game::FindMyLevel(INT32_MAX, levelMin, nextLevelMax);
    EXPECT_GT(level, 13000);
    EXPECT_GT(levelMin, 2'000'000'000);
    // The next threshold lies past what an int holds and is clamped rather than wrapped.
    EXPECT_EQ(nextLevelMax, INT32_MAX);
}

TEST_F(DeviceFixture, GetPlayerLevelReportsLevelUpsAfterTheFirstSeenLevel)
{
    // The steps run in order on one device, and each compares with the level the previous one left
    // behind. Progress is the share of the current level: 100 points give (100 - 50) / (125 - 50)
    // = 2/3, and 130 give (130 - 125) / (225 - 125) = 0.05.
    struct Step {
        int xp;
        int level;
        float progress;
        bool levelUp;
    };
    const Step steps[] = {
        {0, 0, 0.0f, false},  // first reading of the run
        {50, 1, 0.0f, false}, // 0 counts as "not seen", so 0 -> 1 is not a level-up
        {100, 1, 2.0f / 3, false}, {125, 2, 0.0f, true},
        {130, 2, 0.05f, false},    {500, 5, 0.0f, true}, // several levels at once report once
        {500, 5, 0.0f, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("xp " + std::to_string(s.xp));
        PlayerPreference::setPlayerXP(s.xp);
        int calls = 0;
        Game::GetPlayerLevel([&](int level, float progress, bool levelUp) {
            ++calls;
            EXPECT_EQ(level, s.level);
            EXPECT_NEAR(progress, s.progress, 1e-6);
            EXPECT_EQ(levelUp, s.levelUp);
        });
        // The callback runs before GetPlayerLevel returns, exactly once, even when the level has
        // not changed.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(Game::state().curLevel, s.level);
        EXPECT_NEAR(Game::state().normalizedXP, s.progress, 1e-6);
    }
}

TEST_F(DeviceFixture, FirstReadingOfARunNeverReportsALevelUp)
{
    PlayerPreference::setPlayerXP(1925);
    bool reported = true;
    Game::GetPlayerLevel([&](int, float, bool levelUp) { reported = levelUp; });
    EXPECT_FALSE(reported);
    // The level is remembered although no level-up was reported, so the next reading has something
    // to compare with.
    EXPECT_EQ(Game::state().prevLevel, 11);
    Game::GetPlayerLevel({}); // no callback is fine
}

TEST_F(DeviceFixture, GetPlayerLevelReadsTheInstalledExperienceSource)
{
    PlayerPreference::setPlayerXP(0);
    // The stored experience is 0, which would give level 0. Seeing level 2 proves that the
    // installed source is used instead of the preference.
    Game::state().playerXPSource = [] { return 125; };
    int seen = -1;
    Game::GetPlayerLevel([&](int level, float, bool) { seen = level; });
    EXPECT_EQ(seen, 2);
}

TEST_F(DeviceFixture, SetUIStateKeepsThePreviousScreenAndTellsListeners)
{
    std::vector<UIScreens> told;
    Game::state().onUIStateChangedEvent.add([&](UIScreens s) { told.push_back(s); });
    Game::SetUIState(UIScreens::LoginScreen);
    Game::SetUIState(UIScreens::MainMenuScreen);
    EXPECT_EQ(Game::uiScreen(), UIScreens::MainMenuScreen);
    EXPECT_EQ(Game::prevUIScreen(), UIScreens::LoginScreen);
    // Listeners are given the new screen, in the order of the calls.
    EXPECT_EQ(told, (std::vector<UIScreens>{UIScreens::LoginScreen, UIScreens::MainMenuScreen}));
}

TEST_F(DeviceFixture, StateIsPerDevice)
{
    Game::state().tweeningUI = true;
    AppContext other(AppOptions::manual());
    // Opened on top of the fixture's scope, this makes the second device current. The flag set on
    // the first must not show, and the values below are what a fresh state starts with.
    ContextScope otherScope(other);
    EXPECT_FALSE(Game::state().tweeningUI);
    EXPECT_EQ(Game::state().photonRemoteGameVersion, -1);
    EXPECT_EQ(Game::state().interstitialLaunchFrequncy, 3);
}

TEST_F(DeviceFixture, ConnectedMeansAnyReachabilityButNone)
{
    // static_cast checks nothing at run time. It relies on a context with manual options holding a
    // DesktopPlatform.
    auto& platform = static_cast<DesktopPlatform&>(ctx.platform());
    const std::pair<NetworkReachability, bool> cases[] = {
        {NetworkReachability::NotReachable, false},
        {NetworkReachability::ReachableViaCarrierDataNetwork, true},
        {NetworkReachability::ReachableViaLocalAreaNetwork, true},
    };
    for (auto [reach, connected] : cases) {
        platform.overrideReachability(reach);
        EXPECT_EQ(Game::isConnectedToInternet(), connected) << static_cast<int>(reach);
    }
}

namespace {
// Reports a fixed safe area, which lets a test give the canvas whatever shape it needs without a
// window.
struct ShapedPlatform : DesktopPlatform {
    Rect area;
    explicit ShapedPlatform(Rect r) : DesktopPlatform({}), area(r) {}
    Rect safeArea() const override { return area; }
};
} // namespace

TEST(Portrait, FollowsTheCanvasAspect)
{
    // Portrait needs a height greater than the width, so a square counts as landscape.
    const std::pair<Rect, bool> cases[] = {
        {{0, 0, 1280, 720}, false},
        {{0, 0, 720, 1280}, true},
        {{0, 0, 800, 800}, false},
    };
    for (auto [area, portrait] : cases) {
        AppContext ctx(AppOptions::manual());
        ctx.setPlatform(std::make_unique<ShapedPlatform>(area));
        ContextScope scope(ctx);
        EXPECT_EQ(Game::isPortrait(), portrait) << area.w << "x" << area.h;
    }
}

// A plain TEST, not the fixture, because the fixture would make a device current.
TEST(Portrait, WithoutACanvasItIsAnErrorAndLandscape)
{
    LogCapture log;
    EXPECT_FALSE(Game::isPortrait()); // no device is current
    EXPECT_NE(log.text().find("Set at least one camera tag as main camera in every scene"), std::string::npos);
}

TEST(GameLog, WritesOnlyWhileDiagnosticsAreOn)
{
    const bool was = Log::enabled();
    Log::setEnabled(false);
    ::testing::internal::CaptureStderr();
    Game::Log("quiet please", LogType::Error, "red");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The switch is restored before the second half, since it would otherwise stay off for later
    // tests.
    Log::setEnabled(was);

    LogCapture log;
    Game::Log("heard", LogType::Warning, "yellow");
    EXPECT_NE(log.text().find("heard"), std::string::npos);
}
