/*
 * Builds the whole intro scene as a tree of nodes: a felt backdrop, then full-canvas screens, then
 * the windows opened over them. Each builder lays out one part from fixed coordinates, attaches
 * components, and stores raw pointers to the pieces that change later in the shared
 * IntroScreenUIController. Control flows back the other way: button and field callbacks capture
 * that controller, or the screen's or wheel's own manager, by reference and call it.
 * buildIntroScene, at the end, fixes the order: the controller exists before any builder runs, and
 * the main menu comes before the daily reward window, which reads a pointer the menu stored.
 */
#include "ui/intro/IntroScene.h"

#include "ads/MG_GooglePlayStore.h"
#include "ads/MG_Itunes.h"
#include "ads/MG_OwnServer.h"
#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/KeyframePlayer.h"
#include "framework/Theme.h"
#include "framework/UIAnimator.h"
#include "framework/UIButton.h"
#include "framework/UIInputField.h"
#include "framework/UILocalizedText.h"
#include "framework/UIScreen.h"
#include "framework/UIWindow.h"
#include "framework/Widgets.h"
#include "ui/RulesPictures.h"
#include "ui/UIKiteAdsPanel.h"
#include "ui/UIMoreGamesPanel.h"
#include "ui/intro/AccountWindows.h"
#include "ui/intro/FortuneWheel.h"
#include "ui/intro/GameModeScreen.h"
#include "ui/intro/GuestName.h"
#include "ui/intro/IntroScreenUIController.h"
#include "ui/intro/IntroServices.h"
#include "ui/intro/IntroWidgets.h"
#include "ui/intro/LocalNotificationHandler.h"
#include "ui/intro/RulesPages.h"
#include "ui/intro/RulesText.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <string>

