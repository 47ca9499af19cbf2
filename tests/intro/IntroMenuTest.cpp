/*
 * Checks the intro scene for a player who is already known: the menu's profile and coins, the
 * choice of stake and mode, the rate request, the back key, settings and rules, and the boot scene
 * that loads the intro. Most cases write preferences first, load the scene, advance the manual
 * clock past its animations and then read labels and toggles. Loading the intro again in the same
 * context stands for coming back from a table, while a new context stands for a new run; several
 * cases rest on that difference.
 */
#include "IntroFixture.h"

#include "account/PlayerProfile.h"
#include "cards/Constants.h"
#include "config/LocalizationTable.h"
#include "config/TableSettings.h"
#include "engine/Log.h"
#include "framework/ExtensionUtils.h"
#include "framework/KeyframePlayer.h"
#include "ui/intro/GameModeScreen.h"
#include "ui/intro/IntroWidgets.h"
#include "ui/intro/LocalNotificationHandler.h"
#include "ui/intro/UIBootScene.h"

#include <string>

using namespace mindi;
using namespace mindi::test;

namespace {

const std::string MENU = "Canvas/MainMenuScreen/";
const std::string TABLE = "Canvas/TableTypeScreen/";
const std::string SETTINGS = "Canvas/SettingsScreen/";

struct IntroMainMenuTest : IntroFixture {};

} // namespace

TEST_F(IntroMainMenuTest, ReturningPlayerReachesTheMenuWithTheLocalProfile)
{
    // The profile is written before the scene loads, so the menu has to pick it up by itself
    // rather than through a change event.
    knownPlayer("Alexandria", 1234);
    PlayerPreference::setPlayerXP(100); // level 1, two thirds of the way to level 2
    PlayerPreference::setAvatarIndex(7);
    loadIntro();
    EXPECT_EQ(screenShown(), "SplashScreen");
    // A first run would show its language chooser at about this time, so its absence now means
    // something.
    run(2.0);
    EXPECT_FALSE(active("Canvas/GuestLoginWindow"));
    EXPECT_FALSE(active("Canvas/LanguageChooser"));
    run(1.0);
    EXPECT_EQ(screenShown(), "MainMenuScreen");
    // The menu shows the first eight letters of a name: "Alexandria" becomes "Alexandr".
    EXPECT_EQ(text(MENU + "ProfilePanel/Name"), "Alexandr");
    EXPECT_EQ(text(MENU + "CoinsPanel/Coins"), "1234");
    EXPECT_EQ(text(MENU + "ProfilePanel/LevelBadge/Level"), "1");
    EXPECT_EQ(at(MENU + "ProfilePanel/Avatar").get<Sprite>()->image(), "svg/avatars/avatar_07.svg");
    run(1.6);
    // Two thirds fits a level 1 that runs from 50 to 125 experience points: (100 - 50) / (125 -
    // 50). The wait before lets the bar finish filling.
    EXPECT_NEAR(at(MENU + "ProfilePanel/LevelSlider").get<LevelSlider>()->value(), 2.0f / 3.0f, 1e-4);

    for (const char* shown : {"PlayButton", "SettingsButton", "RulesButton", "HowToPlayButton"})
        EXPECT_TRUE(active(MENU + shown)) << shown;
    // An offline title has no backend services and no tables with other people.
    for (const char* hidden : {"ShareButton", "AchievementsButton", "ProfileButton", "LeaderboardButton", "StoreButton",
                               "FriendsButton", "InviteFriendsButton", "MultiplayerButton", "PrivateTableButton"})
        EXPECT_FALSE(active(MENU + hidden)) << hidden;
}

TEST_F(IntroMainMenuTest, BackFromATableGoesStraightToTheMenu)
{
    knownPlayer("Marta", 800);
    launch();
    ASSERT_EQ(screenShown(), "MainMenuScreen");
    // The table scene replaced the intro scene; its way back loads the intro scene again.
    PlayerPreference::setCoins(700);
    // A second load in the same context is still the same run, which is how the scene can tell a
    // return from a fresh start.
    loadIntro();
    EXPECT_FALSE(active("Canvas/SplashScreen")) << "no splash for a player back from a table";
    // Without the splash the menu is there much sooner than the 3 s a first load gets above.
    run(0.8);
    EXPECT_EQ(screenShown(), "MainMenuScreen");
    EXPECT_EQ(text(MENU + "CoinsPanel/Coins"), "700");
    EXPECT_EQ(text(MENU + "ProfilePanel/Name"), "Marta");
    EXPECT_EQ(PlayerPreference::launchCount(), 1) << "one launch however often the scene loads";
}

