/*
 * Builds the node trees of the profile, profile editing, leaderboard, achievements and friends
 * windows in code. Each window builder makes a window node and a card, adds the panel component,
 * and gives the panel pointers to the labels, pictures and buttons it will fill later. Lists go
 * through RecyclingListView: the builder sets its measures and a makeRow callback, and calls the
 * panel's bindView or bindViews last, once the view and its controls are in place. Positions are
 * offsets from the parent's centre, with y growing downwards. buildAccountWindows runs the
 * builders and connects them to the controller and the login state.
 */
#include "ui/intro/AccountWindows.h"

#include "account/PlayFabManager.h"
#include "framework/Theme.h"
#include "framework/UIAnimator.h"
#include "framework/UIButton.h"
#include "framework/UIController.h"
#include "framework/UIInputField.h"
#include "framework/UILocalizedText.h"
#include "framework/UIWindow.h"
#include "framework/Widgets.h"
#include "ui/RecyclingListView.h"
#include "ui/UIAchievementsNotification.h"
#include "ui/intro/GuestName.h"
#include "ui/intro/IntroScreenUIController.h"
#include "ui/intro/IntroWidgets.h"
#include "ui/intro/ProfileWindows.h"
#include "ui/intro/UIAchievementsPanel.h"
#include "ui/intro/UIFriendsPanel.h"
#include "ui/intro/UILeaderboardPanel.h"
#include "ui/intro/UINotificationPanels.h"
#include "ui/intro/VersionCheck.h"

#include <string>
#include <utility>

