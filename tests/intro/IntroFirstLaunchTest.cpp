/*
 * Walks a simulated device through the first start of the game: splash, language choice, guest
 * window and main menu, then through later starts. The IntroFirstLaunchTest cases use one
 * AppContext, tap nodes by path and compare screens, stored preferences and analytics events after
 * fixed stretches of manual clock time. The IntroNextRunTest cases build ProgramRun objects one
 * after another over the same folder, so what one saves at its end is what the next loads. Waiting
 * times matter throughout, because windows and dialogs need some frames before they can be checked
 * or tapped.
 */
#include "IntroFixture.h"

#include <unistd.h>

#include "config/LocalizationTable.h"
#include "framework/ExtensionUtils.h"
#include "framework/UIInputField.h"
#include "ui/intro/GuestName.h"
#include "ui/intro/IntroWidgets.h"
#include "ui/intro/UIGuestAvatar.h"

#include <filesystem>

using namespace mindi;
using namespace mindi::test;

namespace {

// Paths are relative to the intro scene, whose "IntroScene/" prefix the lookup helpers add. LANG
// is completed by a language code, GUEST and MENU by a child's path.
const std::string CHOOSER = "Canvas/LanguageChooser";
const std::string LANG = "Canvas/LanguageChooser/Card/Lang_";
const std::string GUEST = "Canvas/GuestLoginWindow/Card/";
const std::string MENU = "Canvas/MainMenuScreen/";

struct IntroFirstLaunchTest : IntroFixture {
    void toLanguageChoice()
    {
        loadIntro();
        // The chooser comes in about 2 s after the load; the rest of the 2.6 s lets it settle
        // before a button is tapped.
        run(2.6);
    }
    void toGuestWindow(const char* language = "en")
    {
        toLanguageChoice();
        tap(LANG + language, 1.8);
    }
    // Looked up on each call, so no reference outlives a reload of the scene.
    UIInputField& field() { return *at(GUEST + "NameField").get<UIInputField>(); }
    void submitName(const std::string& name)
    {
        // The refused-names loop submits one name after another through this same field, so
        // leftovers of the last one have to go first.
        field().setText("");
        tap(GUEST + "NameField", 0.1);
        // An empty name sends no text event at all and submits the field as it was cleared.
        if (!name.empty())
            type(name);
        tap(GUEST + "SubmitButton", 1.0);
    }
};

} // namespace

TEST_F(IntroFirstLaunchTest, SplashLeadsToTheLanguageChoiceAndThenToTheGuestWindow)
{
    loadIntro();
    EXPECT_EQ(screenShown(), "SplashScreen");
    EXPECT_EQ(text("Canvas/SplashScreen/Status/StatusLabel"), Game::GetLocTxt(LKeys::PLEASEWAIT));
    // The two waits bracket the moment of change: no chooser at 1.9 s, the chooser at 2.1 s.
    run(1.9);
    EXPECT_FALSE(active(CHOOSER));
    run(0.2);
    EXPECT_TRUE(active(CHOOSER));
    EXPECT_FALSE(active("Canvas/SplashScreen/Status"));
    EXPECT_FALSE(active("Canvas/GuestLoginWindow")) << "a first run chooses its language first";
    run(0.5);

    // Effects already in the journal would spoil an absolute count, so only the difference made by
    // this one tap is checked.
    const auto before = effects();
    const auto tapsBefore = std::count(before.begin(), before.end(), "ButtonTap");
    tap(LANG + "fr", 0.3);
    EXPECT_TRUE(PlayerPreference::defaultLangSelected());
    EXPECT_EQ(PlayerPreference::defaultSelectedLangCode(), LanguageCode::fr);
    EXPECT_EQ(LocalizationTable::Init().CurrentLanguage(), LanguageCode::fr);
    const auto fx = effects();
    EXPECT_EQ(std::count(fx.begin(), fx.end(), "ButtonTap"), tapsBefore + 1);
    // Stops the test when no event came, since back() on an empty vector is undefined.
    ASSERT_EQ(analytics.count("ChangeLanguage"), 1);
    EXPECT_EQ(analytics.events.back().key, "ChangeLanguage");
    EXPECT_EQ(std::get<std::string>(analytics.events.back().value), "fr");

    EXPECT_FALSE(active(CHOOSER));
    EXPECT_TRUE(active("Canvas/GuestLoginWindow"));
    EXPECT_EQ(text(GUEST + "Title"), "Jouer en invit\xc3\xa9");
    EXPECT_EQ(screenShown(), "SplashScreen") << "the guest window opens over the splash";
    // The avatar row slides from 0.3 to its start once the window is in.
    auto* row = at(GUEST + "AvatarRow").get<ScrollRow>();
    // About 0.3 s after the tap the row has hardly left 0.3; after another 1.6 s it must rest
    // exactly at 0.
    EXPECT_GT(row->horizontalNormalizedPosition(), 0.25f);
    run(1.6);
    EXPECT_FLOAT_EQ(row->horizontalNormalizedPosition(), 0.0f);
}