TEST_F(IntroMainMenuTest, CoinsCountToTheNewBalanceWithTheFlourish)
{
    knownPlayer("Marta", 1000);
    launch();
    // The pointer stays good for the whole test because the scene is not loaded again.
    auto* coin = at(MENU + "CoinsPanel/Coin").get<KeyframePlayer>();
    PlayerPreference::setCoins(1500);
    // One frame is about 0.03 s, well inside the 0.1 s delay: the coin already moves while the
    // number still shows the old balance.
    step();
    EXPECT_EQ(text(MENU + "CoinsPanel/Coins"), "1000") << "the count starts 0.1 s later";
    EXPECT_TRUE(coin->isPlaying());
    EXPECT_EQ(coin->currentSequence(), IntroScreenUIController::COIN_ADD_SEQUENCE);
    // Lands inside the count, so the label must show a value strictly between the two balances and
    // not jump to the end.
    run(0.5);
    const int midway = std::stoi(text(MENU + "CoinsPanel/Coins"));
    EXPECT_GT(midway, 1000);
    EXPECT_LT(midway, 1500);
    run(0.7);
    EXPECT_EQ(text(MENU + "CoinsPanel/Coins"), "1500");

    // Lets the first flourish run out before the balance goes the other way.
    run(1.0);
    PlayerPreference::setCoins(900);
    run(1.2);
    EXPECT_EQ(text(MENU + "CoinsPanel/Coins"), "900");
    // Still names the last sequence started, so it can be checked after the count is over.
    EXPECT_EQ(coin->currentSequence(), IntroScreenUIController::COIN_DEDUCT_SEQUENCE);
}

TEST_F(IntroMainMenuTest, NameAndExperienceChangesShowOnTheMenu)
{
    knownPlayer("Marta");
    PlayerPreference::setPlayerXP(100);
    launch();
    // The bar must have finished its first fill, or the later change would start from a moving
    // value.
    run(1.6);
    // No frame runs between this call and the check, so the label has to change within the call
    // itself.
    PlayerProfile::setPlayerName("Bernadette");
    EXPECT_EQ(text(MENU + "ProfilePanel/Name"), "Bernadet");
    PlayerProfile::setPlayerXP(125); // exactly level 2: the bar drops to empty, quickly
    // The level number has changed by 0.55 s and the bar has reached zero by 0.65 s.
    run(0.55);
    EXPECT_EQ(text(MENU + "ProfilePanel/LevelBadge/Level"), "2");
    run(0.1);
    EXPECT_NEAR(at(MENU + "ProfilePanel/LevelSlider").get<LevelSlider>()->value(), 0.0f, 1e-4);
}

// --- table start ----------------------------------------------------------

namespace {

// Shares the way to the table screen: a known player with the given coins, the menu, then Play.
struct IntroTableStartTest : IntroFixture {
    void toTableType(int coins)
    {
        knownPlayer("Marta", coins);
        launch();
        tap(MENU + "PlayButton", 1.0);
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on.
        ASSERT_EQ(screenShown(), "TableTypeScreen");
    }
    bool isOn(const std::string& toggle) { return at(TABLE + "Card/" + toggle).get<IntroToggle>()->isOn(); }
};

} // namespace

