/*
 * Drives screens and windows through a UIController on a simulated clock and checks what is
 * active, which callbacks have run and what Game records at chosen moments. A request starts a
 * transition and sets tweeningUI; while that is set, further requests are dropped. An open screen
 * or window leaves before the next one enters, and the callback comes when the entry ends. Later
 * tests cover the controller's start, the back button, and the dialogs for network and login.
 */
#include "FrameworkFixture.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/Platform.h"
#include "framework/DialogBox.h"
#include "framework/ExtensionUtils.h"
#include "framework/UIController.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// Counts how often its node is shown and hidden.
struct Visits : Component {
    int enabled = 0;
    int disabled = 0;
    void onEnable() override { ++enabled; }
    void onDisable() override { ++disabled; }
};

// Records what reaches the controller, in order, so that tests can compare whole sequences.
struct CountingController : UIController {
    int backs = 0;
    std::vector<UIScreens> states;
    void HandleBack() override { ++backs; }
    void OnUIStateChanged(UIScreens s) override { states.push_back(s); }
};

// canvas is declared before controller because members are initialised in that order and the
// controller is added to the canvas node.
struct FrameworkController : FrameworkFixture {
    Node& canvas = ctx.world().addChild("Canvas");
    CountingController& controller = canvas.add<CountingController>();

    UIScreen& addScreen(UIScreens name)
    {
        Node& n = canvas.addChild(uiScreenName(name));
        // Off before Visits is added, so that building the node does not count as a visit; tests
        // compare the counters with exact numbers.
        n.setActive(false);
        n.add<Visits>();
        auto& s = n.add<UIScreen>(name);
        n.setActive(false);
        // A request by name finds its screen through this list, so a screen left out of it counts
        // as unknown.
        controller.screens.push_back(&s);
        return s;
    }
    UIWindow& addWindow(UIWindows name)
    {
        Node& n = canvas.addChild(uiWindowName(name));
        n.setActive(false);
        n.add<Visits>();
        auto& w = n.add<UIWindow>(name);
        n.setActive(false);
        controller.windows.push_back(&w);
        return w;
    }
    static Visits& visits(Component& c) { return *c.node().get<Visits>(); }
};

} // namespace

TEST_F(FrameworkController, ShowWindowClosesTheOpenOneFirstAndDropsRequestsMeanwhile)
{
    UIWindow& a = addWindow(UIWindows::GameRulesWindow);
    UIWindow& b = addWindow(UIWindows::StoreWindow);
    UIWindow& c = addWindow(UIWindows::ProfileWindow);
    // Has to come before the first ShowWindow, because the controller's start closes whatever is
    // open.
    step(); // the controller starts
    controller.ShowWindow(UIWindows::StoreWindow);
    run(0.6);
    ASSERT_TRUE(b.IsActive());

    bool aShown = false, cShown = false;
    // Times from here: B slides out until 0.5 s, C is asked for at 0.1 s, B is still up at 0.45 s
    // and gone at 0.55 s, and A, which needs another 0.5 s, has arrived by 1.1 s.
    controller.ShowWindow(UIWindows::GameRulesWindow, [&] { aShown = true; });
    run(0.1);
    EXPECT_TRUE(Game::state().tweeningUI);
    controller.ShowWindow(UIWindows::ProfileWindow, [&] { cShown = true; });
    run(0.35);
    EXPECT_TRUE(b.IsActive()) << "B is still sliding out";
    EXPECT_FALSE(a.IsActive());
    run(0.1); // B's close completes at 0.5 s; A starts at once
    EXPECT_FALSE(b.IsActive());
    EXPECT_TRUE(a.IsActive());
    EXPECT_FALSE(aShown);
    run(0.55);
    EXPECT_TRUE(aShown);
    EXPECT_FALSE(Game::state().tweeningUI);
    EXPECT_EQ(a.node().position(), Vec2(0, 0));
    EXPECT_FLOAT_EQ(a.node().alpha(), 1);
    EXPECT_FALSE(c.IsActive());
    EXPECT_FALSE(cShown);
    // A zero count shows that C was not even briefly active, which the flag at the end could not
    // tell.
    EXPECT_EQ(visits(c).enabled, 0);
    EXPECT_EQ(Game::state().activeWindow, &a);
}