// Each refusal has to leave the window open and usable, so the whole list runs in one scene and
// ends with a name that is accepted.
TEST_F(IntroFirstLaunchTest, RefusedNamesShowTheNameErrorAndStoreNothing)
{
    toGuestWindow();
    const std::string alert = ExtensionUtils::toUpper(Game::GetLocTxt(LKeys::ALERT));
    // The first five leave fewer than three usable letters: " a!b " keeps only "ab", and the
    // accented letters are all dropped. The last two are long enough and are refused for a word in
    // them, also when it is not the first.
    for (const char* typed : {"", "   ", "Al", " a!b ", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "Bloody", "Mr Hell"}) {
        submitName(typed);
        ASSERT_TRUE(dialogShown()) << "'" << typed << "'";
        EXPECT_EQ(dialogTitle(), alert);
        EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::PLAYERNAMEERROR));
        answerDialog();
        EXPECT_FALSE(dialogShown());
        // "Player" is the name in place before anyone has given one, so finding it here shows that
        // the refused text was not stored.
        EXPECT_EQ(PlayerPreference::playerName(), "Player") << "'" << typed << "'";
        EXPECT_FALSE(PlayerPreference::isLoggedIn());
        EXPECT_TRUE(active("Canvas/GuestLoginWindow"));
    }

    // Dropping a character is no reason to refuse: without the "!" four letters remain, and those
    // are stored.
    submitName("Al!ex");
    EXPECT_FALSE(dialogShown());
    run(1.5);
    EXPECT_EQ(PlayerPreference::playerName(), "Alex");
    EXPECT_TRUE(PlayerPreference::isLoggedIn());
    EXPECT_FALSE(active("Canvas/GuestLoginWindow"));
    EXPECT_EQ(screenShown(), "MainMenuScreen");
    EXPECT_EQ(text(MENU + "ProfilePanel/Name"), "Alex");
}

TEST_F(IntroFirstLaunchTest, EnterInTheFieldSubmitsLikeTheButton)
{
    toGuestWindow();
    tap(GUEST + "NameField", 0.1);
    type("Zoe");
    key(Key::Enter);
    run(1.5);
    EXPECT_EQ(PlayerPreference::playerName(), "Zoe");
    EXPECT_EQ(screenShown(), "MainMenuScreen");
}

TEST_F(IntroFirstLaunchTest, AnOfflineTitleNamesItsGuestWithoutANetwork)
{
    // Overrides the reachable network set by the fixture's constructor, and does so before the
    // scene loads, so the whole flow runs offline.
    setNetwork(false);
    toGuestWindow();
    submitName("Alex");
    EXPECT_FALSE(dialogShown()) << "naming a guest of an offline title needs no network";
    run(1.5);
    EXPECT_EQ(PlayerPreference::playerName(), "Alex");
    EXPECT_TRUE(PlayerPreference::isLoggedIn());
    EXPECT_EQ(screenShown(), "MainMenuScreen");
    EXPECT_FALSE(ctx.platform().quitRequested());
}