// Stakes and modes each behave like radio buttons: choosing one releases the other, and tapping
// the chosen one does not release it.
TEST_F(IntroTableStartTest, OneStakeAndOneModeAreAlwaysChosen)
{
    toTableType(1000);
    // Holding one reference works because leaving the screen and returning resets this same
    // object.
    TableSettings& table = TableSettings::current();
    EXPECT_EQ(table.mTableType, Constants::OFFLINE);
    EXPECT_EQ(table.mBets, 100);
    // Cut mode is stored as 101 and hide mode as 201, as the taps below show.
    EXPECT_EQ(table.mGameMode, 101);
    EXPECT_EQ(table.mJoinRoomCode, "");
    EXPECT_TRUE(isOn("Bet100"));
    EXPECT_TRUE(isOn("CutMode"));
    EXPECT_EQ(text(TABLE + "CoinsPanel/Coins"), "1000");
    EXPECT_EQ(text(TABLE + "Card/CutMode/On/Label"), "Cut mode");

    tap(TABLE + "Card/Bet500");
    EXPECT_EQ(table.mBets, 500);
    EXPECT_FALSE(isOn("Bet100"));
    EXPECT_TRUE(isOn("Bet500"));
    tap(TABLE + "Card/Bet500"); // the chosen stake stays chosen
    EXPECT_TRUE(isOn("Bet500"));
    EXPECT_EQ(table.mBets, 500);
    tap(TABLE + "Card/Bet200");
    EXPECT_EQ(table.mBets, 200);
    EXPECT_FALSE(isOn("Bet500"));

    tap(TABLE + "Card/HideMode");
    EXPECT_EQ(table.mGameMode, 201);
    EXPECT_FALSE(isOn("CutMode"));
    tap(TABLE + "Card/HideMode");
    EXPECT_TRUE(isOn("HideMode"));
    EXPECT_EQ(table.mGameMode, 201);
    tap(TABLE + "Card/CutMode");
    EXPECT_EQ(table.mGameMode, 101);

    // Leaving and coming back resets the choice.
    pressBack();
    run(1.0);
    ASSERT_EQ(screenShown(), "MainMenuScreen");
    tap(MENU + "PlayButton", 1.0);
    // The last choice was 200, so 100 here proves that the screen went back to its default.
    EXPECT_EQ(table.mBets, 100);
    EXPECT_TRUE(isOn("Bet100"));
    EXPECT_FALSE(isOn("Bet200"));
}

// A balance equal to the stake is not enough: 100 coins do not start a table at 100, but 101 do.
TEST_F(IntroTableStartTest, TheBalanceMustExceedTheStake)
{
    struct Case {
        int coins;
        const char* stake;
        bool starts;
    };
    const Case cases[] = {
        {100, "Bet100", false}, {101, "Bet100", true},  {200, "Bet200", false},
        {201, "Bet200", true},  {500, "Bet500", false}, {1000, "Bet500", true},
    };
    const std::string title = ExtensionUtils::toUpper(Game::GetLocTxt(LKeys::NOTENOUGHCOINS));
    for (const Case& c : cases) {
        // All cases share one fixture, so the counters go back to zero before each.
        tableLoads = hudLoads = 0;
        // Loads the intro again for each case, which also replaces the table scenes that a
        // successful case has left loaded.
        toTableType(c.coins);
        // Bet100 is already chosen when the screen opens; tapping it again leaves it chosen, so
        // every row can take the same steps.
        tap(TABLE + "Card/" + c.stake);
        tap(TABLE + "Card/PlayButton", 0.3);
        if (c.starts) {
            EXPECT_FALSE(dialogShown()) << c.coins << " " << c.stake;
            // The load follows a little after the tap, so the counts are read only after this
            // extra wait.
            run(0.2);
            EXPECT_EQ(tableLoads, 1) << c.coins << " " << c.stake;
            EXPECT_EQ(hudLoads, 1) << c.coins << " " << c.stake;
            // Exactly these two scenes are left: the table replaces the intro and the HUD is added
            // to it.
            EXPECT_EQ(ctx.scenes().loadedScenes(), (std::vector<std::string>{"GameScene4P", "GameSceneHUD"}));
        } else {
            ASSERT_TRUE(dialogShown()) << c.coins << " " << c.stake;
            EXPECT_EQ(dialogTitle(), title);
            EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::NOENOUGHCOINSMSG));
            answerDialog();
            // Leaves time for a load that might come late, so the zero below is not just read too
            // early.
            run(0.5);
            EXPECT_EQ(tableLoads, 0) << c.coins << " " << c.stake;
        }
    }
}