TEST_F(FrameworkController, ShowScreenOfTheOpenScreenClosesAndReopensIt)
{
    UIScreen& x = addScreen(UIScreens::MainMenuScreen);
    step();
    controller.ShowScreen(UIScreens::MainMenuScreen);
    run(0.6);
    ASSERT_TRUE(x.IsActive());
    // Taken after the first opening, so that the reopening below shows as exactly one more.
    int enabledBefore = visits(x).enabled;

    int done = 0;
    controller.ShowScreen(
        UIScreens::MainMenuScreen, [&] { ++done; }, false);
    run(0.2);
    EXPECT_TRUE(x.IsActive()) << "the 0.25 s exit is still running";
    // At 0.3 s the exit is over and the entry has begun, but the callback still waits for the
    // entry to end.
    run(0.1);
    EXPECT_EQ(visits(x).disabled, 1);
    EXPECT_EQ(visits(x).enabled, enabledBefore + 1);
    EXPECT_EQ(done, 0);
    run(0.5);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(x.IsActive());
    // The screen is reported once for each finished entry, even when it is already the current
    // one.
    EXPECT_EQ(controller.states, (std::vector<UIScreens>{UIScreens::MainMenuScreen, UIScreens::MainMenuScreen}));
}

TEST_F(FrameworkController, ForcedCloseSkipsTheExitAnimation)
{
    UIScreen& x = addScreen(UIScreens::MainMenuScreen);
    UIScreen& y = addScreen(UIScreens::SettingsScreen);
    step();
    controller.ShowScreen(UIScreens::MainMenuScreen);
    run(0.6);
    bool shown = false;
    controller.ShowScreen(
        UIScreens::SettingsScreen, [&] { shown = true; }, true);
    // Forced, X spends none of its 0.25 s exit, so Y's entry starts at once and 0.55 s is enough
    // for it.
    EXPECT_FALSE(x.IsActive()) << "closed in the same call";
    EXPECT_TRUE(y.IsActive());
    run(0.55);
    EXPECT_TRUE(shown);
}

TEST_F(FrameworkController, OnlyTheAnimatedEntryChangesTheCurrentScreen)
{
    struct Case {
        bool animated;
        bool activeAtOnce;
        // The entry takes 0.5 s, so the animated case is read just before its end and right at it:
        // SplashScreen at 0.49 s, LoginScreen at 0.50 s.
        UIScreens stateAfter049;
        UIScreens stateAfter05;
    };
    const Case cases[] = {
        {false, true, UIScreens::SplashScreen, UIScreens::SplashScreen},
        {true, true, UIScreens::SplashScreen, UIScreens::LoginScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animated ? "with entry animation" : "without entry animation");
        // Each case gets a context of its own, so the second starts at SplashScreen with no
        // transition left from the first.
        AppContext device{testOptions()};
        ContextScope s(device);
        Node& n = device.world().addChild("Login");
        auto& screen = n.add<UIScreen>(UIScreens::LoginScreen);
        screen.hasEntryAnimation = c.animated;
        n.setActive(false);
        device.manualClock()->advance(0.01);
        device.frame();

        bool called = false;
        screen.ShowScreen([&] { called = true; });
        EXPECT_EQ(n.activeSelf(), c.activeAtOnce);
        // Without the animation the callback runs inside ShowScreen itself, so a caller must be
        // ready for that.
        EXPECT_EQ(called, !c.animated);
        EXPECT_EQ(Game::state().activeScreen, &screen);
        device.manualClock()->advance(0.49);
        device.frame();
        EXPECT_EQ(Game::uiScreen(), c.stateAfter049);
        device.manualClock()->advance(0.01);
        device.frame();
        EXPECT_EQ(Game::uiScreen(), c.stateAfter05);
        EXPECT_TRUE(called);
        EXPECT_FLOAT_EQ(n.alpha(), 1);
        EXPECT_EQ(n.position(), Vec2(0, 0));
        EXPECT_FALSE(Game::state().tweeningUI);
    }
}

