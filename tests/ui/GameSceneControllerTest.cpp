#include "HudFixture.h"

#include "account/PlayerProfile.h"
#include "framework/Dialog.h"
#include "framework/UIButton.h"
#include "framework/UIWindow.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// SetUp is left to the tests, since one of them has to store coins before the HUD loads.
struct GameSceneStartup : HudFixture {};

TEST_F(GameSceneStartup, RegistersItselfShowsTheTableScreenAndStartsTheTable)
{
    // Stored before loadHud, because the coins label is expected to show this amount as soon as
    // the scene is up.
    PlayerPreference::setCoins(1234);
    loadHud();
    EXPECT_EQ(table.initApp, 1);
    EXPECT_EQ(TableHud::current(), &hud());
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    EXPECT_TRUE(node("Canvas/GameplayScreen").activeSelf());
    EXPECT_FALSE(node("Canvas/PauseScreen").activeSelf());
    EXPECT_FALSE(node("Canvas/GameOverScreen").activeSelf());
    EXPECT_EQ(node("Canvas/GameplayScreen/CoinsLabel").get<Label>()->text(), "1234");
    EXPECT_FALSE(hud().resultShown());
    EXPECT_FALSE(node("Canvas/GameplayScreen/ChatButton").activeSelf());
    hud().setChatButtonVisible(true);
    EXPECT_TRUE(node("Canvas/GameplayScreen/ChatButton").activeSelf());
}

TEST_F(GameSceneStartup, LeavingTheSceneUnregisters)
{
    loadHud();
    // A Single load takes the HUD scene down, and current() must then be null instead of pointing
    // at a destroyed controller.
    ctx.scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single);
    EXPECT_EQ(TableHud::current(), nullptr);
}

struct GameSceneBack : HudFixture {
    void SetUp() override { loadHud(); }
};

TEST_F(GameSceneBack, OnTheTableOpensThePauseScreenAndAgainClosesIt)
{
    pressBack();
    settle();
    EXPECT_EQ(Game::uiScreen(), UIScreens::PauseScreen);
    // gamePaused and the current screen are separate pieces of state, so both are checked on the
    // way in and on the way out.
    EXPECT_TRUE(hud().gamePaused());
    EXPECT_TRUE(node("Canvas/PauseScreen").activeSelf());
    EXPECT_FALSE(node("Canvas/GameplayScreen").activeSelf());

    pressBack();
    settle();
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    EXPECT_FALSE(hud().gamePaused());
    EXPECT_FALSE(node("Canvas/PauseScreen").activeSelf());
}

TEST_F(GameSceneBack, ThePauseScreenTellsTheTableAndSaysSoWhereTheGameGoesOn)
{
    std::vector<bool> told;
    // The handler holds told by reference. It is declared after told, so it is unsubscribed before
    // the vector is destroyed.
    ScopedHandler<bool> listen(TableHudEvents::current().pauseChanged, [&](bool paused) { told.push_back(paused); });
    struct Case {
        int tableType;
        bool note;
    };
    // The note shows at multiplayer and private tables only; the fake multiplayer table behaves
    // like the offline one here.
    for (const Case& c : {Case{Constants::OFFLINE, false}, Case{Constants::FAKE_MULTIPLAYER, false},
                          Case{Constants::MULTIPLAYER, true}, Case{Constants::PRIVATE_TABLE, true}}) {
        SCOPED_TRACE("table type " + std::to_string(c.tableType));
        told.clear();
        setTable(c.tableType, 100, 1000);
        pressBack();
        settle();
        EXPECT_EQ(node("Canvas/PauseScreen/OnlineNote").activeSelf(), c.note);
        // The text is checked in every case, including those where the note itself is hidden.
        EXPECT_EQ(node("Canvas/PauseScreen/OnlineNote").get<Label>()->text(), Game::GetLocTxt(LKeys::PAUSEONLINENOTE));
        pressBack();
        settle();
        // Exactly one event per press: paused, then resumed. A repeated notice would lengthen the
        // list and fail the comparison.
        EXPECT_EQ(told, (std::vector<bool>{true, false}));
    }
}