TEST_F(IntroTableStartTest, OnlyTheFirstStartOfAVisitLoadsTheTable)
{
    toTableType(1000);
    auto* modes = at("Canvas/TableTypeScreen").get<GameModeScreen>();
    // Called directly, because tap() runs frames after each press and the second call has to come
    // before the first one's load.
    modes->onPlay();
    modes->onPlay();
    // Two frames give every load that was asked for time to happen before the counts are read.
    step();
    step();
    EXPECT_EQ(tableLoads, 1);
    EXPECT_EQ(hudLoads, 1);
}

// --- rate request ---------------------------------------------------------

namespace {

struct RateRequestTest : IntroFixture {
    // The launch count goes up by one when the run's game manager starts.
    void launchNumber(int launch)
    {
        // One less than the wanted number, because the game manager adds the current run: for
        // launch 5 it stores 4.
        PlayerPreference::setLaunchCount(launch - 1);
        knownPlayer();
    }
    // The main menu is in 2.75 s after the scene starts; the request comes 3 s later.
    void toRequestTime()
    {
        loadIntro();
        // The extra 0.1 s goes just past the moment the request is due.
        run(2.75 + IntroScreenUIController::RATE_REQUEST_DELAY + 0.1);
    }
    // Compares the body too, because dialogShown() is true for any dialog.
    bool rateDialogShown() { return dialogShown() && dialogBody() == Game::GetLocTxt(LKeys::RATEUSREQUEST); }
};

} // namespace

// Tests the rule without a scene. Zero is a multiple of five as well and must still not ask.
TEST_F(RateRequestTest, OnlyEveryFifthLaunch)
{
    struct Case {
        int launch;
        bool asks;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {4, false}, {5, true},
                          {6, false}, {9, false}, {10, true}, {15, true}, {21, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IntroScreenUIController::isRateLaunch(c.launch), c.asks) << c.launch;
}

TEST_F(RateRequestTest, FifthLaunchAsksThreeSecondsAfterTheMenuOncePerRun)
{
    launchNumber(5);
    loadIntro();
    // Stops 0.1 s before the request is due; the 0.2 s after it ends 0.1 s past that moment.
    run(2.75 + IntroScreenUIController::RATE_REQUEST_DELAY - 0.1);
    EXPECT_FALSE(dialogShown());
    run(0.2);
    ASSERT_TRUE(rateDialogShown());
    EXPECT_EQ(dialogTitle(), "MINDI");
    EXPECT_EQ(text(std::string(DIALOG) + "/Box/YesButton"), Game::GetLocTxt(LKeys::RATENOW));
    EXPECT_EQ(text(std::string(DIALOG) + "/Box/NoButton"), Game::GetLocTxt(LKeys::LATER));
    answerDialog("NoButton");
    ASSERT_EQ(analytics.count("RateUs"), 1);
    // The event is sent for a refusal too, with false as its value, and the player does not count
    // as having rated.
    EXPECT_FALSE(std::get<bool>(analytics.events.back().value));
    EXPECT_FALSE(PlayerPreference::didRate());

    // Back from a table in the same run: not again.
    loadIntro();
    // The menu comes sooner after a return, so 5 s covers both it and the 3 s delay if the request
    // were to come again.
    run(5);
    EXPECT_FALSE(dialogShown());
}

TEST_F(RateRequestTest, NotOnTheFourthOrSixthLaunch)
{
    for (int launch : {4, 6}) {
        // Each launch number gets a context of its own, since both what a run remembers and its
        // launch count belong to a run.
        AppContext other(introOptions());
        ContextScope otherScope(other);
        // Has to come after the scope above, so that the preferences written are those of the new
        // context.
        PlayerPreference::setLaunchCount(launch - 1);
        knownPlayer();
        other.scenes().registerScene(Game::INTROSCENENAME, [](Node& root) {
            root.addChild("GameManager").add<GameManager>();
            buildIntroScene(root);
        });
        static_cast<DesktopPlatform&>(other.platform())
            .overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        other.scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single);
        // 256 frames make 8 s, well past the 5.75 s at which a request would appear.
        for (int i = 0; i < 8 * 32; ++i) {
            other.manualClock()->advance(1.0 / 32);
            other.frame();
        }
        // Makes sure the game manager has counted this launch; otherwise a missing dialog would
        // prove nothing about launch 4 or 6.
        EXPECT_EQ(PlayerPreference::launchCount(), launch);
        EXPECT_FALSE(DialogBox::showingDialog()) << "launch " << launch;
    }
}