namespace mindi {

namespace {

using namespace theme;
using Controller = IntroScreenUIController;
using intro::localizedButton;
using intro::localizedLabel;

const char* PRIMARY = "ButtonStyle_Primary";
const char* SECONDARY = "ButtonStyle_Secondary";
const char* DANGER = "ButtonStyle_Danger";

// The wheel turns from 0 to -360 degrees in 1.2 seconds; the end looks the same as the start, so
// the loop shows no jump. It starts hidden, and whoever keeps the returned node has to switch it
// on.
Node& spinner(Node& parent, Vec2 pos, float size)
{
    Node& wheel = widgets::box(parent, "Loader", pos, {size, size});
    wheel.add<Sprite>("svg/ui/loading_wheel.svg");
    auto& spin = wheel.add<UIAnimator>();
    spin.rotate = true;
    spin.rotateZFrom = 0;
    spin.rotateZTo = -360;
    spin.rotateLoopType = AnimatorLoop::Loop;
    spin.rotateTime = 1.2f;
    wheel.setActive(false);
    return wheel;
}

// A round picture in a gold ring.
Sprite& framedPicture(Node& parent, const char* name, Vec2 pos, float size)
{
    // The ring is a full disc lying under the picture and 8 units wider, so a 4-unit rim shows all
    // round: a picture of 176 gets a ring of 184 with radius 92. The two are siblings, so hiding
    // the picture's node leaves the ring standing.
    Node& ring = widgets::box(parent, std::string(name) + "Frame", pos, {size + 8, size + 8});
    widgets::fill(ring, GOLD_LIGHT, GOLD_DARK, (size + 8) / 2);
    Node& picture = widgets::box(parent, name, pos, {size, size});
    // A stock avatar stands in until the owner of the returned sprite sets another picture.
    return picture.add<Sprite>("svg/avatars/avatar_00.svg");
}

// The fill starts at width 0, so the bar looks empty until its LevelSlider is given a value. Half
// the height as the corner radius makes both ends round.
LevelSlider& levelBar(Node& parent, const char* name, Vec2 pos, Vec2 size)
{
    Node& bar = widgets::box(parent, name, pos, size);
    widgets::fill(bar, Color::rgb(0, 0, 0, 60), Color::rgb(0, 0, 0, 80), size.y / 2);
    Node& fill = widgets::box(bar, "Fill", {0, 0}, {0, size.y});
    widgets::fill(fill, GOLD_LIGHT, GOLD_DARK, size.y / 2);
    return bar.add<LevelSlider>();
}

// The up and down arrows beside a list.
std::pair<UIButton*, UIButton*> listArrows(Node& card, Vec2 listPos, Vec2 listSize)
{
    // The arrows stand in a column 44 units right of the list's edge. A list 880 wide centred at
    // -30 ends at 410, which puts the column at 454.
    const float x = listPos.x + listSize.x / 2 + 44;
    // An offset of 32, half the arrow's own height, lines the upper arrow up with the top of the
    // list and the lower one with its bottom. For a list 384 high centred at 104 the arrows sit at
    // -56 and 264.
    UIButton& up = widgets::button(card, "ScrollUp", "\u25B2", SECONDARY, {x, listPos.y - listSize.y / 2 + 32}, 64, 64);
    UIButton& down = widgets::button(card, "ScrollDown", "\u25BC", SECONDARY, {x, listPos.y + listSize.y / 2 - 32}, 64,
                                     64);
    return {&up, &down};
}

// The arrows and, on a rail between them, the thumb that shows where the view is.
void listControls(Node& card, RecyclingListView& view, Vec2 listPos, Vec2 listSize)
{
    // Serves a card with a single list, where the view itself owns the arrows. The leaderboard
    // calls listArrows directly instead, since its two lists share one pair.
    auto [up, down] = listArrows(card, listPos, listSize);
    view.upButton = up;
    view.downButton = down;
    const float x = listPos.x + listSize.x / 2 + 44;
    // The two arrows take 128 of the list's height and the other 42 are left as gaps of 21 above
    // and below the rail. A list of 500 gets a rail of 330.
    Node& rail = widgets::box(card, "Rail", {x, listPos.y}, {8, listSize.y - 170});
    widgets::fill(rail, Color::rgb(0, 0, 0, 30), Color::rgb(0, 0, 0, 30), 4);
    Node& thumb = widgets::box(rail, "Thumb", {0, 0}, {8, 40});
    widgets::fill(thumb, FELT_LIGHT, FELT, 4);
    view.thumb = &thumb;
    // Called after both buttons are assigned, because it works on the pointers the view holds at
    // that moment.
    view.bindButtons();
}

// Sets the measures but not makeRow; the caller has to supply that before the panel binds the
// view.
RecyclingListView& listView(Node& card, const char* name, Vec2 pos, Vec2 size, float rowHeight, float spacing)
{
    Node& n = widgets::box(card, name, pos, size);
    auto& view = n.add<RecyclingListView>();
    view.rowHeight = rowHeight;
    view.spacing = spacing;
    return view;
}

// A row's plate: cream on cream with a soft rim.
void rowPlate(Node& row)
{
    widgets::fill(row, Color::rgb(0xff, 0xfb, 0xf0), Color::rgb(0xf6, 0xea, 0xcb), 16, Color::rgb(0, 0, 0, 28), 2);
}

// --- profile -----------------------------------------------------------------------------

void statTile(Node& parent, const char* name, LKeys caption, Vec2 pos, Label*& value, const char* icon)
{
    Node& tile = widgets::box(parent, name, pos, {250, 108});
    widgets::fill(tile, FELT_LIGHT, FELT_DARK, 20, GOLD_DARK, 2);
    Node& picture = widgets::box(tile, "Icon", {-92, 0}, {48, 48});
    picture.add<Sprite>(icon);
    Label& head = localizedLabel(tile, "Caption", caption, {30, -24}, {170, 34}, 21, CREAM_DARK, true, HAlign::Left);
    head.setAutoShrink(true);
    // The parameter is a reference to the panel's own pointer, so this assignment is what connects
    // the tile to the panel. The dashes show until the panel writes a number.
    value = &widgets::label(tile, "Value", "--", {30, 16}, {170, 48}, 36, GOLD_LIGHT, true, HAlign::Left);
    value->setAutoShrink(true);
}

// The press handlers keep a reference to the controller, which therefore has to outlive the
// window.
void buildProfileWindow(Node& canvas, Controller& c)
{
    Node& window = intro::windowNode(canvas, "ProfileWindow", UIWindows::ProfileWindow, c);
    const Vec2 size{1040, 610};
    Node& card = intro::closableCard(window, size, LKeys::PLAYERSTATS);
    auto& panel = window.add<UIProfilePanel>();
    panel.controller = &c;

    // The player on the left: picture, name, level and its bar.
    const float left = -300;
    Node& plate = widgets::box(card, "PlayerPlate", {left, 40}, {360, 430});
    widgets::fill(plate, Color::rgb(0xff, 0xfb, 0xf0), CREAM_DARK, 22, Color::rgb(0, 0, 0, 30), 2);
    panel.profileWindowPlayerProfileSprite = &framedPicture(card, "Avatar", {left, -70}, 176);
    // The spinner shares the avatar's centre and is added after it, so it turns on top of the
    // picture while that loads.
    panel.profileLoader = &spinner(card, {left, -70}, 64);
    panel.profileWindowPlayerNameLabel = &widgets::label(card, "Name", "", {left, 56}, {330, 50}, 34, FELT_DARK, true);
    panel.profileWindowPlayerNameLabel->setAutoShrink(true);
    panel.profileWindowPlayerLevelLabel = &widgets::label(card, "Level", "", {left, 106}, {330, 36}, 25, INK_SOFT,
                                                          true);
    panel.profileWindowProfileLevelSlider = &levelBar(card, "LevelSlider", {left, 146}, {280, 18});
    UIButton& update = localizedButton(card, "UpdateProfileButton", LKeys::UPDATEPROFILE, SECONDARY, {left, 202}, 300);
    update.onButtonPressAction.add([&c] { c.ShowUpdateProfileWindow(); });
    panel.updateProfileButton = &update.node();

    // The numbers on the right.
    Node& stats = widgets::box(card, "Stats", {170, -10}, {540, 360});
    statTile(stats, "Coins", LKeys::COINS, {-135, -120}, panel.profileWindowPlayerCoinsLabel, "svg/ui/coin.svg");
    statTile(stats, "GamesPlayed", LKeys::GAMESPLAYED, {135, -120}, panel.profileWindowGamePlayedStatsLabel,
             "svg/ui/play.svg");
    statTile(stats, "GamesWon", LKeys::GAMESWON, {-135, 0}, panel.profileWindowGamesWonLabel, "svg/ui/trophy.svg");
    statTile(stats, "WinPercent", LKeys::WINPERCENT, {135, 0}, panel.profileWindowWinPercentLabel, "svg/ui/chip.svg");
    statTile(stats, "Rank", LKeys::RANK, {-135, 120}, panel.profileWindowRankLabel, "svg/ui/star.svg");

    // Lined up with the right column of tiles: the stats box at 170 plus the tile offset of 135
    // gives 305. The free cell's centre is at -10 + 120 = 110, and the button sits 100 below that.
    UIButton& logOut = localizedButton(card, "LogOutButton", LKeys::LOGOUT, DANGER, {305, 110 + 100}, 250);
    logOut.onButtonPressAction.add([&c] { c.LogOutFromPlayfab(); });
}

void buildUpdateProfileWindow(Node& canvas, Controller& c)
{
    Node& window = intro::windowNode(canvas, "UpdateProfileWindow", UIWindows::UpdateProfileWindow, c);
    const Vec2 size{1060, 600};
    // A plain windowCard rather than a closableCard, because the close button made below has to go
    // through the panel.
    Node& card = intro::windowCard(window, size, LKeys::UPDATEPROFILE);
    auto& panel = window.add<UIUpdateProfilePanel>();
    panel.controller = &c;
    // The controller keeps this pointer so that it can reach the panel directly, besides the
    // window node.
    c.updateProfilePanel = &panel;

    // Its close goes back to the profile window.
    Node& close = widgets::box(card, "CloseButton", {size.x / 2 - 48, -size.y / 2 + 40}, {54, 54});
    widgets::fill(close, CARD_RED, CARD_RED_DARK, 27, shade(CARD_RED, 0.4f), 2);
    Node& cross = widgets::box(close, "Icon", {0, 0}, {28, 28});
    cross.setTag("NonButtonChild");
    cross.add<Sprite>("svg/ui/close.svg");
    close.add<UIButton>().onButtonPressAction.add([&panel] { panel.CloseUpdateProfileWindow(); });

    panel.preview = &framedPicture(card, "Preview", {-345, -88}, 176);
    // The field gets an empty placeholder text; the wording comes from the UILocalizedText added
    // to the placeholder's node, when the field has one.
    UIInputField& field = makeInputField(card, "NameField", {115, -88}, {600, 80}, "", NAME_FIELD_LIMIT, 32);
    if (field.placeholder)
        field.placeholder->node().add<UILocalizedText>(LKeys::ENTERTHEGUESTNAME);
    // Submitting from the field and pressing the button below end in the same method. The
    // submitted text is ignored here, so the panel has to read it from updateGuestNameInputField,
    // assigned next.
    field.onSubmit.add([&panel](const std::string&) { panel.SubmitUpdateUserName(); });
    panel.updateGuestNameInputField = &field;

    ScrollRow& scroll = intro::avatarRow(card);
    panel.updateGuestAvatarParent = scroll.content;
    panel.updateAvatarScrollView = &scroll;

    UIButton& submit = localizedButton(card, "SubmitButton", LKeys::SUBMIT, PRIMARY, {0, 228}, 340);
    submit.onButtonPressAction.add([&panel] { panel.SubmitUpdateUserName(); });
}

// --- leaderboard ---------------------------------------------------------------------------

Node& leaderboardRow(Node& content, int slot, float width, float height)
{
    // The slot serves to name the node and says nothing of the player's standing. The row is built
    // blank, and its UILeaderboardItem holds the pointers through which an entry is written into
    // it.
    Node& row = widgets::box(content, "Row_" + std::to_string(slot), {0, 0}, {width, height});
    rowPlate(row);
    auto& item = row.add<UILeaderboardItem>();
    // As large as the row and added before the badge, picture and texts, so it colours the
    // background without covering them. It stays hidden until the item marks the row as the
    // player's own.
    Node& band = widgets::box(row, "OwnBand", {0, 0}, {width, height});
    widgets::fill(band, GOLD_LIGHT, GOLD, 16, GOLD_DARK, 2);
    band.setActive(false);
    item.ownHighlight = &band;
    Node& badge = widgets::box(row, "RankBadge", {-width / 2 + 52, 0}, {64, 44});
    widgets::fill(badge, FELT_LIGHT, FELT_DARK, 22);
    item.standingLabel = &widgets::label(badge, "Rank", "", {0, 0}, {60, 38}, 24, GOLD_LIGHT, true);
    item.standingLabel->setAutoShrink(true);
    item.profilePic = &framedPicture(row, "Avatar", {-width / 2 + 130, 0}, height - 14);
    item.loader = &spinner(row, {-width / 2 + 130, 0}, 36);
    // Labels are placed by their centre, so 180 is the left edge and 230 half of the width of 460.
    // In a row 880 wide the name runs from -260 to 200, just short of the add button, which begins
    // at 204.
    item.nameLabel = &widgets::label(row, "Name", "", {-width / 2 + 180 + 230, 0}, {460, height - 10},
                                     UILeaderboardItem::FONT_SIZE, INK, true, HAlign::Left);
    item.nameLabel->setAutoShrink(true);
    // Starts at the name's left edge: 180 plus half of its own width of 120.
    Node& underline = widgets::box(row, "Underline", {-width / 2 + 180 + 60, height / 2 - 12}, {120, 3});
    widgets::fill(underline, FELT_DARK, FELT_DARK, 1);
    underline.setActive(false);
    item.underline = &underline;
    UIButton& add = intro::iconButton(row, "AddFriend", "svg/ui/friends.svg", {width / 2 - 212, 0}, height - 16);
    // The handler holds the row's item and not a player, so the press is answered by the item with
    // whatever entry it has at that moment.
    add.onButtonPressAction.add([&item] { item.AddFriend(); });
    item.addFriendButton = &add;
    // The button helper returns just the button, so its picture is looked up by node name. If that
    // child is not found, addFriendIcon keeps its earlier value.
    if (Node* icon = add.node().child("Icon"))
        item.addFriendIcon = icon->get<Sprite>();
    // A small gold "+" says the button adds.
    Node& plus = widgets::box(add.node(), "Plus", {16, -15}, {20, 20});
    plus.setTag("NonButtonChild");
    widgets::fill(plus, GOLD_LIGHT, GOLD, 10, FELT_DARK, 1.5f);
    widgets::label(plus, "Sign", "+", {0, -1}, {20, 20}, 18, FELT_DEEP, true);
    // Hidden by default; the item holds the button and decides for which entries it appears.
    add.node().setActive(false);
    Node& star = widgets::box(row, "Star", {width / 2 - 150, 0}, {34, 34});
    star.add<Sprite>("svg/ui/star.svg");
    item.scoreLabel = &widgets::label(row, "Score", "", {width / 2 - 70, 0}, {110, height - 10}, 30, FELT_DARK, true,
                                      HAlign::Left);
    return row;
}

// Hands the marker back through the arrow reference, straight into the panel's member. Both tabs'
// markers are left visible here, and showing the right one is up to the panel.
UIButton& tabButton(Node& card, const char* name, LKeys caption, Vec2 pos, Node*& arrow)
{
    UIButton& tab = localizedButton(card, name, caption, PRIMARY, pos, 260);
    Node& mark = widgets::box(tab.node(), "Arrow", {0, 44}, {26, 14});
    mark.setTag("NonButtonChild");
    widgets::fill(mark, CARD_RED, CARD_RED_DARK, 7);
    arrow = &mark;
    return tab;
}

void buildLeaderboardWindow(Node& canvas, Controller& c)
{
    Node& window = intro::windowNode(canvas, "LeaderboardWindow", UIWindows::LeaderboardWindow, c);
    auto* win = window.get<UIWindow>();
    const Vec2 size{1060, 650};
    Node& card = intro::closableCard(window, size, LKeys::LEADERBOARD);
    // The upper edge of the card, from which the tabs and headings are measured. With a height of
    // 650 it is -325, so the tabs sit at -195 and the headings at -125, above a list that begins
    // at 96 - 192 = -96.
    const float top = -size.y / 2;

    auto& panel = window.add<UILeaderboardPanel>();
    panel.leaderboardWindow = win;
    panel.globalTab = &tabButton(card, "GlobalTab", LKeys::GLOBAL, {-150, top + 130}, panel.globalLeaderboardArrow);
    panel.weeklyTab = &tabButton(card, "WeeklyTab", LKeys::WEEKLY, {150, top + 130}, panel.weeklyLeaderboardArrow);
    panel.globalTab->onButtonPressAction.add([&panel] { panel.ShowGlobalLeaderboard(); });
    panel.weeklyTab->onButtonPressAction.add([&panel] { panel.ShowWeeklyLeaderboard(); });

    const Vec2 listSize{880, 384};
    const Vec2 listPos{-30, 96};
    // This box has the list's centre and width, so the headings can use the same offsets as
    // leaderboardRow: 52 for the rank and 410 for the name. Moving a column there means moving its
    // heading here.
    Node& heads = widgets::box(card, "Heads", {listPos.x, top + 200}, {listSize.x, 34});
    localizedLabel(heads, "Rank", LKeys::RANK, {-listSize.x / 2 + 52, 0}, {120, 30}, 21, INK_SOFT, true);
    localizedLabel(heads, "Player", LKeys::PLAYER, {-listSize.x / 2 + 410, 0}, {460, 30}, 21, INK_SOFT, true,
                   HAlign::Left);
    localizedLabel(heads, "Score", LKeys::GAMESWON, {listSize.x / 2 - 100, 0}, {200, 30}, 21, INK_SOFT, true);

    const float rowHeight = 64;
    // Both lists occupy the same place on the card, and the panel chooses which one is seen. The
    // second half of each pair is the address of the panel member that receives the finished view.
    for (auto [name, field] : {std::pair{"GlobalList", &panel.globalLeaderboardScrollView},
                               std::pair{"WeeklyList", &panel.weeklyLeaderboardScrollView}}) {
        RecyclingListView& view = listView(card, name, listPos, listSize, rowHeight, 8);
        // Width and height are captured by value, because the view calls this after the builder's
        // locals may be gone.
        view.makeRow = [w = listSize.x, rowHeight](Node& content, int slot) -> Node& {
            return leaderboardRow(content, slot, w, rowHeight);
        };
        *field = &view;
    }
    // One pair of arrows moves whichever board is showing.
    auto [up, down] = listArrows(card, listPos, listSize);
    // Asks the panel at the moment of the press, so the arrows follow a change of tab without
    // being bound again.
    auto shownView = [&panel] {
        return panel.shownBoard() == UILeaderboardPanel::Board::Global ? panel.globalLeaderboardScrollView
                                                                       : panel.weeklyLeaderboardScrollView;
    };
    // One row's height less than the visible part: 384 - 64 = 320. A strip of the old page stays
    // in view after a press, which helps the reader keep their place.
    const float page = listSize.y - rowHeight;
    up->onButtonPressAction.add([shownView, page] { shownView()->scrollBy(-page); });
    down->onButtonPressAction.add([shownView, page] { shownView()->scrollBy(page); });
    // The arrows go to the panel and not to a view, as they belong to both lists.
    panel.scrollUpButton = up;
    panel.scrollDownButton = down;
    // Comes last, when both views have their makeRow and the tabs and arrows are assigned.
    panel.bindViews();
}

// --- achievements --------------------------------------------------------------------------

Node& achievementRow(Node& content, int slot, float width, float height)
{
    Node& row = widgets::box(content, "Row_" + std::to_string(slot), {0, 0}, {width, height});
    rowPlate(row);
    auto& item = row.add<UIAchievementItem>();
    Node& disc = widgets::box(row, "IconDisc", {-width / 2 + 54, 0}, {76, 76});
    widgets::fill(disc, FELT_LIGHT, FELT_DARK, 38, GOLD, 2);
    Node& icon = widgets::box(row, "Icon", {-width / 2 + 54, 0}, {48, 48});
    // The item gets this node in two forms, as a sprite whose picture can be changed and as a node
    // that can be switched on or off.
    item.icon = &icon.add<Sprite>("svg/ui/trophy.svg");
    item.achivementIcon = &icon;
    // Lies on the same centre as the icon and is larger, 64 against 48, yet still fits inside the
    // disc of 76. Hidden until the item marks the achievement as completed.
    Node& tick = widgets::box(row, "Tick", {-width / 2 + 54, 0}, {64, 64});
    tick.add<Sprite>("svg/ui/tick.svg");
    tick.setActive(false);
    item.completedTick = &tick;
    item.nameLabel = &widgets::label(row, "Name", "", {-width / 2 + 110 + 250, -18}, {500, 40}, 27, INK, true,
                                     HAlign::Left);
    item.nameLabel->setAutoShrink(true);
    // Bar and name share a left edge at 110: half of the bar's 340 is 170, half of the name's 500
    // is 250. The bar ends at 450 from the row's edge, and the steps text begins 10 further on, at
    // 530 - 70 = 460.
    item.slider = &levelBar(row, "Bar", {-width / 2 + 110 + 170, 22}, {340, 16});
    item.completedSteps = &widgets::label(row, "Steps", "", {-width / 2 + 110 + 420, 22}, {140, 32}, 22, FELT_DARK,
                                          true, HAlign::Left);
    item.completedSteps->setAutoShrink(true);
    Node& reward = widgets::box(row, "Reward", {width / 2 - 100, 0}, {170, 56});
    widgets::fill(reward, FELT_LIGHT, FELT_DARK, 28, GOLD_DARK, 2);
    Node& coin = widgets::box(reward, "Coin", {-52, 0}, {40, 40});
    coin.add<Sprite>("svg/ui/coin.svg");
    item.rewardLabel = &widgets::label(reward, "Amount", "", {22, 0}, {100, 44}, 28, GOLD_LIGHT, true, HAlign::Left);
    item.rewardLabel->setAutoShrink(true);
    return row;
}

void buildAchievementsWindow(Node& canvas, Controller& c)
{
    Node& window = intro::windowNode(canvas, "AchievementsWindow", UIWindows::AchievementsWindow, c);
    auto* win = window.get<UIWindow>();
    const Vec2 size{1060, 650};
    Node& card = intro::closableCard(window, size, LKeys::ACHIEVEMENTS);
    auto& panel = window.add<UIAchievementsPanel>();
    panel.achivementsWindow = win;
    const Vec2 listSize{880, 500};
    const Vec2 listPos{-30, 50};
    const float rowHeight = 92;
    RecyclingListView& view = listView(card, "List", listPos, listSize, rowHeight, 10);
    // Rows are made on demand and not here, so the lambda carries its own copies of the measures.
    // Rows are 92 high with gaps of 10, so the list of 500 shows nearly five at once.
    view.makeRow = [w = listSize.x, rowHeight](Node& content, int slot) -> Node& {
        return achievementRow(content, slot, w, rowHeight);
    };
    listControls(card, view, listPos, listSize);
    panel.achivementsPanelScrollView = &view;
    // Has to follow the assignment of the view, its makeRow and its controls.
    panel.bindView();
}

// --- friends -------------------------------------------------------------------------------

// A button that fits inside a list row.
constexpr Vec2 ROW_BUTTON{160, 52};

Node& friendRow(Node& content, int slot, float width, float height)
{
    Node& row = widgets::box(content, "Row_" + std::to_string(slot), {0, 0}, {width, height});
    rowPlate(row);
    auto& item = row.add<UIFriendItem>();
    item.profilePic = &framedPicture(row, "Avatar", {-width / 2 + 50, 0}, height - 14);
    item.loader = &spinner(row, {-width / 2 + 50, 0}, 36);
    // A dot of 20 on the lower right of the avatar. In a row 880 by 72 the avatar's centre is at
    // -390 and the dot's at -362, 18 below the middle.
    Node& status = widgets::box(row, "Status", {-width / 2 + 78, height / 2 - 18}, {20, 20});
    // Starts in the item's offline colour; the returned fill is kept so that the item can recolour
    // the dot.
    item.onlineStatusIcon = &widgets::fill(status, item.offlineColor, item.offlineColor, 10, CREAM, 2);
    item.nameLabel = &widgets::label(row, "Name", "", {-width / 2 + 100 + 240, 0}, {480, height - 10}, 29, INK, true,
                                     HAlign::Left);
    item.nameLabel->setAutoShrink(true);
    UIButton& challenge = intro::compactButton(row, "ChallengeButton", LKeys::INVITE, PRIMARY, {width / 2 - 290, 0},
                                               ROW_BUTTON);
    challenge.node().setActive(false);
    // The caption is written by the item, so the label's localized text is disabled; left on, it
    // could put its own wording back over the item's.
    if (Node* caption = challenge.node().child("Label")) {
        item.challengeButtonText = caption->get<Label>();
        if (auto* localized = caption->get<UILocalizedText>())
            localized->setEnabled(false);
    }
    item.challengeButton = &challenge;
    // As in the leaderboard row, the two buttons call the row's item, which knows the friend it
    // currently stands for.
    challenge.onButtonPressAction.add([&item] { item.ChallengeFriend(); });
    UIButton& remove = intro::compactButton(row, "RemoveButton", LKeys::REMOVEFRIEND, DANGER, {width / 2 - 96, 0},
                                            ROW_BUTTON);
    remove.onButtonPressAction.add([&item] { item.RemoveFriend(); });
    item.removeButton = &remove;
    return row;
}

} // namespace

// Takes the general UIController and lies outside the unnamed namespace, so a screen without the
// intro controller can build this window too.
void buildFriendsWindow(Node& canvas, UIController& c)
{
    Node& window = intro::windowNode(canvas, "FriendsWindow", UIWindows::FriendsWindow, c);
    auto* win = window.get<UIWindow>();
    const Vec2 size{1060, 650};
    Node& card = intro::closableCard(window, size, LKeys::FRIENDS);
    const float top = -size.y / 2;
    auto& panel = window.add<UIFriendsPanel>();
    panel.friendsWindow = win;

    // The player's own ID, to give to friends; a friend's ID goes in the field beside it.
    Node& id = widgets::box(card, "PlayerId", {-250, top + 146}, {440, 70});
    widgets::fill(id, FELT_LIGHT, FELT_DARK, 18, GOLD_DARK, 2);
    localizedLabel(id, "Caption", LKeys::YOURPLAYERID, {0, -16}, {420, 28}, 19, CREAM_DARK, true);
    panel.playerIdLabel = &widgets::label(id, "Value", "", {-14, 14}, {380, 34}, 25, GOLD_LIGHT, true);
    panel.playerIdLabel->setAutoShrink(true);
    // A tap hands the ID on (the share sheet; the clipboard on a desktop).
    Node& share = widgets::box(id, "Share", {192, 0}, {30, 30});
    share.setTag("NonButtonChild");
    share.add<Sprite>("svg/ui/share.svg");
    // The button sits on the whole ID plate, so a tap on the number works as well as one on the
    // share mark.
    UIButton& idButton = id.add<UIButton>();
    idButton.buttonPressedColor = FELT_DEEP;
    idButton.onButtonPressAction.add([&panel] { panel.SharePlayerId(); });
    UIInputField& field = makeInputField(card, "FriendField", {150, top + 146}, {330, 70}, "", 40, 24);
    if (field.placeholder)
        field.placeholder->node().add<UILocalizedText>(LKeys::FRIENDIDPLACEHOLDER);
    panel.addFriendField = &field;
    // The panel gets the button together with the field, since adding a friend needs the ID typed
    // there.
    panel.addFriendButton = &localizedButton(card, "AddButton", LKeys::ADDFRIEND, PRIMARY, {405, top + 146}, 160);

    const Vec2 listSize{880, 384};
    const Vec2 listPos{-30, 104};
    const float rowHeight = 72;
    RecyclingListView& view = listView(card, "List", listPos, listSize, rowHeight, 8);
    view.makeRow = [w = listSize.x, rowHeight](Node& content, int slot) -> Node& {
        return friendRow(content, slot, w, rowHeight);
    };
    listControls(card, view, listPos, listSize);
    panel.friendsPanelScrollView = &view;
    // Centred on the list and 80 narrower, so the wrapped text keeps 40 units free on either side.
    // It stays hidden until the panel finds that there is nobody to list.
    Label& empty = localizedLabel(card, "Empty", LKeys::NOFRIENDS, listPos, {listSize.x - 80, 120}, 28, INK_SOFT, true);
    empty.setWrap(true);
    empty.node().setActive(false);
    panel.emptyLabel = &empty;
    panel.bindView();
}

// Sets up the login query before the windows are built. The controller is captured by reference
// here and in the builders, so it has to live as long as the canvas's nodes can call it.
void buildAccountWindows(Node& canvas, IntroScreenUIController& c)
{
    // The menus that need a login ask the device's backend client, when there is one.
    UIController::setLoggedInQuery([] {
        // The client is looked up anew on each query instead of being captured, so one that is
        // created later is noticed. Without a client the answer is simply not logged in.
        PlayFabManager* backend = PlayFabManager::instance();
        return backend && backend->loggedInToCurrentSession();
    });
    buildProfileWindow(canvas, c);
    buildUpdateProfileWindow(canvas, c);
    buildLeaderboardWindow(canvas, c);
    buildAchievementsWindow(canvas, c);
    buildFriendsWindow(canvas, c);
    buildAchievementsNotice(canvas);
    NotificationPanels panels = buildNotificationPanels(canvas, false);
    // The notification panels do not know the intro controller, so joining a table is handed to
    // the game request panel as a callback that returns the controller's result. The panels struct
    // itself is a local and may go afterwards, as the callback is stored in the panel it points
    // to.
    panels.gameRequest->joinTable = [&c] { return c.JoinChallengedTable(); };
    canvas.addChild("VersionCheck").add<VersionCheck>();
}

} // namespace mindi
