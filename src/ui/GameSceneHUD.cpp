/*
 * Builds the game scene's interface in code as trees of nodes under one canvas: top bar, pause
 * screen, result card, two text windows and chat panel. The builders here add their screens and
 * windows to the controller's lists, store in it the nodes it needs later, and give buttons
 * actions that call back into it. Each of these trees starts hidden. Positions are centres
 * measured from the parent's centre with y growing downwards, so a top edge is minus half a
 * height. The top bar must come before the chat window, which takes the new-message sign from it.
 */
#include "ui/GameSceneHUD.h"

#include "cards/CardTemplate.h"
#include "cards/CardValue.h"
#include "cards/Deck.h"
#include "config/LKeys.h"
#include "engine/Drawables.h"
#include "engine/Node.h"
#include "framework/DialogBox.h"
#include "framework/KeyframePlayer.h"
#include "framework/Theme.h"
#include "framework/UIButton.h"
#include "framework/UIInputField.h"
#include "framework/UILocalizedText.h"
#include "framework/UIScreen.h"
#include "framework/UIStyle.h"
#include "framework/UIText.h"
#include "framework/UIWindow.h"
#include "framework/Widgets.h"
#include "ui/GameSceneUIController.h"
#include "ui/ResultCard.h"
#include "ui/RichLabel.h"
#include "ui/RulesPanel.h"
#include "ui/RulesPictures.h"
#include "ui/SeatFriendOffers.h"
#include "ui/ScrollView.h"
#include "ui/TutorialCard.h"
#include "ui/UIAchievementsNotification.h"
#include "ui/UIChatPopup.h"

#include <string>
#include <tuple>
#include <vector>