TEST_F(IntroFirstLaunchTest, BackOnTheGuestWindowReturnsToTheLanguageChoice)
{
    toGuestWindow("de");
    ASSERT_TRUE(active("Canvas/GuestLoginWindow"));
    pressBack();
    run(0.8);
    EXPECT_FALSE(active("Canvas/GuestLoginWindow"));
    EXPECT_TRUE(active(CHOOSER));
    EXPECT_FALSE(dialogShown());

    // Another language leads to the guest window again, in that language.
    tap(LANG + "it", 1.8);
    EXPECT_TRUE(active("Canvas/GuestLoginWindow"));
    EXPECT_FALSE(active(CHOOSER));
    EXPECT_EQ(LocalizationTable::Init().CurrentLanguage(), LanguageCode::it);
    // The expected text is looked up in the current language, which the line above has pinned to
    // Italian.
    EXPECT_EQ(text(GUEST + "SubmitButton"), Game::GetLocTxt(LKeys::SUBMIT));
}

TEST_F(IntroFirstLaunchTest, BackOnTheLanguageChoiceAsksWhetherToQuit)
{
    toLanguageChoice();
    ASSERT_TRUE(active(CHOOSER));
    pressBack();
    run(0.5);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogTitle(), ExtensionUtils::toUpper(Game::GetLocTxt(LKeys::QUIT)));
    EXPECT_EQ(dialogBody(), Game::GetLocTxt(LKeys::QUITCONFIRMATION));
    // Back again closes the question and leaves the choice as it was.
    pressBack();
    // Long enough for the dialog to close, and for a quit to show up if the second back had been
    // taken as a yes.
    run(0.8);
    EXPECT_FALSE(dialogShown());
    EXPECT_TRUE(active(CHOOSER));
    EXPECT_FALSE(ctx.platform().quitRequested());
}

TEST_F(IntroFirstLaunchTest, LongNamesAreCutBeforeTheyAreStored)
{
    toGuestWindow();
    // The 32 typed characters meet three limits: the field keeps NAME_FIELD_LIMIT of them, the
    // stored name is 16 long ("Maximilian Alexa"), and the menu shows the first 8.
    submitName("Maximilian Alexander Bartholomew");
    EXPECT_EQ(field().text().size(), static_cast<std::size_t>(NAME_FIELD_LIMIT)) << "the field stops at its limit";
    run(1.5);
    EXPECT_EQ(PlayerPreference::playerName(), "Maximilian Alexa");
    EXPECT_EQ(text(MENU + "ProfilePanel/Name"), "Maximili");
}

TEST_F(IntroFirstLaunchTest, ChoosingAnAvatarTile)
{
    toGuestWindow();
    // Gives the avatar row time to finish its slide, so the tiles stand still when they are
    // tapped.
    run(1.2);
    // The "this->" is needed: the new variable hides the method of the same name already in its
    // own initializer.
    auto& controller = this->controller();
    ASSERT_EQ(controller.guestAvatars.size(), 20u);
    for (UIGuestAvatar* tile : controller.guestAvatars)
        EXPECT_EQ(tile->bgSprite->color(), controller.guestAvatarDeselectedColor);
    // -1 stands for no tile chosen yet, which matches all tiles having the deselected colour.
    EXPECT_EQ(IntroSession::current().guestAvatarIndex, -1);

    tap(GUEST + "AvatarRow/Content/Avatar_03");
    EXPECT_EQ(PlayerPreference::avatarIndex(), 3);
    EXPECT_EQ(IntroSession::current().guestAvatarIndex, 3);
    // Checks every tile, so a highlight left on a second one would be noticed as well.
    for (UIGuestAvatar* tile : controller.guestAvatars)
        EXPECT_EQ(tile->bgSprite->color(),
                  tile->index == 3 ? controller.guestAvatarSelectedColor : controller.guestAvatarDeselectedColor);
    EXPECT_EQ(at(GUEST + "Preview").get<Sprite>()->image(), "svg/avatars/avatar_03.svg");

    // The far end of the row comes into reach with the arrow.
    EXPECT_TRUE(ctx.input().hit(at(GUEST + "AvatarRow/Content/Avatar_19").worldCenter()) !=
                &at(GUEST + "AvatarRow/Content/Avatar_19"));
    // Before scrolling, a press at the last tile's centre does not land on it. Four arrow taps
    // bring it in, and the tap after them fails if it is still out of reach.
    for (int i = 0; i < 4; ++i)
        tap(GUEST + "ScrollRight", 0.5);
    tap(GUEST + "AvatarRow/Content/Avatar_19");
    EXPECT_EQ(PlayerPreference::avatarIndex(), 19);

    // Tile 3 was chosen before tile 19, so the menu must show the later choice.
    submitName("Alex");
    run(1.5);
    EXPECT_EQ(at(MENU + "ProfilePanel/Avatar").get<Sprite>()->image(), "svg/avatars/avatar_19.svg");
}