TEST_F(GameSceneBack, OnTheResultAsksWhetherToQuit)
{
    // At an offline table no countdown runs, so the result is still up when back is pressed.
    setTable(Constants::OFFLINE, 100, 1000);
    showResult(1);
    settle();
    ASSERT_EQ(Game::uiScreen(), UIScreens::GameOverScreen);
    pressBack();
    ASSERT_TRUE(DialogBox::showingDialog());
    EXPECT_EQ(DialogBox::messageBox()->title->text(), "QUIT");
    EXPECT_EQ(DialogBox::messageBox()->body->text(), Game::GetLocTxt(LKeys::QUITCONFIRMATION));
    EXPECT_EQ(DialogBox::messageBox()->yesButtonText->text(), Game::GetLocTxt(LKeys::QUIT));
    EXPECT_EQ(DialogBox::messageBox()->noButtonText->text(), Game::GetLocTxt(LKeys::CANCEL));
}

TEST_F(GameSceneBack, WithADialogOpenTakesTheCancelPathOnly)
{
    // QuitGame by itself only asks. Back then answers as cancel would, and the same press must not
    // go on to open the pause screen.
    hud().QuitGame();
    settle();
    ASSERT_TRUE(DialogBox::showingDialog());
    pressBack();
    settle();
    EXPECT_FALSE(DialogBox::showingDialog());
    EXPECT_FALSE(TableSettings::current().mQuitting);
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    EXPECT_FALSE(hud().gamePaused());
    EXPECT_EQ(introLoads, 0);
}

TEST_F(GameSceneBack, WithAWindowOpenClosesTheWindowOnly)
{
    // The rules window lies over the pause screen, so one press has two things it could close;
    // only the window goes.
    hud().TogglePauseScreen();
    settle();
    hud().ShowGameRulesWindow();
    settle();
    ASSERT_TRUE(hud().IsAnyWindowOpen());
    pressBack();
    settle();
    EXPECT_FALSE(hud().IsAnyWindowOpen());
    EXPECT_EQ(Game::uiScreen(), UIScreens::PauseScreen);
}

TEST_F(GameSceneBack, IsIgnoredWhileTheTableIsQuitting)
{
    // Set by hand to stand for a departure already under way; back may then open neither the pause
    // screen nor a dialog.
    TableSettings::current().mQuitting = true;
    pressBack();
    settle();
    EXPECT_EQ(Game::uiScreen(), UIScreens::GameplayScreen);
    EXPECT_FALSE(hud().gamePaused());
    EXPECT_FALSE(DialogBox::showingDialog());
}

struct GameSceneQuit : HudFixture {
    RecordingAds ads;
    void SetUp() override { loadHud(); }
    // A failed ASSERT returns from this helper only, so the calling test would still go on with
    // its own checks.
    void confirmQuit()
    {
        hud().QuitGame();
        settle();
        ASSERT_TRUE(DialogBox::showingDialog());
        DialogBox::messageBox()->OnButtonYes();
    }
};

TEST_F(GameSceneQuit, ConfirmingWaitsThenLeavesForTheIntroScene)
{
    // Quitting from the pause screen makes the departure wait for that screen to close as well.
    hud().TogglePauseScreen();
    settle();
    confirmQuit();
    run(0.6);
    EXPECT_TRUE(TableSettings::current().mQuitting);
    ASSERT_TRUE(DialogBox::showingLoadingScreen());
    EXPECT_EQ(DialogBox::messageBox()->loadingText->text(), Game::GetLocTxt(LKeys::PLEASEWAIT));
    run(0.5);
    // 0.8 s after the loading screen the pause screen is still closing: nothing has left yet.
    EXPECT_EQ(table.continueToMenu, 0);
    EXPECT_EQ(introLoads, 0);
    // About 2.1 seconds after the confirmation the table has been told and the intro scene loaded,
    // once each.
    run(1.0);
    EXPECT_EQ(table.continueToMenu, 1);
    EXPECT_EQ(introLoads, 1);
    EXPECT_EQ(ctx.scenes().sceneRoot(GAME_SCENE_HUD), nullptr);
}