TEST_F(RateRequestTest, RateNowOpensTheStorePageAndIsRemembered)
{
    launchNumber(10);
    toRequestTime();
    ASSERT_TRUE(rateDialogShown());
    answerDialog("YesButton");
    EXPECT_TRUE(PlayerPreference::didRate());
    const auto& opened = static_cast<DesktopPlatform&>(ctx.platform()).openedURLs();
    // Checked before the element is read, and also shows that the page was opened once only.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://play.google.com/store/apps/details?id=example.mindi.cards");
    ASSERT_EQ(analytics.count("RateUs"), 1);
    EXPECT_TRUE(std::get<bool>(analytics.events.back().value));
}

TEST_F(RateRequestTest, NoRequestWithoutNetworkOrOnceRated)
{
    launchNumber(5);
    // Set before the scene loads, so the network is already gone when the request falls due.
    setNetwork(false);
    toRequestTime();
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(Game::state().didShowRateUsDialog) << "a request not shown can still come in this run";

    // With the network back and the request not yet shown in this run, having rated is the one
    // reason left for it to stay away. The direct call spares the wait.
    setNetwork(true);
    PlayerPreference::setDidRate(true);
    controller().ShowRateUsRequest();
    EXPECT_FALSE(dialogShown());
}

// --- back key and exit ----------------------------------------------------

namespace {
struct IntroBackKeyTest : IntroFixture {};
} // namespace

// Goes through three ways out of the same question: back again, Cancel and Yes. Only the last may
// request a quit.
TEST_F(IntroBackKeyTest, OnTheMenuBackAsksBeforeQuitting)
{
    knownPlayer();
    launch();
    pressBack();
    // Together with the frame inside pressBack() this is about 0.13 s, still short of the delay.
    run(0.1);
    EXPECT_FALSE(dialogShown()) << "the question comes 0.2 s later";
    run(0.2);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogTitle(), ExtensionUtils::toUpper(Game::GetLocTxt(LKeys::QUIT)));
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::QUITCONFIRMATION));
    EXPECT_EQ(text(std::string(DIALOG) + "/Box/NoButton"), Game::GetLocTxt(LKeys::CANCEL));

    // Back closes the question through its cancel path; Cancel answers it.
    pressBack();
    run(0.6);
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(ctx.platform().quitRequested());
    pressBack();
    run(0.5);
    answerDialog("NoButton");
    EXPECT_FALSE(ctx.platform().quitRequested());

    pressBack();
    run(0.5);
    // Tapped directly because answerDialog() waits 0.9 s after its tap, too long to show that the
    // quit comes early.
    tap(std::string(DIALOG) + "/Box/YesButton", 0.25);
    EXPECT_TRUE(ctx.platform().quitRequested()) << "quitting does not wait for the fade";
}

TEST_F(IntroBackKeyTest, BackLeadsToTheMenuAndClosesWindowsFirst)
{
    knownPlayer();
    launch();
    tap(MENU + "PlayButton", 1.0);
    ASSERT_EQ(screenShown(), "TableTypeScreen");
    pressBack();
    run(1.0);
    EXPECT_EQ(screenShown(), "MainMenuScreen");

    tap(MENU + "SettingsButton", 1.0);
    ASSERT_EQ(screenShown(), "SettingsScreen");
    tap(SETTINGS + "Card/RulesButton", 1.0);
    ASSERT_TRUE(active("Canvas/GameRulesWindow"));
    // The rules were opened from settings, so back must uncover settings and not go on to the
    // menu.
    pressBack();
    run(1.0);
    EXPECT_FALSE(active("Canvas/GameRulesWindow"));
    EXPECT_EQ(screenShown(), "SettingsScreen");
    // The button on the screen has to lead to the same place as the back key.
    tap(SETTINGS + "BackButton", 1.0);
    EXPECT_EQ(screenShown(), "MainMenuScreen");

    tap(MENU + "HowToPlayButton", 1.0);
    ASSERT_TRUE(active("Canvas/HowToPlayWindow"));
    pressBack();
    run(1.0);
    EXPECT_FALSE(active("Canvas/HowToPlayWindow"));
    // Half a second or less is enough for the quit question elsewhere, so after this full second
    // it would be visible.
    EXPECT_FALSE(dialogShown()) << "the first back only closes the window";
}