TEST_F(FrameworkController, RequestsDuringATransitionAreDroppedWithoutCallbacks)
{
    UIScreen& x = addScreen(UIScreens::MainMenuScreen);
    UIScreen& y = addScreen(UIScreens::SettingsScreen);
    UIWindow& w = addWindow(UIWindows::GameRulesWindow);
    step();
    controller.ShowScreen(UIScreens::MainMenuScreen);
    int calls = 0;
    // The entry of X is still running, so these four are dropped, whether they go through the
    // controller or straight to the screen or window.
    y.ShowScreen([&] { ++calls; });
    x.CloseScreen(false, [&] { ++calls; });
    w.ShowWindow([&] { ++calls; });
    controller.HideWindow(UIWindows::GameRulesWindow, [&] { ++calls; });
    // Longer than a 0.25 s exit and a 0.5 s entry together, so a request that was merely postponed
    // would show.
    run(1.0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(x.IsActive());
    EXPECT_FALSE(y.IsActive());
    EXPECT_FALSE(w.IsActive());
}

TEST_F(FrameworkController, UnknownNamesChangeNothingAndHideCallsBackAtOnce)
{
    UIScreen& x = addScreen(UIScreens::MainMenuScreen);
    step();
    int calls = 0;
    controller.ShowScreen(UIScreens::PauseScreen, [&] { ++calls; });
    controller.ShowWindow(UIWindows::ChatWindow, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    // Hiding a name that is not in the lists counts as done, so work chained to it goes on,
    // whereas the two show requests above stay silent.
    controller.HideScreen(UIScreens::PauseScreen, false, [&] { ++calls; });
    controller.HideWindow(UIWindows::ChatWindow, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(controller.GetScreen(UIScreens::MainMenuScreen), &x);
    EXPECT_EQ(controller.GetScreen(UIScreens::PauseScreen), nullptr);
    EXPECT_EQ(controller.GetWindow(UIWindows::ChatWindow), nullptr);
    EXPECT_FALSE(x.IsActive());
    EXPECT_FALSE(Game::state().tweeningUI);
}

TEST_F(FrameworkController, WindowsNeverChangeTheCurrentScreen)
{
    addSound();
    UIWindow& w = addWindow(UIWindows::GameRulesWindow);
    step();
    controller.ShowWindow(UIWindows::GameRulesWindow);
    EXPECT_EQ(sounds(), std::vector<std::string>{"Slide"});
    EXPECT_TRUE(w.IsActive()) << "activated when its slide starts";
    EXPECT_FLOAT_EQ(w.node().alpha(), 0);
    run(0.6);
    EXPECT_FLOAT_EQ(w.node().alpha(), 1);
    // An animated screen would have made itself the current one by now; the window leaves
    // SplashScreen in place.
    EXPECT_EQ(Game::uiScreen(), UIScreens::SplashScreen);
    EXPECT_TRUE(controller.IsAnyWindowOpen());

    // Fade 0.4 s, slide 0.5 s: the window stays until the slide ends.
    controller.HideWindow(UIWindows::GameRulesWindow);
    run(0.41);
    EXPECT_FLOAT_EQ(w.node().alpha(), 0);
    EXPECT_TRUE(w.IsActive());
    run(0.1);
    EXPECT_FALSE(w.IsActive());
    EXPECT_FALSE(controller.IsAnyWindowOpen());
}

TEST_F(FrameworkController, InitAppClosesEverythingAtOnceAndBackReachesTheController)
{
    UIScreen& x = addScreen(UIScreens::MainMenuScreen);
    UIWindow& w = addWindow(UIWindows::GameRulesWindow);
    // Switched on by hand, as a scene might leave them; the start closes both within one frame,
    // with no exit animation.
    x.node().setActive(true);
    w.node().setActive(true);
    step(); // start: InitApp
    EXPECT_FALSE(x.IsActive());
    EXPECT_FALSE(w.IsActive());
    EXPECT_NE(LocalizationTable::instance(), nullptr);

    pressBack();
    EXPECT_EQ(controller.backs, 1);
    step();
    EXPECT_EQ(controller.backs, 1) << "only in the frame of the release";
}

TEST_F(FrameworkController, ListensToScreenChangesOnlyWhileActive)
{
    step();
    Game::SetUIState(UIScreens::LoginScreen);
    // The change made while the controller is off is not caught up later, yet Game has recorded
    // it, as the previous screen shows.
    canvas.setActive(false);
    Game::SetUIState(UIScreens::MainMenuScreen);
    canvas.setActive(true);
    Game::SetUIState(UIScreens::SettingsScreen);
    EXPECT_EQ(controller.states, (std::vector<UIScreens>{UIScreens::LoginScreen, UIScreens::SettingsScreen}));
    EXPECT_EQ(Game::prevUIScreen(), UIScreens::MainMenuScreen);
}

TEST_F(FrameworkController, NetworkAndLoginChecksTellThePlayerAndCallBackFromTheButton)
{
    canvas.addChild("DialogBox").add<DialogBox>();
    step();
    auto& platform = static_cast<DesktopPlatform&>(ctx.platform());

    platform.overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_TRUE(controller.CheckIfConnectedToInternet(true));
    EXPECT_FALSE(DialogBox::showingDialog());

    platform.overrideReachability(NetworkReachability::NotReachable);
    int offline = 0;
    // With false the check just answers; its callback is not called either, since the count below
    // ends at 1, from the button alone.
    EXPECT_FALSE(controller.CheckIfConnectedToInternet(false, [&] { ++offline; }));
    EXPECT_FALSE(DialogBox::showingDialog());
    EXPECT_FALSE(controller.CheckIfConnectedToInternet(true, [&] { ++offline; }));
    ASSERT_TRUE(DialogBox::showingDialog());
    Dialog* box = DialogBox::messageBox();
    EXPECT_EQ(box->title->text(), ExtensionUtils::toUpper(Game::GetLocTxt(LKeys::NONET)));
    EXPECT_EQ(box->body->text(), Game::GetLocTxt(LKeys::CHECKCONNECTION));
    box->OnButtonYes();
    run(0.51);
    EXPECT_EQ(offline, 1);

    int login = 0;
    EXPECT_FALSE(controller.CheckIfLoggedInToCurrentSession(true, [&] { ++login; }));
    EXPECT_EQ(box->body->text(), Game::GetLocTxt(LKeys::NOTLOGGEDINMESSAGE));
    DialogBox::CloseDialogWithCancelCallback();
    EXPECT_EQ(login, 0) << "cancelling is not the button";
    run(0.51);

    UIController::setLoggedInQuery([] { return true; });
    EXPECT_TRUE(controller.CheckIfLoggedInToCurrentSession(true, [&] { ++login; }));
    EXPECT_FALSE(DialogBox::showingDialog());
}

TEST_F(FrameworkController, WindowCloseButtonTakesTheLoadingScreenDownFirst)
{
    canvas.addChild("DialogBox").add<DialogBox>();
    UIWindow& w = addWindow(UIWindows::GameRulesWindow);
    step();
    controller.ShowWindow(UIWindows::GameRulesWindow);
    run(0.6);
    DialogBox::ShowLoadingScreen("wait");
    ASSERT_TRUE(DialogBox::showingLoadingScreen());
    w.CloseWindow(false);
    // The flag falls in the same call; the node itself is checked at the end, once time has
    // passed.
    EXPECT_FALSE(DialogBox::showingLoadingScreen());
    run(0.6);
    EXPECT_FALSE(w.IsActive());
    EXPECT_FALSE(DialogBox::messageBox()->loadingScreen->activeSelf());
}