namespace mindi {

namespace {

using namespace theme;
using Controller = IntroScreenUIController;
using intro::closableCard;
using intro::closeMark;
using intro::windowCard;
using intro::localizedButton;
using intro::localizedLabel;
using intro::titleBand;
using intro::windowNode;

// These names are handed as they are to localizedButton and widgets::button, so they must match
// the style names those functions know.
const char* PRIMARY = "ButtonStyle_Primary";
const char* SECONDARY = "ButtonStyle_Secondary";

// The last number is the alpha out of 255: at 225 and 235 the card lets a little of the felt show
// through.
const Color PANEL_TOP = Color::rgb(0x0b, 0x4a, 0x2e, 225);
const Color PANEL_BOTTOM = Color::rgb(0x07, 0x33, 0x20, 235);

// A full-canvas screen that slides a little and fades; the felt behind it stays put.
Node& screenNode(Node& canvas, const char* name, UIScreens id, Controller& c, bool entryAnimation = true)
{
    Node& n = widgets::box(canvas, name, {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    // Built closed: what is inside starts (pops in, takes its texts) when the screen opens.
    n.setActive(false);
    auto& screen = n.add<UIScreen>(id);
    // Y grows downwards in this layout, so the screen comes in from 60 below its resting place and
    // leaves towards 60 above it.
    screen.panelEntryPos = {0, 60};
    screen.panelExitPos = {0, -60};
    screen.hasEntryAnimation = entryAnimation;
    // The controller keeps a plain pointer while the node owns the component. A screen made
    // without this helper is missing from c.screens, as the language chooser is.
    c.screens.push_back(&screen);
    return n;
}

// The canvas is passed only to reach the asset store. When the picture resolves it is stretched
// over the full canvas, ignoring its proportions; otherwise a felt gradient takes its place, so
// the screen is never left bare.
void background(Node& parent, Node& canvas)
{
    Node& bg = widgets::box(parent, "Background", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    if (canvas.context().assets().resolve("svg/ui/menu_bg.svg"))
        bg.add<Sprite>("svg/ui/menu_bg.svg").setPreserveAspect(false);
    else
        widgets::fill(bg, FELT, FELT_DARK, 0);
}

// The height follows the 600 by 220 proportions of the drawing: a width of 600 gives 220, and the
// menu's 520 gives about 191. The drift runs between absolute positions, 4 above and 6 below pos,
// so a logo is moved by changing pos and not just its node.
Node& logo(Node& parent, Vec2 pos, float width)
{
    Node& n = widgets::box(parent, "Logo", pos, {width, width * 220 / 600});
    n.add<Sprite>("svg/ui/logo.svg");
    auto& drift = n.add<UIAnimator>();
    drift.translate = true;
    drift.translateFrom = {pos.x, pos.y - 4};
    drift.translateTo = {pos.x, pos.y + 6};
    drift.translateTweenType = Ease::InOutSine;
    drift.translateLoopType = AnimatorLoop::PingPong;
    drift.translateTime = 1.8f;
    return n;
}

// The callback holds the controller by reference, as nearly all callbacks here do. That works
// because the controller is a component of the canvas and the buttons are nodes beneath that same
// canvas.
UIButton& backButton(Node& screen, Controller& c)
{
    UIButton& b = intro::iconButton(screen, "BackButton", "svg/ui/back.svg", {-560, -292}, 76);
    b.onButtonPressAction.add([&c] { c.HandleBack(); });
    return b;
}

// The flourish of the coin beside a balance: a hop when coins come in, a shiver when they go.
ClipRef coinFlourish()
{
    // Each key is a time, a value, an empty string and the easing. The hop swells the coin to 1.35
    // at 0.18 and settles at 0.55; scale and rotation both start and end at their resting values,
    // so a finished flourish leaves the coin as it was.
    auto clip = std::make_shared<KeyframeClip>();
    clip->name = "CoinFlourish";
    KeySequence add;
    add.name = Controller::COIN_ADD_SEQUENCE;
    add.tracks = {
        {"",
         KeyProperty::Scale,
         {{0, 1, "", Ease::Linear}, {0.18, 1.35, "", Ease::OutQuad}, {0.55, 1, "", Ease::OutBack}}},
        {"",
         KeyProperty::Rotation,
         {{0, 0, "", Ease::Linear}, {0.25, -16, "", Ease::OutQuad}, {0.55, 0, "", Ease::InOutSine}}},
    };
    // The shiver shrinks the coin to 0.82, swings it 10 one way, 10 the other and 6 back, and dims
    // it to 0.55. As in the hop, each track returns to rest: scale 1, rotation 0, alpha 1.
    KeySequence deduct;
    deduct.name = Controller::COIN_DEDUCT_SEQUENCE;
    deduct.tracks = {
        {"",
         KeyProperty::Scale,
         {{0, 1, "", Ease::Linear}, {0.15, 0.82, "", Ease::OutQuad}, {0.5, 1, "", Ease::OutBack}}},
        {"",
         KeyProperty::Rotation,
         {{0, 0, "", Ease::Linear},
          {0.1, 10, "", Ease::OutQuad},
          {0.2, -10, "", Ease::InOutSine},
          {0.3, 6, "", Ease::InOutSine},
          {0.4, 0, "", Ease::InOutSine}}},
        {"",
         KeyProperty::Alpha,
         {{0, 1, "", Ease::Linear}, {0.15, 0.55, "", Ease::Linear}, {0.5, 1, "", Ease::Linear}}},
    };
    // Both sequences travel in one clip, so a single player on the coin serves gains and losses,
    // chosen by the controller's sequence names.
    clip->sequences = {add, deduct};
    return clip;
}

// The free-coins button's two looped sequences: a beat of the icon while an advertisement is
// ready, a dim rest while none is.
ClipRef freeChipsFlourish()
{
    // The tracks name two targets: an empty path for the button that carries the player, and
    // "Icon" for its child of that name. Renaming that child would leave the icon tracks without
    // their target.
    auto clip = std::make_shared<KeyframeClip>();
    clip->name = "FreeChips";
    KeySequence ready;
    ready.name = Controller::FREE_CHIPS_SEQUENCE;
    ready.loop = true;
    // The alpha track holds 1 throughout so that full brightness is restated after the other
    // sequence has held 0.45. Every track ends at 1.2, which keeps scale and rotation in step on
    // each loop and leaves a pause after the beat.
    ready.tracks = {
        {"", KeyProperty::Alpha, {{0, 1, "", Ease::Linear}, {1.2, 1, "", Ease::Linear}}},
        {"Icon",
         KeyProperty::Scale,
         {{0, 1, "", Ease::Linear},
          {0.25, 1.18, "", Ease::OutQuad},
          {0.55, 1, "", Ease::OutBack},
          {1.2, 1, "", Ease::Linear}}},
        {"Icon",
         KeyProperty::Rotation,
         {{0, 0, "", Ease::Linear}, {0.3, -8, "", Ease::OutQuad}, {0.6, 0, "", Ease::InOutSine}, {1.2, 0, "", Ease::Linear}}},
    };
    KeySequence disabled;
    disabled.name = Controller::DISABLE_FREE_CHIPS_SEQUENCE;
    disabled.loop = true;
    // First and last keys are equal in both tracks, so this loop shows no movement: it simply
    // holds the button at alpha 0.45 and the icon at scale 0.92.
    disabled.tracks = {
        {"", KeyProperty::Alpha, {{0, 0.45f, "", Ease::Linear}, {2, 0.45f, "", Ease::Linear}}},
        {"Icon", KeyProperty::Scale, {{0, 0.92f, "", Ease::Linear}, {2, 0.92f, "", Ease::Linear}}},
    };
    clip->sequences = {ready, disabled};
    return clip;
}

// The flourish argument is an optional output: given an address, the coin gets a player and the
// pointer is written there; given null, as on the table type screen, the coin stays still. The
// returned label is what the caller keeps to show the balance, and it shrinks its text when a long
// number would not fit.
Label& coinsPanel(Node& screen, Vec2 pos, KeyframePlayer** flourish)
{
    Node& pill = widgets::box(screen, "CoinsPanel", pos, {250, 72});
    widgets::fill(pill, Color::rgb(0, 0, 0, 120), Color::rgb(0, 0, 0, 150), 36, GOLD_DARK, 2);
    Node& coin = widgets::box(pill, "Coin", {-88, 0}, {60, 60});
    coin.add<Sprite>("svg/ui/coin.svg");
    if (flourish)
        *flourish = &coin.add<KeyframePlayer>(coinFlourish());
    Label& coins = widgets::label(pill, "Coins", "0", {28, 0}, {160, 48}, 34, GOLD_LIGHT, true, HAlign::Left);
    coins.setAutoShrink(true);
    return coins;
}

// --- splash, language choice, login ---------------------------------------

void buildSplashScreen(Node& canvas, Controller& c)
{
    // The first thing a run shows: there at once, with its own felt.
    Node& screen = screenNode(canvas, "SplashScreen", UIScreens::SplashScreen, c, false);
    background(screen, canvas);
    logo(screen, {0, -120}, 620);
    Node& status = widgets::box(screen, "Status", {0, 130}, {600, 140});
    Node& wheel = widgets::box(status, "LoadingWheel", {0, -20}, {64, 64});
    wheel.add<Sprite>("svg/ui/loading_wheel.svg");
    // A full turn ends at the angle where it began, so the loop restarts without a visible jump.
    auto& spin = wheel.add<UIAnimator>();
    spin.rotate = true;
    spin.rotateZFrom = 0;
    spin.rotateZTo = -360;
    spin.rotateLoopType = AnimatorLoop::Loop;
    spin.rotateTime = 1.2f;
    Label& line = widgets::label(status, "StatusLabel", "", {0, 46}, {600, 40}, CAPTION_SIZE + 2, CREAM_DARK);
    c.splashScreenStatusLabel = &line;
    // The wheel and the status line share this parent, so the controller can show or hide both
    // through one node.
    c.splashStatus = &status;
}

void buildLanguageChooser(Node& canvas, Controller& c)
{
    // This is a plain node and not a UIScreen, so it stays out of c.screens and has no slide or
    // fade from screenNode. It starts hidden, and the controller shows it through
    // selectLangButtons.
    Node& chooser = widgets::box(canvas, "LanguageChooser", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    chooser.setActive(false);
    Node& card = widgets::panel(chooser, "Card", {0, 178}, {1120, 270}, PANEL_TOP, PANEL_BOTTOM);
    Node& icon = widgets::box(card, "Icon", {-250, -92}, {44, 44});
    icon.add<Sprite>("svg/ui/language.svg");
    localizedLabel(card, "Heading", LKeys::SELECTLANGUAGE, {20, -92}, {460, 48}, 32, GOLD_LIGHT, true);
    // The position in this array is cast to LanguageCode below, so the fields must stand in the
    // order of that enum and there must be LANGUAGE_COUNT of them. A swapped pair would store the
    // wrong language's button in each field.
    UIButton** fields[] = {&c.splashscreenLangButtonEnglish, &c.splashscreenLangButtonFrench,
                           &c.splashscreenLangButtondeutsch, &c.splashscreenLangButtonSpanish,
                           &c.splashscreenLangButtonItalian, &c.splashscreenLangButtonPortugues};
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        // Centres the row on the card whatever the count. With six languages the centres run from
        // (0 - 2.5) x 172 = -430 to 430, and tiles 152 wide leave gaps of 20.
        const float x = (static_cast<float>(i) - (LANGUAGE_COUNT - 1) / 2.0f) * 172;
        *fields[i] = &intro::languageButton(card, static_cast<LanguageCode>(i), {x, 34}, {152, 124});
    }
    c.selectLangButtons = &chooser;
}

void buildLoginScreen(Node& canvas, Controller& c)
{
    Node& screen = screenNode(canvas, "LoginScreen", UIScreens::LoginScreen, c);
    logo(screen, {0, -150}, 560);
    // Both login buttons hang from one group, and that group is what the controller receives, so
    // the choice of login can be hidden or shown as a whole.
    Node& group = widgets::box(screen, "LoginButtons", {0, 120}, {600, 220});
    UIButton& guest = localizedButton(group, "GuestButton", LKeys::LOGINASGUEST, PRIMARY, {0, -40}, 420);
    guest.onButtonPressAction.add([&c] { c.ShowGuestLoginWindow(); });
    // This title has no Facebook login; the button stays hidden.
    UIButton& facebook = localizedButton(group, "FacebookButton", LKeys::LOGINWITHFACEBOOK, SECONDARY, {0, 60}, 420);
    facebook.onButtonPressAction.add([&c] { c.LoginToFacebook(); });
    facebook.node().setActive(false);
    c.loginButtons = &group;
}

// --- main menu ------------------------------------------------------------

UIButton& menuIcon(Node& screen, const char* name, const char* icon, LKeys caption, float x)
{
    // All icons of the bottom row share y 236, so only x differs between them. The circle has a
    // radius of 48 and the caption box starts 61 below the centre, which keeps the two apart.
    UIButton& b = intro::iconButton(screen, name, icon, {x, 236}, 96);
    // Seven of these share the row in an online title: captions keep to their own column.
    localizedLabel(b.node(), "Caption", caption, {0, 76}, {164, 30}, 21, CREAM, true).setAutoShrink(true);
    return b;
}

// The menu's two side columns hold three captioned buttons each, between the player's panel
// (or the coins) and the bottom row.
constexpr float SIDE_X = 520;
// Rows are 140 apart. A caption ends 83 below its button's centre and the next button starts at
// 140 - 44 = 96, so 13 units stay free; a larger button or caption needs a larger step. The row
// index is not checked and must be 0, 1 or 2.
constexpr float SIDE_ROWS[] = {-185, -45, 95};
constexpr float SIDE_DIAMETER = 88;

UIButton& sideButton(Node& screen, const char* name, const char* icon, LKeys caption, float x, int row)
{
    // The sign of x picks the column: -SIDE_X for the left, SIDE_X for the right.
    UIButton& b = intro::iconButton(screen, name, icon, {x, SIDE_ROWS[row]}, SIDE_DIAMETER);
    localizedLabel(b.node(), "Caption", caption, {0, 68}, {200, 30}, 21, CREAM, true).setAutoShrink(true);
    return b;
}

// A red mark on a side button's upper right.
Node& sideBadge(UIButton& button, const char* name, const char* mark)
{
    // An offset of 32 each way puts the mark about 45 from the button's centre, just on the rim of
    // a circle with radius 44. The fill's radius of 16 is half the box, which makes the mark
    // round.
    Node& badge = widgets::box(button.node(), name, {32, -32}, {32, 32});
    badge.setTag("NonButtonChild");
    widgets::fill(badge, CARD_RED, CARD_RED_DARK, 16, CREAM, 2);
    widgets::label(badge, "Mark", mark, {0, 0}, {28, 28}, 20, CREAM, true);
    return badge;
}

// The maker's other games, at the foot of the right column: wears the settings' chosen game's
// icon and badge, which a reader of the maker's list fetches in the background.
void buildMoreGamesButton(Node& screen, Controller& c)
{
    UIButton& button = sideButton(screen, "MoreGamesButton", "svg/ui/more_games.svg", LKeys::MOREGAMES, SIDE_X, 2);
    button.onButtonPressAction.add([&c] { c.ShowMoreGamesWindow(); });
    Node& picture = widgets::box(button.node(), "GameIcon", {0, 0}, {72, 72});
    picture.setTag("NonButtonChild");
    Node& badge = sideBadge(button, "Badge", "\u2605");
    // The decoration sits on the button's own node but changes two children: the sprite laid over
    // the default icon and the badge. The sprite is created without a picture.
    auto& decoration = button.node().add<MG_OpenButton>();
    decoration.ButtonImage = &picture.add<Sprite>();
    decoration.Badge = &badge;

    // After the button, so the button hears the reader's first settings and icons.
    Node& reader = screen.addChild("MoreGamesReader");
    auto& list = reader.add<MG_OwnServer>();
    // Only the menu's reader sets this; the one inside the more games window keeps the component's
    // own setting.
    list.AlwaysUseCachedIcons = true;
    // Calling emplace with no arguments gives Settings a default-made value, so there is an object
    // in place before the reader is used.
    list.Settings.emplace();
}

void buildMainMenu(Node& canvas, Controller& c)
{
    Node& screen = screenNode(canvas, "MainMenuScreen", UIScreens::MainMenuScreen, c);

    // The player: picture, level and name, top left.
    Node& profile = widgets::box(screen, "ProfilePanel", {-430, -290}, {390, 104});
    widgets::fill(profile, Color::rgb(0, 0, 0, 110), Color::rgb(0, 0, 0, 150), 52, GOLD_DARK, 2);
    // The panel is a pill 390 wide with a corner radius of 52, so its left cap is centred at -195
    // + 52 = -143. Frame and avatar share that centre, and the difference between 92 and 84 leaves
    // a gold ring 4 wide.
    Node& frame = widgets::box(profile, "AvatarFrame", {-143, 0}, {92, 92});
    widgets::fill(frame, GOLD_LIGHT, GOLD_DARK, 46);
    Node& avatar = widgets::box(profile, "Avatar", {-143, 0}, {84, 84});
    c.mainMenuProfileImage = &avatar.add<Sprite>("svg/avatars/avatar_00.svg");
    Node& badge = widgets::box(profile, "LevelBadge", {-104, 34}, {40, 40});
    widgets::fill(badge, CARD_RED, CARD_RED_DARK, 20, CREAM, 2);
    // Built with "0" as a placeholder; the controller keeps the label to write the real level.
    // Shrinking lets a longer number fit inside the small round badge.
    c.mainMenuLevelLabel = &widgets::label(badge, "Level", "0", {0, 0}, {34, 30}, 20, CREAM, true);
    c.mainMenuLevelLabel->setAutoShrink(true);
    Label& name = widgets::label(profile, "Name", "", {40, -18}, {250, 40}, 30, CREAM, true, HAlign::Left);
    c.mainMenuProfileNameLabel = &name;
    Node& slider = widgets::box(profile, "LevelSlider", {40, 24}, {250, 14});
    widgets::fill(slider, Color::rgb(0, 0, 0, 140), Color::rgb(0, 0, 0, 140), 7);
    // The fill starts with no width, so the bar looks empty until a level's progress is set
    // through the LevelSlider.
    Node& fill = widgets::box(slider, "Fill", {0, 0}, {0, 14});
    widgets::fill(fill, GOLD_LIGHT, GOLD_DARK, 7);
    c.mainMenuProfileLevelSlider = &slider.add<LevelSlider>();

    // The same player receives both coin sequences, so the controller needs only chipsAnimation to
    // show coins coming in or going out of the menu's balance.
    c.mainMenuCoinsLabel = &coinsPanel(screen, {480, -290}, &c.chipsAnimation);

    logo(screen, {0, -130}, 520);

    UIButton& play = localizedButton(screen, "PlayButton", LKeys::PLAY, PRIMARY, {0, 58}, 440);
    play.onButtonPressAction.add([&c] { c.LoadOfflineGame(); });
    UIButton& multi = localizedButton(screen, "MultiplayerButton", LKeys::MULTIPLAYER, SECONDARY, {-230, 146}, 420);
    multi.onButtonPressAction.add([&c] { c.LoadOnlineGame(); });
    // The controller keeps the node and not the button, because what it changes later is whether
    // the entry is shown. This entry and the private table one are hidden at the end of this
    // function.
    c.multiplayerButton = &multi.node();
    UIButton& privateTable = localizedButton(screen, "PrivateTableButton", LKeys::PRIVATETABLE, SECONDARY, {230, 146},
                                             420);
    privateTable.onButtonPressAction.add([&c] { c.ShowPrivateTableWindow(); });
    c.privateTableButton = &privateTable.node();

    UIButton& settings = menuIcon(screen, "SettingsButton", "svg/ui/gear.svg", LKeys::SETTINGS, -180);
    settings.onButtonPressAction.add([&c] { c.ShowSettingsScreen(); });
    UIButton& rules = menuIcon(screen, "RulesButton", "svg/ui/rules.svg", LKeys::GAMERULES, 0);
    rules.onButtonPressAction.add([&c] { c.ShowGameRulesWindow(); });
    UIButton& howTo = menuIcon(screen, "HowToPlayButton", "svg/ui/info.svg", LKeys::HOWTOPLAY, 180);
    howTo.onButtonPressAction.add([&c] { c.ShowHowToPlayWindow(); });

    // The backend's services: shown by an online title only, all seven a step of 180 apart.
    UIButton& achievements = menuIcon(screen, "AchievementsButton", "svg/ui/trophy.svg", LKeys::ACHIEVEMENTS, -540);
    achievements.onButtonPressAction.add([&c] { c.ShowAchievementsWindow(); });
    c.achievementsButton = &achievements.node();
    UIButton& leaderboard = menuIcon(screen, "LeaderboardButton", "svg/ui/star.svg", LKeys::LEADERBOARD, -360);
    leaderboard.onButtonPressAction.add([&c] { c.ShowLeaderboardWindow(); });
    c.leaderboardButton = &leaderboard.node();
    UIButton& profileButton = menuIcon(screen, "ProfileButton", "svg/ui/profile.svg", LKeys::PLAYERSTATS, 360);
    profileButton.onButtonPressAction.add([&c] { c.ShowPlayerProfileWindow(); });
    c.playerProfileButton = &profileButton.node();
    UIButton& share = menuIcon(screen, "ShareButton", "svg/ui/share.svg", LKeys::SHARE, 540);
    share.onButtonPressAction.add([&c] { c.ShareOnFacebook(); });
    c.shareOnFacebookButton = &share.node();
    // Never shown in this title.
    c.storeButton = &menuIcon(screen, "StoreButton", "svg/ui/coin.svg", LKeys::STORE, 0).node();
    UIButton& friends = sideButton(screen, "FriendsButton", "svg/ui/friends.svg", LKeys::FRIENDS, -SIDE_X, 2);
    friends.onButtonPressAction.add([&c] { c.ShowFriendsWindow(); });
    c.friendsButton = &friends.node();
    c.inviteFriendsButton = &menuIcon(screen, "InviteFriendsButton", "svg/ui/share.svg", LKeys::INVITEFRIENDS, 0)
                                 .node();
    // The daily reward, on the left under the player; a red mark while a free spin waits.
    UIButton& reward = sideButton(screen, "DailyRewardButton", "svg/ui/wheel.svg", LKeys::DAILYREWARD, -SIDE_X, 0);
    reward.onButtonPressAction.add([&c] { c.ShowFreeRewardWindow(); });
    Node& ready = sideBadge(reward, "ReadyBadge", "!");
    ready.setActive(false);
    // The wheel's manager takes this pointer over when the daily reward window is built, so this
    // line must have run by then.
    c.freeRewardBadge = &ready;

    // Free coins for a rewarded advertisement, in the middle of the left column: it pulses
    // while one is ready and stays dim while none is.
    UIButton& freeCoins = sideButton(screen, "FreeCoinsButton", "svg/ui/free_coins.svg", LKeys::FREECOINS, -SIDE_X, 1);
    freeCoins.onButtonPressAction.add([&c] { c.ShowRewardAd(); });
    // The player sits on the button's own node, which is what lets the clip's empty path dim the
    // whole button and its "Icon" path beat the icon alone.
    c.freeChipsAnimation = &freeCoins.node().add<KeyframePlayer>(freeChipsFlourish());
    // The dim state is chosen first, so the button does not pulse before an advertisement is known
    // to be ready.
    c.freeChipsAnimation->select(Controller::DISABLE_FREE_CHIPS_SEQUENCE);

    // News and the title's page, on the right under the coins.
    UIButton& news = sideButton(screen, "NewsButton", "svg/ui/news.svg", LKeys::NEWS, SIDE_X, 0);
    news.onButtonPressAction.add([&c] { c.ShowTitleNewsWindow(); });
    UIButton& page = sideButton(screen, "FacebookPageButton", "svg/ui/like.svg", LKeys::FACEBOOKPAGE, SIDE_X, 1);
    page.onButtonPressAction.add([&c] { c.ShowFacebookPage(); });

    buildMoreGamesButton(screen, c);

    // Online entries start hidden and the controller turns on those it wants. Each pointer is
    // dereferenced here, so this loop has to follow all the assignments above; a new online entry
    // must be added to the list, or it shows from the start.
    for (Node* n : {c.achievementsButton, c.leaderboardButton, c.playerProfileButton, c.shareOnFacebookButton,
                    c.storeButton, c.friendsButton, c.inviteFriendsButton, c.multiplayerButton, c.privateTableButton})
        n->setActive(false);
}

// --- settings -------------------------------------------------------------

UIButton& soundSwitch(Node& card, const char* name, const char* icon, LKeys caption, float y, Node*& tickMark)
{
    // The row itself becomes the button, so a press on the icon or caption counts as well as one
    // on the check box.
    Node& row = widgets::box(card, name, {-250, y}, {390, 86});
    widgets::fill(row, FELT_LIGHT, FELT, 22, GOLD_DARK, 2);
    Node& picture = widgets::box(row, "Icon", {-150, 0}, {46, 46});
    picture.add<Sprite>(icon);
    localizedLabel(row, "Label", caption, {-10, 0}, {220, 44}, 28, CREAM, true, HAlign::Left);
    Node& box = widgets::box(row, "Check", {148, 0}, {52, 52});
    box.setTag("NonButtonChild");
    widgets::fill(box, CREAM, CREAM_DARK, 12, GOLD_DARK, 2);
    Node& tick = widgets::label(box, "TickMark", "\u2714", {0, 0}, {48, 48}, 36, FELT_DARK, true).node();
    // The output is a reference to the caller's pointer, so the controller's field is filled
    // before this returns. The mark is built visible; the controller has to hide it for a setting
    // that is off.
    tickMark = &tick;
    UIButton& b = row.add<UIButton>();
    b.buttonPressedColor = FELT_DARK;
    return b;
}

void buildSettingsScreen(Node& canvas, Controller& c)
{
    Node& screen = screenNode(canvas, "SettingsScreen", UIScreens::SettingsScreen, c);
    backButton(screen, c);
    const Vec2 size{1000, 590};
    Node& card = widgets::panel(screen, "Card", {0, 28}, size, CREAM, CREAM_DARK);
    titleBand(card, size, LKeys::SETTINGS);

    UIButton& music = soundSwitch(card, "MusicToggle", "svg/ui/music_on.svg", LKeys::MUSIC, -110,
                                  c.toggleMusicTickMark);
    music.onButtonPressAction.add([&c] { c.ToggleMusic(); });
    UIButton& sfx = soundSwitch(card, "SfxToggle", "svg/ui/sfx_on.svg", LKeys::SFX, 0, c.toggleSFXTickMark);
    sfx.onButtonPressAction.add([&c] { c.ToggleSFX(); });

    UIButton& rules = localizedButton(card, "RulesButton", LKeys::GAMERULES, SECONDARY, {-250, 110}, 390);
    rules.onButtonPressAction.add([&c] { c.ShowGameRulesWindow(); });
    UIButton& howTo = localizedButton(card, "HowToPlayButton", LKeys::HOWTOPLAY, SECONDARY, {-250, 200}, 390);
    howTo.onButtonPressAction.add([&c] { c.ShowHowToPlayWindow(); });

    // The two halves of the card leave a narrow lane for this line: the left column ends at -250 +
    // 195 = -55 and the language tiles begin at 240 - 150 - 68 = 22.
    Node& divider = widgets::box(card, "Divider", {-10, 20}, {3, 380});
    widgets::fill(divider, Color::rgb(0, 0, 0, 30), Color::rgb(0, 0, 0, 30), 1);

    localizedLabel(card, "LanguageHeading", LKeys::SELECTLANGUAGE, {240, -160}, {420, 44}, 28, FELT_DARK, true);
    // The same rule holds as in the language chooser: enum order, with LANGUAGE_COUNT entries.
    UIButton** fields[] = {&c.langButtonEnglish, &c.langButtonFrench,  &c.langButtondeutsch,
                           &c.langButtonSpanish, &c.langButtonItalian, &c.langButtonPortugues};
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        // Fills rows of three from the left. For i = 4 the column is 4 % 3 - 1 = 0 and the row 4 /
        // 3 = 1, which gives x 240 and y 78.
        const float x = 240 + static_cast<float>(i % 3 - 1) * 150;
        const float y = -60 + static_cast<float>(i / 3) * 138;
        *fields[i] = &intro::languageButton(card, static_cast<LanguageCode>(i), {x, y}, {136, 118});
    }
    // The label starts empty for the controller to fill. Its height, 590 / 2 - 36 = 259, equals
    // the literal 259 used by the links below, so a change of card height has to change both to
    // keep the foot on one line.
    c.versionLabel = &widgets::label(card, "Version", "", {0, size.y / 2 - 36}, {400, 32}, CAPTION_SIZE, INK_SOFT);
    // The documents of the title, as links in the card's foot.
    auto link = [&card](const char* name, LKeys caption, float x) -> UIButton& {
        // The box has no fill, so only the tinted icon and text are seen, yet the button covers
        // the full 280 by 40 area.
        Node& n = widgets::box(card, name, {x, 259}, {280, 40});
        Node& icon = widgets::box(n, "Icon", {-120, 0}, {26, 26});
        icon.add<Sprite>("svg/ui/document.svg").setColor(FELT);
        Label& text = localizedLabel(n, "Label", caption, {16, 0}, {240, 34}, 23, FELT, true, HAlign::Left);
        text.setAutoShrink(true);
        UIButton& b = n.add<UIButton>();
        b.buttonPressedColor = FELT_DARK;
        return b;
    };
    link("TermsOfUseButton", LKeys::TERMSOFUSE, -330).onButtonPressAction.add([&c] { c.ShowTermsOfUse(); });
    link("PrivacyPolicyButton", LKeys::PRIVACYPOLICY, 330).onButtonPressAction.add([&c] { c.ShowPrivacyPolicy(); });
}

// --- table type -----------------------------------------------------------

// A choice with a felt look when off and a gold look when on. An inked icon takes the
// caption's colour.
IntroToggle& choice(Node& card, const std::string& name, const std::string& tag, Vec2 pos, Vec2 size,
                    const std::string& icon, bool inkedIcon, const std::string& caption, const std::string& rulesToken)
{
    // Two complete faces of the same size are stacked on one node, one for each state, and the
    // toggle is added last, when both are in place. The tag identifies the choice apart from what
    // its caption shows in the current language.
    Node& n = widgets::box(card, name, pos, size);
    n.setTag(tag);
    auto look = [&](const char* lookName, Color top, Color bottom, Color ink, Color rim) {
        Node& l = widgets::box(n, lookName, {0, 0}, size);
        widgets::fill(l, top, bottom, 22, rim, 3);
        // The icon keeps to the left edge and the text takes the rest. On a bet 220 wide the icon
        // is centred at -66 and ends at -43, while the text box runs from -36 to 84.
        Node& picture = widgets::box(l, "Icon", {-size.x / 2 + 44, 0}, {46, 46});
        Sprite& image = picture.add<Sprite>(icon);
        // A suit sign must stand out on both faces, so it turns cream on the felt and dark on the
        // gold. Coins and the card back carry their own colours and are left alone.
        if (inkedIcon)
            image.setColor(ink);
        Label& text = widgets::label(l, "Label", caption, {24, 0}, {size.x - 100, size.y - 16}, 30, ink, true);
        text.setAutoShrink(true);
        // A token hands the text to RulesTextLabel, which is why the game modes pass an empty
        // caption. Bets pass a fixed number and no token.
        if (!rulesToken.empty())
            text.node().add<RulesTextLabel>(rulesToken);
        return &l;
    };
    look("Off", FELT_LIGHT, FELT_DARK, CREAM, Color::rgb(0, 0, 0, 60));
    Node* on = look("On", GOLD_LIGHT, GOLD_DARK, INK, CREAM);
    // The check is a child of the gold face, so it comes and goes with that face and needs no
    // switching of its own. On a bet of 220 by 92 it sits at {100, -36}, in the upper right
    // corner.
    Node& check = widgets::box(*on, "Check", {size.x / 2 - 10, -size.y / 2 + 10}, {34, 34});
    widgets::fill(check, CARD_RED, CARD_RED_DARK, 17, CREAM, 2);
    widgets::label(check, "Mark", "\u2714", {0, 0}, {30, 30}, 20, CREAM, true);
    return n.add<IntroToggle>();
}

void buildTableTypeScreen(Node& canvas, Controller& c)
{
    Node& screen = screenNode(canvas, "TableTypeScreen", UIScreens::TableTypeScreen, c);
    backButton(screen, c);
    Label& coins = coinsPanel(screen, {480, -292}, nullptr);
    const Vec2 size{920, 560};
    Node& card = widgets::panel(screen, "Card", {0, 40}, size, CREAM, CREAM_DARK);
    titleBand(card, size, LKeys::TABLETYPE);

    auto& modes = screen.add<GameModeScreen>();
    // The advertisement is requested from the callback given to ShowScreen and not next to the
    // call, which ties the request to the change to the main menu.
    modes.freeCoins = [&c] { c.ShowScreen(UIScreens::MainMenuScreen, [&c] { c.ShowRewardAd(); }, false); };
    modes.controller = &c;
    modes.mCoinsLabel = &coins;

    localizedLabel(card, "BetHeading", LKeys::BET, {0, -150}, {400, 40}, 28, FELT_DARK, true);
    const Vec2 chip{220, 92};
    // The three bets are centred 250 apart and are 220 wide, leaving gaps of 30. Each tag repeats
    // the amount shown in the caption, so the two must be changed together.
    modes.mHundredToggle = &choice(card, "Bet100", "100", {-250, -80}, chip, "svg/ui/coin.svg", false, "100", "");
    modes.mDoubleToggle = &choice(card, "Bet200", "200", {0, -80}, chip, "svg/ui/coin.svg", false, "200", "");
    modes.mFiveHundredToggle = &choice(card, "Bet500", "500", {250, -80}, chip, "svg/ui/coin.svg", false, "500", "");

    localizedLabel(card, "ModeHeading", LKeys::MODE, {0, 20}, {400, 40}, 28, FELT_DARK, true);
    const Vec2 mode{330, 88};
    // The heading tokens are those of the matching pages in the game rules window, so a mode
    // carries the same name in both places.
    modes.mCutModeToggle = &choice(card, "CutMode", "cut", {-185, 90}, mode, "svg/cards/suit_spade.svg", true, "",
                                   "RULES_CUT_HEAD");
    modes.mHideModeToggle = &choice(card, "HideMode", "hide", {185, 90}, mode, "svg/cards/back.svg", false, "",
                                    "RULES_HIDE_HEAD");
    // The defaults point at two of the toggles built above, the 100 bet and the cut mode.
    // bindToggles takes no arguments and works from these fields, so it comes after all of them
    // are set.
    modes.mDefaultBet = modes.mHundredToggle;
    modes.mDefaultGameMode = modes.mCutModeToggle;
    modes.bindToggles();

    UIButton& play = localizedButton(card, "PlayButton", LKeys::PLAY, PRIMARY, {0, 205}, 360);
    // The caption is found by its child name. If the button has no child called "Label",
    // mButtonText keeps its initial value instead of taking a pointer.
    if (Node* caption = play.node().child("Label"))
        modes.mButtonText = caption->get<Label>();
    play.onButtonPressAction.add([&modes] { modes.onPlay(); });
}

// --- windows --------------------------------------------------------------

void buildGuestLoginWindow(Node& canvas, Controller& c)
{
    Node& window = windowNode(canvas, "GuestLoginWindow", UIWindows::GuestLoginWindow, c);
    const Vec2 size{1060, 600};
    Node& card = windowCard(window, size, LKeys::LOGINASGUEST);

    // The ring is 190 across and the picture 176, so a gold rim of 7 shows around the avatar. The
    // first avatar stands in until another is chosen.
    Node& ring = widgets::box(card, "PreviewFrame", {-345, -88}, {190, 190});
    widgets::fill(ring, GOLD_LIGHT, GOLD_DARK, 95, CREAM, 3);
    Node& preview = widgets::box(card, "Preview", {-345, -88}, {176, 176});
    c.guestAvatarPreview = &preview.add<Sprite>("svg/avatars/avatar_00.svg");

    UIInputField& field = makeInputField(card, "NameField", {115, -88}, {600, 80}, "", NAME_FIELD_LIMIT, 32);
    // The placeholder may be null, hence the test. The hint is attached as a localized component
    // and not as fixed text, so it comes from the localization table.
    if (field.placeholder)
        field.placeholder->node().add<UILocalizedText>(LKeys::ENTERTHEGUESTNAME);
    // The submitted text is dropped here: SubmitUserName takes no argument and serves both this
    // event and the Submit button, so it has to get the name from the field kept in
    // guestNameInputField.
    field.onSubmit.add([&c](const std::string&) { c.SubmitUserName(); });
    c.guestNameInputField = &field;
    Label& hint = widgets::label(card, "NameHint", "", {115, -16}, {600, 50}, 19, CARD_RED_DARK, false, HAlign::Left);
    hint.setWrap(true);
    hint.setAutoShrink(true);
    // Aligned to the top, a short hint stays right under the field instead of floating in the
    // middle of its box; wrapping and shrinking keep a long one inside the 50 units of height.
    hint.setAlign(HAlign::Left, VAlign::Top);
    hint.node().setActive(false);
    c.guestNameHint = &hint;
    // Runs on each change of the text, so the hint, hidden at first, can follow the typing before
    // anything is submitted.
    field.onValueChanged.add([&c](const std::string& typed) { c.ShowGuestNameHint(typed); });

    ScrollRow& scroll = intro::avatarRow(card);
    // The controller needs both parts of the row: the content node as parent for the avatar
    // entries, and the scroll itself.
    c.guestAvatarParent = scroll.content;
    c.avatarScrollView = &scroll;

    UIButton& submit = localizedButton(card, "SubmitButton", LKeys::SUBMIT, PRIMARY, {0, 228}, 340);
    submit.onButtonPressAction.add([&c] { c.SubmitUserName(); });
}

// Private tables: create one, or go on to enter a friend's room code.
void buildPrivateTableWindows(Node& canvas, Controller& c)
{
    {
        Node& window = windowNode(canvas, "PrivateTableWindow", UIWindows::PrivateTableWindow, c);
        const Vec2 size{900, 460};
        Node& card = closableCard(window, size, LKeys::PRIVATETABLE);
        UIButton& create = localizedButton(card, "CreateButton", LKeys::CREATETABLE, PRIMARY, {-200, 60}, 340);
        create.onButtonPressAction.add([&c] { c.createPrivateTable(); });
        UIButton& join = localizedButton(card, "JoinButton", LKeys::JOINTABLE, SECONDARY, {200, 60}, 340);
        join.onButtonPressAction.add([&c] { c.ShowJoinTableWindow(); });
    }
    {
        Node& window = windowNode(canvas, "JoinTableWindow", UIWindows::JoinTableWindow, c);
        const Vec2 size{900, 460};
        Node& card = closableCard(window, size, LKeys::JOINTABLE);
        // The field is limited to 4 characters, the length of a room code here.
        UIInputField& field = makeInputField(card, "RoomCodeField", {0, 0}, {420, 80}, "", 4, 36);
        if (field.placeholder)
            field.placeholder->node().add<UILocalizedText>(LKeys::TABLECODE);
        // The controller hears each edit and holds the Join button's node, so it can bring the
        // button up once the typed code suits it.
        field.onValueChanged.add([&c](const std::string& typed) { c.onJoinRoomCodeTextChanged(typed); });
        field.onSubmit.add([&c](const std::string&) { c.onJoinRoomSubmit(); });
        c.joinRoomText = &field;
        UIButton& join = localizedButton(card, "JoinButton", LKeys::JOIN, PRIMARY, {0, 130}, 340);
        join.onButtonPressAction.add([&c] { c.onJoinRoomSubmit(); });
        // Hiding the button blocks only the button. The field's own submit event calls
        // onJoinRoomSubmit directly, so that method can run while the button is still hidden.
        join.node().setActive(false);
        c.joinTableButton = &join.node();
    }
}

// The flourish when the wheel stops: a ring of light that swells and fades.
ClipRef spinCompleteFlourish()
{
    auto clip = std::make_shared<KeyframeClip>();
    clip->name = "SpinCompleteFlourish";
    KeySequence done;
    done.name = "SpinComplete";
    // The ring grows from 0.7 to 1.25 while its alpha rises to 1 by 0.12 and falls to 0 by 0.6. It
    // ends invisible, just as it was built, so it needs no clearing up before the next spin.
    done.tracks = {
        {"", KeyProperty::Scale, {{0, 0.7, "", Ease::Linear}, {0.6, 1.25, "", Ease::OutQuad}}},
        {"", KeyProperty::Alpha, {{0, 0, "", Ease::Linear}, {0.12, 1, "", Ease::Linear}, {0.6, 0, "", Ease::InQuad}}},
    };
    clip->sequences = {done};
    return clip;
}

void buildDailyRewardWindow(Node& canvas, Controller& c)
{
    Node& window = windowNode(canvas, "DailyRewardWindow", UIWindows::DailyRewardWindow, c);
    const Vec2 size{1060, 640};
    Node& card = closableCard(window, size, LKeys::DAILYREWARD);

    // The manager runs the wheel and keeps pointers to the pieces made below. References to it in
    // the button callbacks stay good because the card owns it.
    auto& wheel = card.add<FortuneWheelManager>();
    wheel.uiController = &c;
    wheel.fortuneWheelWindow = &window;
    // The pointer is copied at this moment, so the main menu must already be built; otherwise the
    // manager would not get the menu's badge.
    wheel.readyBadge = c.freeRewardBadge;

    // The wheel on the felt of the left half, the pointer above it.
    const Vec2 centre{-230, 42};
    const float diameter = 450;
    // The glow is 24 wider than the wheel and made before it, so it lies behind and shows as a rim
    // of 12. It is hidden by alpha and not switched off, since alpha is what its clip animates.
    Node& glow = widgets::box(card, "SpinComplete", centre, {diameter + 24, diameter + 24});
    widgets::fill(glow, GOLD_LIGHT, GOLD, (diameter + 24) / 2);
    glow.setAlpha(0);
    wheel.SpinCompleteAnimation = &glow.add<KeyframePlayer>(spinCompleteFlourish());
    Node& circle = widgets::box(card, "Circle", centre, {diameter, diameter});
    circle.add<Sprite>("svg/ui/wheel.svg");
    wheel.Circle = &circle;
    // Sector i (from 1) stops under the pointer at (360 / n) x i degrees, so it sits that far
    // back from the top of the wheel's own drawing.
    struct Prize {
        // The weight is a relative chance that becomes the sector's Probability; it has no effect
        // on the sector's size, which is equal for all.
        int coins, weight;
    };
    // The value of a spin stays a little under its price, and even the smallest prize lets a
    // player with no coins sit at the cheapest table again.
    const Prize prizes[] = {{150, 26}, {750, 4}, {200, 22}, {400, 9}, {250, 17}, {1500, 2}, {300, 13}, {500, 7}};
    // The weights add up to 100, so each reads as a percentage. Drawn in those proportions a spin
    // returns 295.5 coins on average, the figure to work out again when a prize changes. Adding or
    // removing a prize also changes n, and with it every angle.
    const int n = static_cast<int>(std::size(prizes));
    const float radius = diameter / 2 * 0.66f;
    for (int i = 0; i < n; ++i) {
        // With eight sectors the first has a stop angle of 45, so it is placed at -45: x = 148.5 x
        // sin(-45) and y = -148.5 x cos(-45), both about -105, up and to the left. Turning the
        // wheel by 45 brings it to the top. The last comes to -360 and starts at the top.
        const float angle = -static_cast<float>(wheel::stopAngle(n, i + 1));
        const float rad = angle * 3.14159265f / 180;
        Node& slot = widgets::box(circle, "Sector_" + std::to_string(i + 1),
                                  {radius * std::sin(rad), -radius * std::cos(rad)}, {150, 48});
        // The label turns by the same angle as its place on the wheel, so it stands upright when
        // its sector reaches the pointer.
        slot.setRotation(angle);
        Label& value = widgets::label(slot, "Value", "", {0, 0}, {150, 48}, 34, CREAM, true);
        FortuneWheelSector sector;
        sector.ValueTextObject = &value;
        sector.RewardValue = prizes[i].coins;
        sector.Probability = prizes[i].weight;
        FortuneWheelManager* manager = &wheel;
        const int coins = prizes[i].coins;
        // The amount is captured by value because the prize table and the loop's variables are
        // gone by the time a spin ends. The manager is captured as a pointer to the component
        // owned by the card.
        sector.RewardCallback = [manager, coins] { manager->RewardCoins(coins); };
        // The position in Sectors has to match the angle used above, since a sector is numbered by
        // i + 1 when its stop angle is worked out.
        wheel.Sectors.push_back(sector);
    }
    // The pointer is a child of the card and not of the circle, so it stays still while the wheel
    // turns. Its centre lies at 42 - 225 + 6 = -177, just inside the rim at -183, so its lower
    // half reaches over the sectors.
    Node& pointer = widgets::box(card, "Pointer", {centre.x, centre.y - diameter / 2 + 6}, {70, 84});
    pointer.add<Sprite>("svg/ui/wheel_pointer.svg");

    // The right half: the balance, the last change, the spin button and the wait.
    const float right = 265;
    Node& coins = widgets::box(card, "CoinsPanel", {right, -150}, {300, 80});
    widgets::fill(coins, FELT_LIGHT, FELT_DARK, 40, GOLD_DARK, 2);
    Node& coin = widgets::box(coins, "Coin", {-105, 0}, {60, 60});
    coin.add<Sprite>("svg/ui/coin.svg");
    wheel.CurrentCoinsText = &widgets::label(coins, "Coins", "0", {30, 0}, {190, 54}, 38, GOLD_LIGHT, true,
                                             HAlign::Left);
    wheel.CurrentCoinsText->setAutoShrink(true);
    wheel.DeltaCoinsText = &widgets::label(card, "DeltaCoins", "", {right, -72}, {300, 56}, 44, CARD_RED, true);
    // The change is hidden until there is one to show, while the balance next to it is always
    // present.
    wheel.DeltaCoinsText->node().setActive(false);

    // The free and paid buttons occupy the same place, so only one should be visible at a time;
    // the manager holds both to switch them. Both call the same method without saying which was
    // pressed, so the manager itself has to work out whether a spin costs coins.
    UIButton& free = localizedButton(card, "FreeTurnButton", LKeys::FREESPIN, PRIMARY, {right, 40}, 340);
    free.onButtonPressAction.add([&wheel] { wheel.TurnWheelButtonClick(); });
    wheel.FreeTurnButton = &free;
    UIButton& paid = localizedButton(card, "PaidTurnButton", LKeys::PAIDSPIN, SECONDARY, {right, 40}, 340);
    // The price beside the caption: the house button centres its own caption, so this face
    // takes its place.
    if (Node* caption = paid.node().child("Label"))
        caption->setActive(false);
    // Raised by half of BUTTON_EDGE so that the row is centred on the button's face and not on its
    // full height with the lower edge. The caption ends at 27, the coin spans 32 to 72, and the
    // amount starts at 72.
    Node& face = widgets::box(paid.node(), "Face", {0, -theme::BUTTON_EDGE / 2}, {340, 56});
    face.setTag("NonButtonChild");
    localizedLabel(face, "Caption", LKeys::PAIDSPIN, {-58, 0}, {170, 50}, 30, CREAM, true, HAlign::Right);
    Node& costCoin = widgets::box(face, "Coin", {52, 0}, {40, 40});
    costCoin.add<Sprite>("svg/ui/coin.svg");
    // The price is turned into text once, while the window is built. A later change to TurnCost
    // would not reach this label.
    widgets::label(face, "Amount", std::to_string(wheel.TurnCost), {112, 0}, {80, 44}, 30, GOLD_LIGHT, true,
                   HAlign::Left);
    paid.onButtonPressAction.add([&wheel] { wheel.TurnWheelButtonClick(); });
    wheel.PaidTurnButton = &paid;

    Node& wait = widgets::box(card, "NextTurnTimer", {right, 150}, {360, 100});
    localizedLabel(wait, "Heading", LKeys::NEXTFREETURN, {0, -22}, {360, 36}, 26, FELT_DARK, true);
    wheel.NextFreeTurnTimerText = &widgets::label(wait, "Time", "", {0, 22}, {360, 46}, 38, INK, true);
    // The heading and the time share this node, so the manager can remove the whole wait in one
    // step when a free turn is available.
    wheel.NextTurnTimerWrapper = &wait;
    c.freeRewardManager = &wheel;
}

void buildTitleNewsWindow(Node& canvas, Controller& c)
{
    Node& window = windowNode(canvas, "TitleNewsWindow", UIWindows::TitleNewsWindow, c);
    const Vec2 size{960, 560};
    Node& card = closableCard(window, size, LKeys::NEWS);
    const float top = -size.y / 2;
    // News texts are the backend's data: shown as they come, never read as markup.
    c.titleNewsTitleText = &widgets::label(card, "NewsTitle", "", {0, top + 130}, {size.x - 120, 48}, 32, FELT_DARK,
                                           true);
    c.titleNewsTitleText->setAutoShrink(true);
    // The body has 330 units of height for text of unknown length: it wraps first and shrinks when
    // that is not enough, and top alignment keeps a short item near its title.
    c.titleNewsBodyText = &widgets::label(card, "NewsBody", "", {0, 60}, {size.x - 140, 330}, 25, INK, false,
                                          HAlign::Left);
    c.titleNewsBodyText->setWrap(true);
    c.titleNewsBodyText->setAutoShrink(true);
    c.titleNewsBodyText->setAlign(HAlign::Left, VAlign::Top);
}

// One entry of the catalogue: a tile with the game's icon; a tap opens its store page.
UIMoreGamesItem& moreGamesItem(Node& grid, const std::string& name)
{
    Node& tile = widgets::box(grid, name, {0, 0}, {170, 170});
    // A tile stays hidden until its maker turns it on, so an entry without a game or icon does not
    // appear. Its position of {0, 0} is likewise only a start.
    tile.setActive(false);
    Node& shadow = widgets::box(tile, "Shadow", {0, SHADOW_OFFSET / 2}, {170, 170});
    shadow.setTag("NonButtonChild");
    widgets::fill(shadow, SHADOW, SHADOW, 34);
    Node& face = widgets::box(tile, "Face", {0, 0}, {170, 170});
    face.setTag("NonButtonChild");
    widgets::fill(face, CREAM, CREAM_DARK, 34, GOLD_DARK, 3);
    Node& picture = widgets::box(tile, "Icon", {0, 0}, {146, 146});
    picture.setTag("NonButtonChild");
    auto& item = tile.add<UIMoreGamesItem>();
    // The item gets its sprite, label and button as pointers. No picture, name or press action is
    // given here, as those depend on the game the tile comes to stand for.
    item.icon = &picture.add<Sprite>();
    item.nameLabel = &widgets::label(tile, "Name", "", {0, 98}, {180, 26}, 20, INK, true);
    item.button = &tile.add<UIButton>();
    item.button->buttonPressedColor = CREAM_DARK;
    return item;
}

void buildMoreGamesWindow(Node& canvas, Controller& c)
{
    Node& window = windowNode(canvas, "MoreGamesWindow", UIWindows::MoreGamesWindow, c);
    auto* win = window.get<UIWindow>();
    const Vec2 size{1040, 600};
    Node& card = closableCard(window, size, LKeys::MOREGAMES);
    // The grid starts empty and only marks out the area; tiles are made later through the function
    // stored in panel.icon.
    Node& grid = widgets::box(card, "Grid", {0, 28}, {size.x - 80, 420});
    // This note occupies the same area as the grid and starts hidden, so the two take turns
    // depending on whether there are games to show.
    Label& empty = localizedLabel(card, "EmptyNote", LKeys::CHECKCONNECTION, {0, 40}, {size.x - 160, 80}, 26, INK_SOFT);
    empty.setWrap(true);
    empty.node().setActive(false);

    // The maker's page in the store, in the card's foot; the store's name reads the same in
    // every language.
    Node& page = widgets::box(card, "DeveloperPageButton", {0, size.y / 2 - 40}, {360, 44});
    Node& pageIcon = widgets::box(page, "Icon", {-148, 0}, {26, 26});
    pageIcon.add<Sprite>("svg/ui/play.svg").setColor(FELT);
    widgets::label(page, "Label", "Google Play \u203a", {18, 0}, {280, 36}, 24, FELT, true, HAlign::Left);
    UIButton& pageButton = page.add<UIButton>();
    pageButton.buttonPressedColor = FELT_DARK;
    pageButton.onButtonPressAction.add([&c] { c.ShowDeveloperPage(); });

    auto& panel = card.add<UIMoreGamesPanel>();
    panel.window = win;
    panel.grid = &grid;
    panel.emptyNote = &empty.node();
    // The tile builder is handed over as a plain function, so the panel can make as many tiles as
    // it needs without knowing how they look.
    panel.icon = moreGamesItem;
    // Each of the three readers gets a child node of its own under the card, and the panel holds a
    // pointer to each as a possible source of games.
    panel.playStoreMoreGames = &card.addChild("PlayStoreReader").add<MG_GooglePlayStore>();
    panel.iTunesMoreGames = &card.addChild("ItunesReader").add<MG_Itunes>();
    auto& own = card.addChild("OwnServerReader").add<MG_OwnServer>();
    own.Settings.emplace();
    panel.ownServerMoreGames = &own;
}

void buildKiteAdsWindow(Node& canvas, Controller& c)
{
    Node& window = windowNode(canvas, "KiteAdsWindow", UIWindows::KiteAdsWindow, c);
    const Vec2 size{900, 540};
    // The card's place is named because it is used twice: to build the card and as the panel's
    // dialogInitPos. The two must agree, or the card would not return to where it was built;
    // buttonRest plays the same part for the visit button.
    const Vec2 rest{0, -40};
    Node& card = widgets::panel(window, "Card", rest, size, CREAM, CREAM_DARK);
    titleBand(card, size, LKeys::CHECKOUTNEWGAME);
    // The frame is 12 larger than the banner in both directions, which leaves a dark border of 6
    // around the picture.
    Node& frame = widgets::box(card, "BannerFrame", {0, 40}, {size.x - 72, 404});
    widgets::fill(frame, FELT_DARK, FELT_DEEP, 18, GOLD_DARK, 3);
    Node& banner = widgets::box(card, "Banner", {0, 40}, {size.x - 84, 392});
    Sprite& picture = banner.add<Sprite>();

    Node& close = widgets::box(card, "CloseButton", {size.x / 2 - 48, -size.y / 2 + 40}, {54, 54});
    widgets::fill(close, CARD_RED, CARD_RED_DARK, 27, shade(CARD_RED, 0.4f), 2);
    Node& cross = widgets::box(close, "Icon", {0, 0}, {28, 28});
    cross.setTag("NonButtonChild");
    cross.add<Sprite>("svg/ui/close.svg");
    UIButton& closeButton = close.add<UIButton>();

    const Vec2 buttonRest{0, 290};
    // The visit button is a child of the window and not of the card, so the panel can move the two
    // separately. The card ends at -40 + 270 = 230, above the button's centre at 290.
    UIButton& visit = localizedButton(window, "VisitButton", LKeys::GET, PRIMARY, buttonRest, 360);

    auto& panel = window.add<UIKiteAdsPanel>();
    panel.panel = &window;
    panel.dialog = &card;
    panel.visitStoreButton = &visit.node();
    panel.closeStoreButton = &close;
    panel.adBannerImage = &picture;
    panel.checkOutButton = &visit;
    // No action is attached here, as the close and visit buttons are given to the panel as they
    // are.
    panel.closeButton = &closeButton;
    panel.visitStoreButtonInitPos = buttonRest;
    panel.dialogInitPos = rest;
    // The panel reports events through this function, so it does not depend on IntroServices
    // itself. The lambda captures nothing and so has no lifetime to watch.
    panel.logEvent = [](GameEvents name, const EventBody& body) { IntroServices::LogEvent(name, body); };
    // The controller shares the banner and the visit button with the panel, so a change made by
    // one is seen by the other.
    c.adBannerImage = &picture;
    c.checkOutButton = &visit;
}

void buildRulesWindow(Node& canvas, Controller& c, const char* name, UIWindows id, LKeys title,
                      std::vector<RulesPage> pages)
{
    // Both rule books come from this one builder and differ only in name, id, title and pages. The
    // UIWindow is fetched from the node because the close mark needs the window it is to close.
    Node& windowNodeRef = windowNode(canvas, name, id, c);
    auto* window = windowNodeRef.get<UIWindow>();
    const Vec2 size{1040, 630};
    Node& card = widgets::panel(windowNodeRef, "Card", {0, 0}, size, CREAM, CREAM_DARK);
    titleBand(card, size, title);
    const float top = -size.y / 2;

    closeMark(card, size, window);

    auto& book = card.add<RulesPages>();
    // The list was taken by value, so it can be moved into the book without another copy; pages is
    // not to be read after this line.
    book.pages = std::move(pages);
    book.heading = &widgets::label(card, "Heading", "", {0, top + 126}, {size.x - 120, 46}, 32, FELT_DARK, true);
    book.heading->setAutoShrink(true);
    book.body = &widgets::label(card, "Body", "", {0, 10}, {size.x - 140, 300}, 25, INK, false, HAlign::Left);
    book.body->setWrap(true);
    book.body->setAutoShrink(true);
    book.body->setAlign(HAlign::Left, VAlign::Top);
    book.pictureStage = &widgets::box(card, "Picture", {0, 104}, {size.x - 160, rulesPictures::HEIGHT});
    // The full body is 300 high around y = 10 and so reaches down to 160, over the picture placed
    // at 104. Pages with a picture use this height of 156 instead, which makes room for it.
    book.bodySizeWithPicture = {size.x - 140, 156};
    book.caption = &widgets::label(card, "Caption", "", {0, 206}, {size.x - 160, 44}, 21, INK_SOFT, false);
    book.caption->setWrap(true);
    book.caption->setAutoShrink(true);
    book.pageLabel = &widgets::label(card, "PageLabel", "", {0, size.y / 2 - 56}, {200, 40}, 24, FELT_DARK, true);
    book.previousButton = &widgets::button(card, "PreviousButton", "\u25C0", SECONDARY, {-300, size.y / 2 - 56}, 120);
    book.nextButton = &widgets::button(card, "NextButton", "\u25B6", SECONDARY, {300, size.y / 2 - 56}, 120);
    // The binding takes no arguments and relies on the two button pointers, so it has to come
    // after both are set.
    book.bindButtons();
}

void buildRulesWindows(Node& canvas, Controller& c)
{
    // A page gives its heading, body and caption tokens, then a localization key, then a function
    // that draws its picture. Captions and drawing functions come in pairs: a page with neither
    // shows text only.
    buildRulesWindow(canvas, c, "GameRulesWindow", UIWindows::GameRulesWindow, LKeys::GAMERULES,
                     {
                         {"RULES_GOAL_HEAD", "RULES_GOAL", "", {}, {}},
                         {"RULES_DEAL_HEAD", "RULES_DEAL", "", {}, {}},
                         {"RULES_MINDIS_HEAD", "RULES_MINDIS", "TUT_MINDI", {}, rulesPictures::mindis},
                         {"RULES_PLAY_HEAD", "RULES_PLAY", "", {}, {}},
                         {"RULES_TRUMP_HEAD", "RULES_TRUMP", "", {}, {}},
                         {"RULES_CUT_HEAD", "RULES_CUT", "TUT_CUT", {}, rulesPictures::cut},
                         {"RULES_HIDE_HEAD", "RULES_HIDE", "TUT_HIDDEN", {}, rulesPictures::hidden},
                         {"RULES_WIN_HEAD", "RULES_WIN", "", {}, {}},
                         {"RULES_COT_HEAD", "RULES_COT", "", {}, {}},
                         {"RULES_COINS_HEAD", "RULES_COINS", "", {}, {}},
                     });
    // The first page has no heading token and names a localization key instead, so its heading is
    // the window's own title. The other pages leave the key at its default and use tokens.
    buildRulesWindow(canvas, c, "HowToPlayWindow", UIWindows::HowToPlayWindow, LKeys::HOWTOPLAY,
                     {
                         {"", "HOWTO_INTRO", "", LKeys::HOWTOPLAY, {}},
                         {"HOWTO_START_HEAD", "HOWTO_START", "", {}, {}},
                         {"HOWTO_TURN_HEAD", "HOWTO_TURN", "TUT_FOLLOW", {}, rulesPictures::followSuit},
                         {"HOWTO_HIDE_HEAD", "HOWTO_HIDE", "", {}, {}},
                         {"HOWTO_SCORE_HEAD", "HOWTO_SCORE", "", {}, {}},
                         {"HOWTO_END_HEAD", "HOWTO_END", "", {}, {}},
                         {"HOWTO_TIPS_HEAD", "HOWTO_TIPS", "", {}, {}},
                     });
}

} // namespace

void buildIntroScene(Node& root)
{
    // The shared backdrop is the canvas's first child, so screens and windows added afterwards lie
    // over it and it stays still while they slide.
    Node& canvas = widgets::sceneCanvas(root);
    background(widgets::box(canvas, "Backdrop", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT}), canvas);
    // All builders write into this controller or capture it, so it must exist before the first of
    // them runs. Being a component of the canvas, it lives as long as the nodes it points to.
    auto& controller = canvas.add<IntroScreenUIController>();

    // Later siblings lie over earlier ones, so the screens are built before the language chooser
    // and the windows.
    buildSplashScreen(canvas, controller);
    buildLoginScreen(canvas, controller);
    buildMainMenu(canvas, controller);
    buildSettingsScreen(canvas, controller);
    buildTableTypeScreen(canvas, controller);
    buildLanguageChooser(canvas, controller);
    buildGuestLoginWindow(canvas, controller);
    buildRulesWindows(canvas, controller);
    // This has to follow buildMainMenu, which sets the freeRewardBadge pointer that the wheel's
    // manager copies.
    buildDailyRewardWindow(canvas, controller);
    buildTitleNewsWindow(canvas, controller);
    buildPrivateTableWindows(canvas, controller);
    buildMoreGamesWindow(canvas, controller);
    buildKiteAdsWindow(canvas, controller);
    buildAccountWindows(canvas, controller);
    // Added after all screens and windows, so that dialogs appear over whichever of them is open.
    widgets::dialogLayer(canvas);

    // The handler has nothing to draw, so its node hangs from the root beside the canvas and not
    // inside it. The controller reaches it through the pointer stored on the next line.
    Node& notifications = root.addChild("LocalNotificationHandler");
    controller.localNotificationHandler = &notifications.add<LocalNotificationHandler>();
}

} // namespace mindi