// One run of the program over a preferences folder: loaded at the start, saved at the end.
struct ProgramRun {
    // The scope is built from the context and so is declared after it; members are destroyed in
    // reverse, which ends the scope while the context still exists.
    AppContext ctx;
    ContextScope scope{ctx};

    explicit ProgramRun(const std::filesystem::path& dir) : ctx(options(dir))
    {
        // Preferences are loaded before the scene so that its objects start from the saved values.
        // Loading must also succeed for a first run, whose folder the test has just removed.
        EXPECT_TRUE(ctx.prefs().load().ok());
        static_cast<DesktopPlatform&>(ctx.platform())
            .overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        ctx.scenes().registerScene(Game::INTROSCENENAME, [](Node& root) {
            root.addChild("GameManager").add<GameManager>();
            root.addChild("PlayerPreference").add<PlayerPreference>();
            buildIntroScene(root);
        });
        ctx.scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single);
    }
    // Saving happens only here, so a run must be destroyed before the next one is constructed or
    // its choices are not in the folder.
    ~ProgramRun() { EXPECT_TRUE(ctx.prefs().save().ok()); }

    // Static because it supplies the constructor argument of ctx, before any member exists.
    static AppOptions options(const std::filesystem::path& dir)
    {
        AppOptions o = introOptions();
        o.dataDir = dir;
        return o;
    }
    void run(double seconds)
    {
        // Rounds to the nearest whole frame: 2.6 s is 83.2 frames and runs 83, 0.1 s is 3.2 and
        // runs 3.
        for (int i = 0; i < static_cast<int>(seconds * 32 + 0.5); ++i) {
            ctx.manualClock()->advance(1.0 / 32);
            ctx.frame();
        }
    }
    Node* node(const std::string& path) { return ctx.world().find("IntroScene/" + path); }
    bool active(const std::string& path)
    {
        Node* n = node(path);
        return n && n != &ctx.world() && n->activeInHierarchy();
    }
    void tap(const std::string& path)
    {
        // Checks that the node is active but, unlike the fixture's tap, not whether something
        // covers it. A failed ASSERT leaves only this helper, before the node is used.
        Node* n = node(path);
        ASSERT_TRUE(n && n->activeInHierarchy()) << path;
        ctx.input().pointerDown(n->worldCenter());
        ctx.input().pointerUp(n->worldCenter());
        run(0.6);
    }
    void type(const std::string& text)
    {
        ctx.input().textInput(text);
        run(0.1);
    }
    // The node must exist and carry the Label itself; children are not searched.
    std::string text(const std::string& path) { return node(path)->get<Label>()->text(); }
};

struct IntroNextRunTest : ::testing::Test {
    // One folder per test and process: CTest runs the cases side by side.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("mindi-intro-next-run-" +
                                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                                 std::to_string(::getpid()));
    // Clears what an interrupted earlier process with the same id may have left, so the first run
    // really is one.
    IntroNextRunTest() { std::filesystem::remove_all(dir); }
    ~IntroNextRunTest() override { std::filesystem::remove_all(dir); }
};

// The language chosen at a first run is what a later run starts in, and it is not asked again.
TEST_F(IntroNextRunTest, TheLanguageChoiceLasts)
{
    {
        ProgramRun first(dir);
        first.run(2.6);
        first.tap(LANG + "de");
        ASSERT_EQ(LocalizationTable::Init().CurrentLanguage(), LanguageCode::de);
    }
    // The inner block has ended, so the first run is saved. The checks that follow run before any
    // frame: the language must be in place as soon as the scene is loaded.
    ProgramRun second(dir);
    EXPECT_TRUE(PlayerPreference::defaultLangSelected());
    EXPECT_EQ(PlayerPreference::defaultSelectedLangCode(), LanguageCode::de);
    EXPECT_EQ(LocalizationTable::Init().CurrentLanguage(), LanguageCode::de);
    EXPECT_EQ(Game::GetLocTxt(LKeys::SETTINGS), "Einstellungen");
    // The player is still unknown: the guest window comes, without the language question.
    second.run(3.0);
    EXPECT_FALSE(second.active(CHOOSER));
    EXPECT_TRUE(second.active("Canvas/GuestLoginWindow"));
}