namespace mindi {

namespace {

using namespace theme;
using Controller = GameSceneUIController;

constexpr const char* PRIMARY = "ButtonStyle_Primary";
constexpr const char* SECONDARY = "ButtonStyle_Secondary";
constexpr const char* DANGER = "ButtonStyle_Danger";

// A label that follows the language, in a text style.
Label& localizedLabel(Node& parent, std::string name, LKeys key, const std::string& styleName, Vec2 pos, Vec2 size)
{
    // The label starts with empty text, as its words come from the key held by the
    // UILocalizedText. Shrinking is switched on because the length of a caption changes with the
    // language while the box keeps its size.
    Label& l = widgets::label(parent, std::move(name), "", pos, size, BODY_SIZE, CREAM);
    l.setAutoShrink(true);
    l.node().add<UIText>(StyleRegistry::current().text(styleName));
    l.node().add<UILocalizedText>(key);
    return l;
}

UIButton& localizedButton(Node& parent, std::string name, LKeys key, const char* style, Vec2 pos, float width)
{
    UIButton& b = widgets::button(parent, std::move(name), "", style, pos, width);
    // The caption is a child that widgets::button makes, so it is looked up by name. If no child
    // is called "Label", the button is still returned, only without its localized text.
    if (Node* caption = b.node().child("Label"))
        caption->add<UILocalizedText>(key);
    return b;
}

// Dims everything below and takes every tap; a margin keeps it covering while its screen slides.
Node& dimmer(Node& parent, Color color, float margin)
{
    // The margin counts on both sides: with 90, the box is 180 units wider and taller than the
    // canvas, so shifting it by up to 90 in either direction uncovers no edge. Callers must pass
    // at least the distance their screen slides.
    Node& n = widgets::box(parent, "Backdrop", {0, 0}, {CANVAS_WIDTH + 2 * margin, CANVAS_HEIGHT + 2 * margin});
    widgets::fill(n, color, color, 0).setRaycastTarget(true);
    return n;
}

// The felt band across the top of a cream card, with its gold rule.
void titleBand(Node& card, Vec2 size, float height)
{
    // The band is made of two fills because its upper corners are rounded and its lower edge must
    // be straight. For a card 570 high and a band of 80, the top is -285: the rounded part spans
    // -285 to -205, the square foot covers its lower half from -245 to -205, and the rule is
    // centred on -205. Width and radius are both reduced by the border, so the band stays inside
    // the card's rim.
    const float top = -size.y / 2;
    Node& band = widgets::box(card, "TitleBand", {0, top + height / 2}, {size.x - 2 * PANEL_BORDER, height});
    widgets::fill(band, FELT_LIGHT, FELT, PANEL_RADIUS - PANEL_BORDER);
    Node& foot = widgets::box(card, "TitleBandFoot", {0, top + height * 0.75f},
                              {size.x - 2 * PANEL_BORDER, height / 2});
    widgets::fill(foot, FELT, FELT, 0);
    Node& rule = widgets::box(card, "TitleRule", {0, top + height}, {size.x - 2 * PANEL_BORDER, 3});
    widgets::fill(rule, GOLD, GOLD_DARK, 0);
}

// --- the table's top bar ----------------------------------------------------------------

void buildGameplayScreen(Node& canvas, Controller& c)
{
    // The screen node covers the whole canvas, so the edges used below are those of the canvas.
    // Parts are placed from the left, right and top edges rather than from the centre, and keep
    // their distance from the border if the canvas constants change.
    Node& screenNode = widgets::box(canvas, "GameplayScreen", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    auto& screen = screenNode.add<UIScreen>(UIScreens::GameplayScreen);
    screen.panelEntryPos = {0, -60};
    screen.panelExitPos = {0, -60};
    c.screens.push_back(&screen);

    const float top = -CANVAS_HEIGHT / 2;
    const float left = -CANVAS_WIDTH / 2;
    Node& coins = widgets::panel(screenNode, "CoinsPanel", {left + 138, top + 40}, {236, 54},
                                 Color::rgb(0x07, 0x33, 0x20, 225), Color::rgb(0x04, 0x22, 0x15, 235), 27);
    // The border belongs to the panel's inner face, a child named "Card", not to the node that
    // widgets::panel returns. If the face or its Shape is missing, the panel simply keeps the look
    // it was made with.
    if (Node* rim = coins.child("Card"))
        if (auto* s = rim->get<Shape>())
            s->setBorder(GOLD_DARK, 2);
    Node& icon = widgets::box(coins, "CoinIcon", {-90, 0}, {44, 44});
    icon.add<Sprite>("svg/ui/coin.svg");
    // The label is a child of the screen, not of the coins panel, so it is placed from the canvas
    // edge too. Its box starts at left + 80, ten units after the icon, which ends at left + 70,
    // and it stops at left + 240, inside the panel's end at left + 256. A change to the panel's
    // position must be made here as well.
    Label& coinsLabel = widgets::label(screenNode, "CoinsLabel", "0", {left + 160, top + 40}, {160, 40}, 28, GOLD_LIGHT,
                                       true, HAlign::Left);
    coinsLabel.setAutoShrink(true);
    coinsLabel.setOutline(Color::rgb(0, 0, 0, 90));
    c.gamePlayScreenCoinsLabel = &coinsLabel;

    Label& room = widgets::label(screenNode, "RoomLabel", "", {left + 138, top + 84}, {236, 26}, 18, CREAM_DARK, true,
                                 HAlign::Left);
    room.setOutline(Color::rgb(0, 0, 0, 110));
    c.pingLabel = &room;

    UIButton& pause = widgets::button(screenNode, "PauseButton", "", SECONDARY, {-left - 50, top + 44}, 72);
    // One loop makes both bars, and the sign of x picks the name. At 9 wide and centred on -8 and
    // 8, they leave a gap of 7 between them.
    for (float x : {-8.0f, 8.0f}) {
        Node& bar = widgets::box(pause.node(), x < 0 ? "BarL" : "BarR", {x, -3}, {9, 28});
        bar.setTag("NonButtonChild");
        widgets::fill(bar, CREAM, CREAM_DARK, 3);
    }
    pause.onButtonPressAction.add([&c] { c.TogglePauseScreen(); });

    // Centred 136 from the right edge against 50 for the pause button, both 72 wide, which leaves
    // 14 units between the two and another 14 to the canvas edge.
    UIButton& chat = widgets::button(screenNode, "ChatButton", "", SECONDARY, {-left - 136, top + 44}, 72);
    Node& bubble = widgets::box(chat.node(), "Icon", {0, -3}, {40, 40});
    bubble.setTag("NonButtonChild");
    bubble.add<Sprite>("svg/ui/chat.svg");
    // The new-message sign sits on the button's corner, over its rim.
    Node& sign = widgets::box(chat.node(), "NewMessageSign", {27, -30}, {24, 24});
    sign.setTag("NonButtonChild");
    widgets::fill(sign, Color::rgb(0xff, 0x4d, 0x3d), theme::CARD_RED, 12, CREAM, 2.5f);
    // The sign is a child of the chat button, so it can be seen only while the button is active as
    // well. Both start hidden, and the controller gets a pointer to each so that they can be
    // switched separately.
    sign.setActive(false);
    c.mChatSign = &sign;
    chat.onButtonPressAction.add([&c] { c.ShowChatWindow(); });
    chat.node().setActive(false);
    c.mChatButton = &chat.node();
    buildSeatFriendOffers(screenNode);
    screenNode.setActive(false);
}

// --- the pause screen -------------------------------------------------------------------

// A sound switch: icon, caption and a check box whose tick shows the switch is on.
UIButton& soundSwitch(Node& parent, const char* name, LKeys caption, const char* icon, float y, Node*& tickMark)
{
    // The tick's node is handed back through a reference to the caller's own pointer, which lets
    // one function serve both the music and the sound effects switch. The caller also adds the
    // press action; nothing here reads or changes a sound setting.
    UIButton& b = localizedButton(parent, name, caption, SECONDARY, {0, y}, 420);
    Node& n = b.node();
    if (Node* label = n.child("Label")) {
        // The caption is narrowed to make room for the parts beside it: the icon ends at -150 and
        // the check box begins at 149, while a centred box of 250 reaches only from -125 to 125.
        label->setSize({250, 44});
        if (auto* l = label->get<Label>())
            l->setAlign(HAlign::Left);
    }
    Node& art = widgets::box(n, "Icon", {-172, -3}, {44, 44});
    art.add<Sprite>(icon);
    Node& check = widgets::box(n, "Check", {170, -3}, {42, 42});
    check.setTag("NonButtonChild");
    widgets::fill(check, CREAM, CREAM_DARK, 10, FELT_DEEP, 2);
    Label& tick = widgets::label(check, "TickMark", "\u2714", {0, 1}, {40, 40}, 32, FELT, true);
    tickMark = &tick.node();
    return b;
}

void buildPauseScreen(Node& canvas, Controller& c)
{
    Node& screenNode = widgets::box(canvas, "PauseScreen", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    auto& screen = screenNode.add<UIScreen>(UIScreens::PauseScreen);
    screen.panelEntryPos = {0, 70};
    screen.panelExitPos = {0, 70};
    c.screens.push_back(&screen);
    // The margin of 90 is larger than the 70 units of the entry and exit offsets above, so the
    // dimmed area still reaches the canvas edges at either end of the slide. Raise it along with
    // those offsets.
    dimmer(screenNode, Color::rgb(2, 16, 10, 170), 90);

    const Vec2 size{560, 570};
    Node& card = widgets::panel(screenNode, "Panel", {0, 0}, size, CREAM, CREAM_DARK);
    titleBand(card, size, 80);
    const float top = -size.y / 2;
    localizedLabel(screenNode, "Title", LKeys::GAMEPAUSED, "TextStyle_Title", {0, top + 40}, {size.x - 80, 64});

    UIButton& resume = localizedButton(screenNode, "ResumeButton", LKeys::RESUME, PRIMARY, {0, top + 148}, 420);
    resume.onButtonPressAction.add([&c] { c.TogglePauseScreen(); });
    UIButton& music = soundSwitch(screenNode, "MusicToggle", LKeys::MUSIC, "svg/ui/music_on.svg", top + 236,
                                  c.toggleMusicTickMark);
    music.onButtonPressAction.add([&c] { c.ToggleMusic(); });
    UIButton& sfx = soundSwitch(screenNode, "SfxToggle", LKeys::SFX, "svg/ui/sfx_on.svg", top + 318,
                                c.toggleSFXTickMark);
    sfx.onButtonPressAction.add([&c] { c.ToggleSFX(); });
    // The two half-width buttons together line up with the full-width ones: 206 wide and centred
    // on -107 and 107, they span -210 to -4 and 4 to 210, the same 420 as Resume, with a gap of 8.
    UIButton& rules = localizedButton(screenNode, "GameRulesButton", LKeys::GAMERULES, SECONDARY, {-107, top + 400},
                                      206);
    rules.onButtonPressAction.add([&c] { c.ShowGameRulesWindow(); });
    UIButton& howTo = localizedButton(screenNode, "HowToPlayButton", LKeys::HOWTOPLAY, SECONDARY, {107, top + 400},
                                      206);
    howTo.onButtonPressAction.add([&c] { c.ShowHowToPlayWindow(); });
    UIButton& quit = localizedButton(screenNode, "QuitButton", LKeys::QUIT, DANGER, {0, top + 490}, 420);
    quit.onButtonPressAction.add([&c] { c.QuitGame(); });
    // Shown at online tables only, where nobody can stop the others' clock.
    Label& note = localizedLabel(screenNode, "OnlineNote", LKeys::PAUSEONLINENOTE, "TextStyle_Body", {0, top + 94},
                                 {size.x - 60, 30});
    note.setColor(FELT_DARK);
    note.node().setActive(false);
    c.mPauseOnlineNote = &note.node();
    screenNode.setActive(false);
}

// --- the result card --------------------------------------------------------------------

struct Side {
    // Carries the nodes of one side from buildSide to the caller, which copies them into the
    // controller's winning or defeated fields. They are plain pointers to nodes that live in the
    // card's tree and own nothing.
    Node* team = nullptr;
    Node* panel = nullptr;
    Node* row = nullptr;
};

Side buildSide(Node& card, bool winners, Controller& c)
{
    const char* prefix = winners ? "Winning" : "Defeated";
    const Vec2 size{550, 452};
    // Two sides 550 wide centred on -290 and 290 span -565 to -15 and 15 to 565. On a card of 1190
    // that leaves 30 units at each outer edge and 30 between them, so a wider side needs new
    // centres too.
    Node& side = widgets::box(card, std::string(prefix) + "Side", {winners ? -290.0f : 290.0f, 6}, size);
    const Color top = winners ? Color::rgb(0x1c, 0x7a, 0x50, 235) : Color::rgb(0x3b, 0x3b, 0x3b, 220);
    const Color bottom = winners ? Color::rgb(0x0b, 0x4a, 0x2e, 240) : Color::rgb(0x22, 0x22, 0x22, 230);
    widgets::fill(side, top, bottom, 22, winners ? GOLD : Color::rgb(0x80, 0x80, 0x80), 2.5f);

    Node& header = widgets::box(side, "Header", {0, -size.y / 2 + 30}, {size.x - 8, 52});
    widgets::fill(header, Color::rgb(0, 0, 0, 60), Color::rgb(0, 0, 0, 30), 18);
    Label& title = localizedLabel(header, "Title", winners ? LKeys::WINNINGTEAM : LKeys::DEFEATEDTEAM,
                                  winners ? "TextStyle_Title" : "TextStyle_Body", {12, 0}, {size.x - 250, 40});
    if (!winners)
        title.setColor(CREAM_DARK);

    Side out;
    Node& team = widgets::box(side, std::string(prefix) + "Team", {0, -56}, {size.x, 200});
    out.team = &team;
    // Only the winners' call sets the crown, blast and trophy pointers in the controller. The
    // losers' call leaves them alone, so it can't overwrite them, whichever side is built first.
    if (winners) {
        c.mWinningCrownAnimation1 = &buildCrown(side, "Crown1", {-125, -150});
        c.mWinningCrownAnimation2 = &buildCrown(side, "Crown2", {125, -150});
        // The trophy sits on the corner of the winners' panel, over its rim.
        const Vec2 corner{-size.x / 2 + 40, -size.y / 2 + 22};
        // Blast and trophy get the same corner point, so that the burst stays centred on the
        // trophy if the corner is moved.
        c.mWinBlast = &buildBlast(side, "Blast", corner);
        c.mWinningTrophy = &buildTrophy(side, "Trophy", corner);
    }

    Node& panel = widgets::box(side, std::string(prefix) + "MindiPanel", {0, 134}, {size.x - 40, 170});
    widgets::fill(panel, Color::rgb(0, 0, 0, 70), Color::rgb(0, 0, 0, 40), 16);
    // The card row is a child of the panel and as large as it, so hiding the panel hides the cards
    // with it, and the row can be filled or emptied without touching the background.
    Node& row = widgets::box(panel, "mindiCards", {0, 0}, {size.x - 40, 170});
    out.panel = &panel;
    out.row = &row;
    return out;
}

void buildGameOverScreen(Node& canvas, Controller& c)
{
    Node& screenNode = widgets::box(canvas, "GameOverScreen", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    auto& screen = screenNode.add<UIScreen>(UIScreens::GameOverScreen);
    screen.panelEntryPos = {0, 80};
    screen.panelExitPos = {0, 80};
    c.screens.push_back(&screen);
    dimmer(screenNode, Color::rgb(2, 16, 10, 175), 100);

    const Vec2 size{1190, 668};
    Node& card = widgets::panel(screenNode, "Card", {0, 0}, size, Color::rgb(0x0f, 0x5c, 0x3a), FELT_DEEP);
    // The face inside the panel is called "Card", just like the panel itself here. The lookup goes
    // to the child, so renaming the outer node has no effect on it.
    if (Node* face = card.child("Card"))
        if (auto* s = face->get<Shape>())
            s->setBorder(GOLD_DARK, 3);
    const float top = -size.y / 2;
    Label& header = localizedLabel(screenNode, "ResultHeader", LKeys::RESULTS, "TextStyle_Title", {0, top + 36},
                                   {600, 56});
    c.mResultHeader = &header.node();

    Side winners = buildSide(card, true, c);
    Side losers = buildSide(card, false, c);
    c.mWinningTeam = winners.team;
    c.mWinningMindiPanel = winners.panel;
    c.mWinningMindis = winners.row;
    c.mDefeatedTeam = losers.team;
    c.mDefeatedMindiPanel = losers.panel;
    c.mDefeatedMindis = losers.row;
    // A function rather than a ready node: each call builds a new entry in the container it is
    // given. It captures nothing, so it doesn't depend on anything local to this builder.
    c.entryTemplate = [](Node& container) -> Node& { return buildResultEntry(container); };
    // The tens of the result rows get the table's card art from a deck of their own.
    Node& art = widgets::box(screenNode, "CardArt", {0, 0}, {1, 1});
    c.mCardArt = &art.add<Deck>();
    art.setActive(false);

    // Whether the device's player won, and the coins the game brought or cost: under the
    // heading, over the two sides.
    Label& outcome = widgets::label(screenNode, "OutcomeText", "", {0, top + 92}, {720, 34}, 26, GOLD_LIGHT, true);
    outcome.setAutoShrink(true);
    outcome.setOutline(Color::rgb(0, 0, 0, 120));
    outcome.node().setActive(false);
    c.mOutcomeText = &outcome;

    const float buttonsY = size.y / 2 - 50;
    // The countdown line, New Game and Rematch share one spot, so no two of them may be shown
    // together. New Game is the one left active here; the other two start hidden. The line is the
    // widest, from -320 to 320, and still clears the Home button, which ends at -350.
    Label& line = widgets::label(screenNode, "CountdownText", "", {0, buttonsY}, {640, 48}, 30, CREAM, true);
    line.setOutline(Color::rgb(0, 0, 0, 110));
    c.mNewGameText = &line.node().add<RichLabel>();
    line.node().setActive(false);

    UIButton& newGame = localizedButton(screenNode, "NewGameButton", LKeys::NEWGAME, PRIMARY, {0, buttonsY}, 320);
    newGame.onButtonPressAction.add([&c] { c.onNewGame(); });
    c.mNewGameBtn = &newGame.node();
    UIButton& rematch = localizedButton(screenNode, "RematchButton", LKeys::REMATCH, PRIMARY, {0, buttonsY}, 320);
    rematch.onButtonPressAction.add([&c] { c.onRematch(); });
    rematch.node().setActive(false);
    c.mRematchBtn = &rematch.node();
    UIButton& home = localizedButton(screenNode, "HomeButton", LKeys::HOME, SECONDARY, {-size.x / 2 + 140, buttonsY},
                                     210);
    // Home leads to the same QuitGame call as Quit on the pause screen, so a change to how a game
    // is left applies to both.
    home.onButtonPressAction.add([&c] { c.QuitGame(); });
    screenNode.setActive(false);
}

// --- the rules and how-to-play windows --------------------------------------------------

struct WindowParts {
    UIWindow* window = nullptr;
    RulesPanel* panel = nullptr;
};

WindowParts buildTextWindow(Node& canvas, Controller& c, const char* name, UIWindows id, LKeys title)
{
    // Builds the frame shared by both text windows: backdrop, card, close mark and scrolling
    // column. It knows nothing of the text; the caller gets the RulesPanel back and sets its
    // blocks.
    Node& windowNode = widgets::box(canvas, name, {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    dimmer(windowNode, Color::rgb(0, 0, 0, 120), 0);
    auto& window = windowNode.add<UIWindow>(id);
    window.panelEntryPos = {0, -760};
    window.panelExitPos = {0, 760};
    c.windows.push_back(&window);

    const Vec2 size{1060, 660};
    Node& card = widgets::panel(windowNode, "Card", {0, 0}, size, CREAM, CREAM_DARK);
    titleBand(card, size, 80);
    const float top = -size.y / 2;
    localizedLabel(card, "Title", title, "TextStyle_Title", {0, top + 40}, {size.x - 240, 64});

    // The close mark in the band's corner.
    Node& close = widgets::box(card, "CloseButton", {size.x / 2 - 48, top + 40}, {54, 54});
    widgets::fill(close, theme::CARD_RED, CARD_RED_DARK, 27, shade(theme::CARD_RED, 0.4f), 2);
    Node& cross = widgets::box(close, "Icon", {0, 0}, {28, 28});
    cross.setTag("NonButtonChild");
    cross.add<Sprite>("svg/ui/close.svg");
    auto& closeButton = close.add<UIButton>();
    // The action holds a reference to the window. That is sound because the button sits inside the
    // window's own node and is destroyed along with it.
    closeButton.onButtonPressAction.add([&window] { window.CloseWindow(false); });

    const Vec2 viewSize{900, 530};
    // The view begins 16 units below the title band. With a top of -330 its centre is at -330 + 80
    // + 16 + 265 = 31, so it ends at 296, 34 units above the card's lower edge. The shift of -46
    // leaves the right side free for the scroll column.
    const Vec2 viewPos{-46, top + 80 + 16 + viewSize.y / 2};
    Node& viewport = widgets::box(card, "Viewport", viewPos, viewSize);
    viewport.setClipChildren(true);
    // Content starts at the view's upper edge with a height of zero, since there are no blocks
    // yet. The view clips its children, so text longer than the view doesn't spill over the card.
    Node& content = widgets::box(viewport, "Content", {0, -viewSize.y / 2}, {viewSize.x, 0});
    auto& scroll = viewport.add<ScrollView>();
    scroll.content = &content;

    const float columnX = viewPos.x + viewSize.x / 2 + 52;
    // The track is 176 shorter than the view, which leaves 88 units at each end. The arrow buttons
    // stand in that space, their centres 36 in from the view's upper and lower edges.
    Node& track = widgets::box(card, "ScrollTrack", {columnX, viewPos.y}, {8, viewSize.y - 176});
    widgets::fill(track, Color::rgb(0, 0, 0, 30), Color::rgb(0, 0, 0, 30), 4);
    Node& thumb = widgets::box(track, "Thumb", {0, 0}, {8, 80});
    widgets::fill(thumb, FELT_LIGHT, FELT, 4);
    UIButton& up = widgets::button(card, "ScrollUpButton", "\u25B2", SECONDARY,
                                   {columnX, viewPos.y - viewSize.y / 2 + 36}, 72);
    UIButton& down = widgets::button(card, "ScrollDownButton", "\u25BC", SECONDARY,
                                     {columnX, viewPos.y + viewSize.y / 2 - 36}, 72);
    scroll.upButton = &up;
    scroll.downButton = &down;
    scroll.thumb = &thumb;
    scroll.step = 200;
    // Called only after the buttons, thumb and step are set, so the scroll view has its parts when
    // it binds them.
    scroll.bindButtons();

    auto& panel = viewport.add<RulesPanel>();
    panel.scroll = &scroll;
    // Text is 40 units narrower than the view, 860 of 900, so lines don't run right up to the
    // clipped edge.
    panel.width = viewSize.x - 40;
    windowNode.setActive(false);
    return {&window, &panel};
}

void buildRulesWindows(Node& canvas, Controller& c)
{
    using B = RulesBlock;
    // The panel pointer stays valid after the call, as the component lives on the viewport node
    // under the canvas. Blocks are listed in reading order, a heading before the paragraphs and
    // pictures that belong to it.
    RulesPanel* rules = buildTextWindow(canvas, c, "GameRulesWindow", UIWindows::GameRulesWindow, LKeys::GAMERULES)
                            .panel;
    rules->blocks = {
        B::heading("RULES_GOAL_HEAD"),
        B::paragraph("RULES_GOAL"),
        B::heading("RULES_DEAL_HEAD"),
        B::paragraph("RULES_DEAL"),
        B::heading("RULES_MINDIS_HEAD"),
        B::paragraph("RULES_MINDIS"),
        B::illustration("TUT_MINDI", 170, rulesPictures::mindis),
        B::heading("RULES_PLAY_HEAD"),
        B::paragraph("RULES_PLAY"),
        B::heading("RULES_TRUMP_HEAD"),
        B::paragraph("RULES_TRUMP"),
        B::heading("RULES_CUT_HEAD"),
        B::paragraph("RULES_CUT"),
        B::illustration("TUT_CUT", 170, rulesPictures::cut),
        B::heading("RULES_HIDE_HEAD"),
        B::paragraph("RULES_HIDE"),
        B::illustration("TUT_HIDDEN", 170, rulesPictures::hidden),
        B::heading("RULES_WIN_HEAD"),
        B::paragraph("RULES_WIN"),
        B::heading("RULES_COT_HEAD"),
        B::paragraph("RULES_COT"),
        B::heading("RULES_COINS_HEAD"),
        B::paragraph("RULES_COINS"),
    };
    RulesPanel* howTo = buildTextWindow(canvas, c, "HowToPlayWindow", UIWindows::HowToPlayWindow, LKeys::HOWTOPLAY)
                            .panel;
    // Both windows come from the same builder and differ only in node name, window id, title and
    // blocks, so a change to the frame affects the two alike.
    howTo->blocks = {
        B::paragraph("HOWTO_INTRO"),    B::heading("HOWTO_START_HEAD"),
        B::paragraph("HOWTO_START"),    B::heading("HOWTO_TURN_HEAD"),
        B::paragraph("HOWTO_TURN"),     B::illustration("TUT_FOLLOW", 170, rulesPictures::followSuit),
        B::heading("HOWTO_HIDE_HEAD"),  B::paragraph("HOWTO_HIDE"),
        B::heading("HOWTO_SCORE_HEAD"), B::paragraph("HOWTO_SCORE"),
        B::heading("HOWTO_END_HEAD"),   B::paragraph("HOWTO_END"),
        B::heading("HOWTO_TIPS_HEAD"),  B::paragraph("HOWTO_TIPS"),
    };
}

// --- the room chat window ---------------------------------------------------------------

// A panel at the right of the table, under the top bar and above the hand; the table around
// it still takes taps, so a card can be played with the window open.
void buildChatWindow(Node& canvas, Controller& c)
{
    // There is no dimmer here, unlike in the text windows. The node is as large as the canvas but
    // has no fill of its own, and only the panel inside it is made a raycast target.
    Node& windowNode = widgets::box(canvas, "ChatWindow", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    auto& window = windowNode.add<UIWindow>(UIWindows::ChatWindow);
    // The panel's left edge is 470 + 14 = 484 units from the canvas's right edge, so an offset of
    // 520 puts the whole panel outside. A wider panel needs a larger offset.
    window.panelEntryPos = {520, 0};
    window.panelExitPos = {520, 0};
    c.windows.push_back(&window);

    const Vec2 size{470, 386};
    const Vec2 centre{CANVAS_WIDTH / 2 - size.x / 2 - 14, -CANVAS_HEIGHT / 2 + 96 + size.y / 2};
    Node& panel = widgets::box(windowNode, "Panel", centre, size);
    // The panel takes the taps that land on it, so they never reach the table below.
    widgets::fill(panel, Color::rgb(0x06, 0x2b, 0x1b, 238), Color::rgb(0x03, 0x1a, 0x10, 245), 22, GOLD_DARK, 2.5f)
        .setRaycastTarget(true);
    const float top = -size.y / 2;
    const float bottom = size.y / 2;

    Node& header = widgets::box(panel, "Header", {0, top + 30}, {size.x - 10, 52});
    widgets::fill(header, Color::rgb(0x1c, 0x7a, 0x50, 200), Color::rgb(0x0b, 0x4a, 0x2e, 200), 18);
    Node& icon = widgets::box(header, "Icon", {-size.x / 2 + 38, 0}, {34, 34});
    icon.add<Sprite>("svg/ui/chat.svg");
    Label& room = widgets::label(header, "RoomName", "", {-50, 0}, {size.x - 230, 36}, 22, CREAM_DARK, true,
                                 HAlign::Left);
    room.setAutoShrink(true);

    // Back through a long talk and down again; each comes up only where there is more to see.
    for (const auto& [name, glyph, x] : {std::tuple{"ScrollUpButton", "\u25B2", size.x / 2 - 130},
                                         std::tuple{"ScrollDownButton", "\u25BC", size.x / 2 - 82}}) {
        Node& b = widgets::box(panel, name, {x, top + 30}, {40, 40});
        widgets::fill(b, FELT_LIGHT, FELT, 20, GOLD_DARK, 2);
        Label& mark = widgets::label(b, "Icon", glyph, {0, 1}, {40, 40}, 18, CREAM, true);
        mark.node().setTag("NonButtonChild");
        b.add<UIButton>();
        b.setActive(false);
    }
    Node& close = widgets::box(panel, "CloseButton", {size.x / 2 - 34, top + 30}, {44, 44});
    widgets::fill(close, theme::CARD_RED, CARD_RED_DARK, 22, shade(theme::CARD_RED, 0.4f), 2);
    Node& cross = widgets::box(close, "Icon", {0, 0}, {22, 22});
    cross.setTag("NonButtonChild");
    cross.add<Sprite>("svg/ui/close.svg");
    close.add<UIButton>();

    // The lines stack up from the bottom of their box; older ones leave at its top.
    const Vec2 linesSize{size.x - 40, size.y - 64 - 10 - 86};
    Node& lines = widgets::box(panel, "Messages", {0, top + 64 + 10 + linesSize.y / 2}, linesSize);
    lines.setClipChildren(true);
    // The Label and the RichLabel share one node. Size, colour and alignment are set on the Label,
    // while the popup is given the RichLabel to write to.
    Label& base = lines.add<Label>("", 22);
    base.setColor(CREAM);
    base.setAlign(HAlign::Left);
    auto& rich = lines.add<RichLabel>();
    rich.multiline = true;

    Node& rule = widgets::box(panel, "Rule", {0, bottom - 76}, {size.x - 40, 2});
    widgets::fill(rule, Color::rgb(0xd9, 0xa2, 0x1b, 120), Color::rgb(0xd9, 0xa2, 0x1b, 120), 0);
    // The field takes its length limit from UIChatPopup, so there is one number to change. It
    // spans -219 to 127 and the send button 147 to 219, which keeps both 16 units from the panel's
    // edges.
    UIInputField& field = makeInputField(panel, "InputField", {-46, bottom - 40}, {size.x - 124, 56}, "",
                                         UIChatPopup::MESSAGE_LIMIT, 22);
    // The hint is found by its path inside the field. If that path changes, the field still works
    // but shows no hint text.
    if (Node* hint = field.node().find("TextArea/Placeholder"))
        hint->add<UILocalizedText>(LKeys::ENTERCHATTEXT);
    UIButton& send = widgets::button(panel, "SendButton", "", PRIMARY, {size.x / 2 - 52, bottom - 40}, 72, 56);
    Node& arrow = widgets::box(send.node(), "Icon", {0, -2}, {30, 30});
    arrow.setTag("NonButtonChild");
    arrow.add<Sprite>("svg/ui/send.svg");

    auto& popup = windowNode.add<UIChatPopup>();
    popup.chatPopUpRoot = &windowNode;
    popup.chatWindowMessageLabel = &rich;
    popup.inputField = &field;
    // Copied from the controller as it stands now, so buildGameplayScreen must already have made
    // the sign; otherwise the popup would get whatever the field held before.
    popup.messageNotificationIcon = c.mChatSign;
    popup.closePanelButton = &close;
    popup.sendButton = &send.node();
    popup.scrollUpButton = panel.child("ScrollUpButton");
    popup.scrollDownButton = panel.child("ScrollDownButton");
    popup.roomLabel = &room;
    // Must follow the assignments above, since the close, send and scroll buttons are given no
    // action in this function and are only handed over as parts.
    popup.bindParts();
    c.chatPopup = &popup;
    windowNode.setActive(false);
}

} // namespace

void buildGameSceneHUD(Node& root)
{
    Node& canvas = widgets::sceneCanvas(root);
    // The controller is a component of the canvas, above the buttons whose actions capture it by
    // reference. It must stay in place for as long as those buttons can be pressed.
    auto& controller = canvas.add<GameSceneUIController>();
    buildGameplayScreen(canvas, controller);
    buildPauseScreen(canvas, controller);
    buildGameOverScreen(canvas, controller);
    buildRulesWindows(canvas, controller);
    buildChatWindow(canvas, controller);
    // Achievements complete at the table too: the first game played or won.
    buildAchievementsNotice(canvas);
    // Added after the screens, windows and notice, which makes the dialog layer the last part put
    // on the canvas.
    widgets::dialogLayer(canvas);
}

} // namespace mindi