// The key is pressed half a second into the splash and checked at about one second, before the
// splash would move on by itself.
TEST_F(IntroBackKeyTest, TheSplashIgnoresBack)
{
    loadIntro();
    run(0.5);
    pressBack();
    run(0.5);
    EXPECT_EQ(screenShown(), "SplashScreen");
    EXPECT_FALSE(dialogShown());
}

// --- settings, rules ------------------------------------------------------

namespace {
struct IntroSettingsTest : IntroFixture {};
} // namespace

// Labels must follow the language at once on the open screen, and on the menu too, which was
// hidden when the language changed.
TEST_F(IntroSettingsTest, ALanguageButtonRelabelsEverything)
{
    knownPlayer();
    launch();
    tap(MENU + "SettingsButton", 1.0);
    EXPECT_EQ(text(SETTINGS + "Card/Version"), "V 0.1.0");
    EXPECT_TRUE(active(SETTINGS + "Card/Lang_en/Selected"));
    tap(SETTINGS + "Card/Lang_de");
    EXPECT_EQ(LocalizationTable::Init().CurrentLanguage(), LanguageCode::de);
    EXPECT_EQ(PlayerPreference::defaultSelectedLangCode(), LanguageCode::de);
    EXPECT_EQ(text(SETTINGS + "Card/Title"), "Einstellungen");
    EXPECT_EQ(text(SETTINGS + "Card/MusicToggle/Label"), "Musik");
    EXPECT_EQ(text(SETTINGS + "Card/SfxToggle/Label"), "Soundeffekte");
    EXPECT_EQ(text(SETTINGS + "Card/LanguageHeading"), "Sprache w\xc3\xa4hlen");
    auto& c = controller();
    EXPECT_TRUE(active(SETTINGS + "Card/Lang_de/Selected"));
    EXPECT_FALSE(active(SETTINGS + "Card/Lang_en/Selected"));
    // The label's colour moves along with the Selected mark; both the new and the old button are
    // checked so that only one looks chosen.
    EXPECT_EQ(at(SETTINGS + "Card/Lang_de/Label").get<Label>()->color(), c.langSelectedColor);
    EXPECT_EQ(at(SETTINGS + "Card/Lang_en/Label").get<Label>()->color(), c.langDeselectedColor);
    pressBack();
    run(1.0);
    EXPECT_EQ(text(MENU + "PlayButton"), "Spielen");
    EXPECT_EQ(text(MENU + "SettingsButton/Caption"), "Einstellungen");
}

// Each switch has to agree in several places: the stored preference, the tick mark and, for music,
// the mute of the audio device.
TEST_F(IntroSettingsTest, MusicAndEffectsSwitchesShowTheirState)
{
    knownPlayer();
    launch();
    tap(MENU + "SettingsButton", 1.0);
    EXPECT_TRUE(active(SETTINGS + "Card/MusicToggle/Check/TickMark"));
    tap(SETTINGS + "Card/MusicToggle");
    EXPECT_FALSE(PlayerPreference::isMusicEnabled());
    EXPECT_FALSE(active(SETTINGS + "Card/MusicToggle/Check/TickMark"));
    EXPECT_TRUE(ctx.audio().music().mute());
    tap(SETTINGS + "Card/SfxToggle");
    EXPECT_FALSE(PlayerPreference::isSFXEnabled());
    EXPECT_FALSE(active(SETTINGS + "Card/SfxToggle/Check/TickMark"));
    // Switching back on shows that the toggle works both ways and that the effects switch did not
    // disturb it.
    tap(SETTINGS + "Card/MusicToggle");
    EXPECT_TRUE(PlayerPreference::isMusicEnabled());
    EXPECT_TRUE(active(SETTINGS + "Card/MusicToggle/Check/TickMark"));
}