// A player who gave a name goes from the next run's splash to the main menu.
TEST_F(IntroNextRunTest, AKnownPlayerGoesFromTheSplashToTheMenu)
{
    {
        ProgramRun first(dir);
        first.run(2.6);
        first.tap(LANG + "en");
        // Waits for the avatar row to come to rest before a tile is tapped.
        first.run(1.2);
        first.tap(GUEST + "AvatarRow/Content/Avatar_04");
        first.tap(GUEST + "NameField");
        first.type("Ingrid");
        first.tap(GUEST + "SubmitButton");
        first.run(1.5);
        ASSERT_TRUE(first.active("Canvas/MainMenuScreen"));
    }
    ProgramRun second(dir);
    // The first run counted itself as launch 1 and saved that, so this one is launch 2.
    EXPECT_EQ(PlayerPreference::launchCount(), 2);
    second.run(1.0);
    EXPECT_TRUE(second.active("Canvas/SplashScreen"));
    second.run(2.0);
    EXPECT_FALSE(second.active("Canvas/GuestLoginWindow"));
    EXPECT_TRUE(second.active("Canvas/MainMenuScreen"));
    EXPECT_EQ(second.text(MENU + "ProfilePanel/Name"), "Ingrid");
    // Nothing here sets a balance, so 1000 is what a new player starts with.
    EXPECT_EQ(second.text(MENU + "CoinsPanel/Coins"), "1000");
    EXPECT_EQ(second.node(MENU + "ProfilePanel/Avatar")->get<Sprite>()->image(), "svg/avatars/avatar_04.svg");
}

TEST(GuestNameLetters, WhatTheCleaningTakesOut)
{
    // Surplus spaces and tabs are tidied without counting as dropped characters; a "!" or an
    // accented letter does count, even when it stands alone between spaces.
    struct Case {
        const char* typed;
        bool drops;
    } cases[] = {{"Zoe", false},     {"  Ana   Lu ", false},     {"Zo\xc3\xab", true},
                 {"a!b", true},      {"\xc3\xa9\xc3\xa9", true}, {"", false},
                 {"Ana\tLu", false}, {"Ana ! Bob", true}};
    for (const Case& c : cases)
        EXPECT_EQ(cleaningDropsCharacters(c.typed), c.drops) << "'" << c.typed << "'";
}

TEST_F(IntroFirstLaunchTest, ANameWithLettersItCannotKeepSaysWhichLettersItCan)
{
    toGuestWindow();
    const std::string hint = GUEST + "NameHint";
    EXPECT_FALSE(active(hint));
    tap(GUEST + "NameField", 0.1);
    type("Zo\xc3\xab");
    ASSERT_TRUE(active(hint));
    // The hint joins two sentences and then quotes what would be kept, here "Zo" in curly
    // quotation marks.
    EXPECT_EQ(text(hint), Game::GetLocTxt(LKeys::NAMEALLOWEDLETTERS) + " " + Game::GetLocTxt(LKeys::NAMEWILLREAD) +
                              " \xe2\x80\x9cZo\xe2\x80\x9d");
    tap(GUEST + "SubmitButton", 1.0);
    ASSERT_TRUE(dialogShown()) << "two letters are left, too few";
    answerDialog();
    EXPECT_TRUE(active(hint)) << "the hint stays while the name has such letters";

    tap(GUEST + "NameField", 0.1);
    // One Backspace takes out the whole two-byte letter and leaves "Zo", so the "e" typed next
    // makes "Zoe".
    key(Key::Backspace);
    EXPECT_FALSE(active(hint));
    type("e");
    EXPECT_FALSE(active(hint));
    tap(GUEST + "SubmitButton", 1.5);
    EXPECT_EQ(PlayerPreference::playerName(), "Zoe");
}