TEST_F(GameSceneQuit, ShowsADueInterstitialFirst)
{
    // With the ads service in place the loading screen first announces the ad. It is shown between
    // 0.6 and 1.4 seconds after the confirmation, and only then does the text turn to the waiting
    // message and the departure follow.
    HudServices::current().ads = &ads;
    confirmQuit();
    run(0.6);
    ASSERT_TRUE(DialogBox::showingLoadingScreen());
    EXPECT_EQ(DialogBox::messageBox()->loadingText->text(), Game::GetLocTxt(LKeys::LOADINGAD));
    EXPECT_EQ(ads.shown, 0);
    run(0.8);
    EXPECT_EQ(ads.shown, 1);
    EXPECT_EQ(DialogBox::messageBox()->loadingText->text(), Game::GetLocTxt(LKeys::PLEASEWAIT));
    run(1.5);
    EXPECT_EQ(introLoads, 1);
    EXPECT_EQ(table.continueToMenu, 1);
    // The recorder is a member of this fixture, so the shared pointer is cleared before the
    // fixture is destroyed.
    HudServices::current().ads = nullptr;
}

TEST_F(GameSceneQuit, CancellingStaysAtTheTable)
{
    hud().QuitGame();
    settle();
    DialogBox::messageBox()->OnButtonNo();
    // Longer than the roughly 2 seconds a confirmed quit takes, so a departure that was merely
    // delayed would show up.
    run(3);
    EXPECT_FALSE(TableSettings::current().mQuitting);
    EXPECT_EQ(introLoads, 0);
    EXPECT_EQ(table.continueToMenu, 0);
}

struct HudSound : HudFixture {
    void SetUp() override { loadHud(); }
};

TEST_F(HudSound, SwitchesFlipTheStoredSettingAndTheirTickMarks)
{
    hud().TogglePauseScreen();
    settle();
    Node& musicTick = node("Canvas/PauseScreen/MusicToggle/Check/TickMark");
    Node& sfxTick = node("Canvas/PauseScreen/SfxToggle/Check/TickMark");
    // The clicks below flip the stored value, so the test depends on music being on at the start.
    ASSERT_TRUE(PlayerPreference::isMusicEnabled());
    EXPECT_TRUE(musicTick.activeSelf());
    EXPECT_TRUE(sfxTick.activeSelf());

    // Each click must change its own setting and tick mark at once, with no frame run in between,
    // and leave the other switch alone.
    node("Canvas/PauseScreen/MusicToggle").get<UIButton>()->TriggerClick();
    EXPECT_FALSE(PlayerPreference::isMusicEnabled());
    EXPECT_FALSE(musicTick.activeSelf());
    EXPECT_TRUE(sfxTick.activeSelf());

    node("Canvas/PauseScreen/SfxToggle").get<UIButton>()->TriggerClick();
    EXPECT_FALSE(PlayerPreference::isSFXEnabled());
    EXPECT_FALSE(sfxTick.activeSelf());

    // A second click brings the music back, so the switch works in both directions.
    node("Canvas/PauseScreen/MusicToggle").get<UIButton>()->TriggerClick();
    EXPECT_TRUE(PlayerPreference::isMusicEnabled());
    EXPECT_TRUE(musicTick.activeSelf());
}

TEST_F(HudSound, PauseShowsTheStoredSwitches)
{
    // Changed in the store before the pause screen opens; the tick marks must follow the stored
    // values and not the state the scene was built with.
    PlayerPreference::setIsSFXEnabled(false);
    hud().TogglePauseScreen();
    settle();
    EXPECT_TRUE(node("Canvas/PauseScreen/MusicToggle/Check/TickMark").activeSelf());
    EXPECT_FALSE(node("Canvas/PauseScreen/SfxToggle/Check/TickMark").activeSelf());
}

} // namespace