TEST_F(IntroSettingsTest, TheRulesBookTurnsItsPages)
{
    knownPlayer();
    launch();
    tap(MENU + "RulesButton", 1.0);
    const std::string book = "Canvas/GameRulesWindow/Card/";
    EXPECT_EQ(text(book + "Title"), Game::GetLocTxt(LKeys::GAMERULES));
    EXPECT_EQ(text(book + "Heading"), "The game");
    EXPECT_EQ(text(book + "PageLabel"), "1 / 10");
    // Two turns from page 1 lead to page 3, which has a caption.
    tap(book + "NextButton");
    tap(book + "NextButton");
    EXPECT_EQ(text(book + "PageLabel"), "3 / 10");
    EXPECT_TRUE(active(book + "Caption"));
    EXPECT_EQ(text(book + "Caption"), "The four mindis: the ten of every suit.");
    tap(book + "CloseButton", 1.0);
    EXPECT_FALSE(active("Canvas/GameRulesWindow"));
    // The book was closed on page 3, so this checks that opening it resets the page.
    tap(MENU + "RulesButton", 1.0);
    EXPECT_EQ(text(book + "PageLabel"), "1 / 10") << "the book opens at its first page";
}

// --- notification hook and boot scene -------------------------------------

TEST_F(IntroMainMenuTest, TheNotificationHookRecordsOneEventPerRun)
{
    knownPlayer();
    launch();
    EXPECT_EQ(analytics.count("LocalNotificationFired"), 1);
    EXPECT_TRUE(Game::state().didCheckForNotification);
    // The event is due once per run and not once per scene, so another load must leave the count
    // at one.
    loadIntro();
    run(3);
    EXPECT_EQ(analytics.count("LocalNotificationFired"), 1);
    auto* hook = at("LocalNotificationHandler").get<LocalNotificationHandler>();
    // Comparing timer counts shows directly that nothing was scheduled, without waiting to see
    // whether an event still comes.
    const std::size_t timers = ctx.scheduler().timerCount();
    hook->CheckForNotificationTap();
    EXPECT_EQ(ctx.scheduler().timerCount(), timers) << "a second check schedules nothing";
}

TEST(IntroBootSceneTest, SilencesTheLogAndLoadsTheIntroSceneAfterASecond)
{
    AppContext ctx(AppOptions::manual());
    ContextScope scope(ctx);
    // The log switch outlives the context, so its state is kept here and put back at the end for
    // the tests that follow.
    const bool logWas = Log::enabled();
    // Switched on first, so that finding it off after the load is the boot scene's doing.
    Log::setEnabled(true);
    int introLoads = 0;
    ctx.scenes().registerScene(BOOT_SCENE, [](Node& root) { buildBootScene(root); });
    ctx.scenes().registerScene(Game::INTROSCENENAME, [&](Node&) { ++introLoads; });
    ctx.scenes().loadSceneNow(BOOT_SCENE, LoadSceneMode::Single);
    EXPECT_FALSE(Log::enabled());
    // 31 frames are 0.96875 s, one frame short of the second.
    for (int i = 0; i < 31; ++i) {
        ctx.manualClock()->advance(1.0 / 32);
        ctx.frame();
    }
    EXPECT_EQ(introLoads, 0);
    // The 32nd frame completes the second, and one more leaves room for the requested load to be
    // carried out.
    ctx.manualClock()->advance(1.0 / 32);
    ctx.frame();
    ctx.manualClock()->advance(1.0 / 32);
    ctx.frame();
    EXPECT_EQ(introLoads, 1);
    EXPECT_EQ(ctx.scenes().loadedScenes(), std::vector<std::string>{Game::INTROSCENENAME});

    Log::setEnabled(true);
    // Building under a plain node reaches the second argument without another scene load; with
    // true the log must stay as it was.
    Node& kept = ctx.world().addChild("Kept");
    buildBootScene(kept, true);
    EXPECT_TRUE(Log::enabled()) << "diagnostics asked for stay on";
    // The checks above are all EXPECTs, which do not return early, so a failed one still gets here
    // and restores the switch.
    Log::setEnabled(logWas);
}
