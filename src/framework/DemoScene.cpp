/*
 * Builds a demonstration scene with one screen, one window and a controller that shows dialogs and
 * reports their outcome. buildDemoScene() creates the canvas and controller first; buildScreen()
 * and buildWindow() then add nodes, register them in the controller's lists and connect buttons to
 * its methods. The result label and language rings are handed over as plain pointers, so they must
 * be in place before InitApp() marks the language and opens the screen. Dialog callbacks write
 * their answers to the result label through showResult().
 */
#include "framework/DemoScene.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/Theme.h"
#include "framework/UIAnimator.h"
#include "framework/UIButton.h"
#include "framework/UIController.h"
#include "framework/UIFlashAnimation.h"
#include "framework/UIImage.h"
#include "framework/UILocalizedText.h"
#include "framework/UIText.h"
#include "framework/Widgets.h"

#include <string>
#include <vector>

namespace mindi {

namespace {

using namespace theme;

// Seconds until the pretended work ends by itself.
constexpr double LOADING_WORK_TIME = 4.0;

// Puts both dialog flags into one line: true and false give "response=true cancel=false".
std::string resultText(bool response, bool didCancel)
{
    return std::string("response=") + (response ? "true" : "false") + " cancel=" + (didCancel ? "true" : "false");
}

// A label that follows the language, in a text style.
Label& localizedLabel(Node& parent, std::string name, LKeys key, const std::string& styleName, Vec2 pos, Vec2 size)
{
    // Created empty; the text comes from the UILocalizedText component added below. Translations
    // differ in length, so the label may shrink its text to fit the given size.
    Label& l = widgets::label(parent, std::move(name), "", pos, size, BODY_SIZE, CREAM);
    l.setAutoShrink(true);
    l.node().add<UIText>(StyleRegistry::current().text(styleName));
    l.node().add<UILocalizedText>(key);
    return l;
}

// Button caption that follows the language; the caption keeps the button's own type.
void localizeCaption(UIButton& b, LKeys key)
{
    // Finds the caption by its child name and does nothing when there is none. The language
    // buttons rename theirs to "Code", so this would not find them.
    if (Node* caption = b.node().child("Label"))
        caption->add<UILocalizedText>(key);
}

// Joins the scene's buttons to dialogs, loading screen and toast. The builders fill its public
// pointers and lists; the nodes behind them belong to the scene, not to this class.
class DemoUIController final : public UIController {
public:
    Label* lastResult = nullptr;
    std::vector<std::pair<LanguageCode, Node*>> languageRings;

    void InitApp() override
    {
        UIController::InitApp();
        // The handler captures this controller, so the token is kept for onDestroy() to remove it.
        mLanguageToken = LocalizationTable::Init().LanguageChanged.add([this] { markLanguage(); });
        // The event reports changes only, so the language already in use is marked by hand.
        markLanguage();
        ShowScreen(UIScreens::MainMenuScreen);
    }

    void HandleBack() override
    {
        // An open dialog goes first, through its cancel path.
        if (DialogBox::showingDialog()) {
            DialogBox::CloseDialogWithCancelCallback();
            return;
        }
        // The rules window is the only one this scene registers, so it is the one to hide. With
        // neither dialog nor window open, back does nothing.
        if (IsAnyWindowOpen())
            HideWindow(UIWindows::GameRulesWindow);
    }

    void showResult(const std::string& text)
    {
        // Stays null until buildScreen() has made the label.
        if (lastResult)
            lastResult->setText(text);
    }

    void oneButton()
    {
        // The texts are looked up at each press, so the dialog opens in the language current at
        // that time.
        DialogBox::Show(Game::GetLocTxt(LKeys::NONET), Game::GetLocTxt(LKeys::CHECKCONNECTION),
                        Game::GetLocTxt(LKeys::OK),
                        [this](bool response, bool didCancel) { showResult(resultText(response, didCancel)); });
    }

    void twoButton()
    {
        // The extra text before the callback gives the second button; the answer reaches the label
        // in the same form as for one button.
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::QUITCONFIRMATION),
                        Game::GetLocTxt(LKeys::YES), Game::GetLocTxt(LKeys::NO),
                        [this](bool response, bool didCancel) { showResult(resultText(response, didCancel)); });
    }

    // Two endings compete here, the user's cancel and the timer, and each must keep the other from
    // reporting as well.
    void loading()
    {
        auto& scheduler = context().scheduler();
        // Drops the timer of an earlier press, which could otherwise close the loading screen
        // opened now.
        scheduler.cancel(mLoadingWork);
        DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::PLEASEWAIT), true, [this] {
            // Without this the timer would still be booked after the user has cancelled.
            context().scheduler().cancel(mLoadingWork);
            showResult("loading cancelled");
        });
        // Stands in for work that finishes on its own when nobody cancels.
        mLoadingWork = scheduler.after(this, LOADING_WORK_TIME, [this] {
            // The screen may have been closed in some other way; then there is nothing to hide or
            // report.
            if (DialogBox::showingLoadingScreen()) {
                DialogBox::HideLoadingScreen();
                showResult("loading finished");
            }
        });
    }

    void toast()
    {
        // The sentence is put together from two localized pieces with a blank between them.
        DialogBox::ShowToastMessage(Game::GetLocTxt(LKeys::YOU) + " " + Game::GetLocTxt(LKeys::WILLTAKEFIRSTTURN), 3);
    }

    void markLanguage()
    {
        LanguageCode current = LocalizationTable::Init().CurrentLanguage();
        // Each ring is set on or off, so the previous mark goes out in the same pass that lights
        // the new one.
        for (auto& [code, ring] : languageRings)
            ring->setActive(code == current);
    }

protected:
    void onDestroy() override
    {
        // Asks for the existing table and accepts null, as it may be gone before this controller.
        // A zero token means that InitApp() has not subscribed.
        if (auto* table = LocalizationTable::instance(); table && mLanguageToken)
            table->LanguageChanged.remove(mLanguageToken);
    }

private:
    TimerId mLoadingWork = 0;
    EventToken mLanguageToken = 0;
};

// Gives the six demo buttons one width. Their captions stay as passed in and do not follow the
// language.
UIButton& demoButton(Node& screen, const char* name, const char* caption, const char* style, Vec2 pos)
{
    return widgets::button(screen, name, caption, style, pos, 300);
}

// Makes one button per language, with flag, code and a selection ring. The loop index is cast to
// LanguageCode, so the codes must run from 0 without gaps.
void buildLanguageButtons(Node& screen, DemoUIController& controller)
{
    const float spacing = 164;
    const float y = 146;
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        auto code = static_cast<LanguageCode>(i);
        std::string codeName(languageCodeName(code));
        std::string upper = codeName;
        // Plain letter arithmetic that holds for a to z only; language code names must be
        // lower-case letters.
        for (char& c : upper)
            c = static_cast<char>(c - 'a' + 'A');
        // Centres the row on x = 0: three languages would sit at -164, 0 and 164. Buttons 132 wide
        // at this spacing leave gaps of 32.
        float x = (static_cast<float>(i) - (LANGUAGE_COUNT - 1) / 2.0f) * spacing;
        UIButton& b = widgets::button(screen, "Lang_" + codeName, upper, "ButtonStyle_Language", {x, y}, 132);
        Node& n = b.node();
        float h = n.size().y;
        // The code sits under the flag: renamed, the button's layout leaves it there, and as the
        // first text it still follows the button's state.
        if (Node* caption = n.child("Label")) {
            caption->setName("Code");
            caption->setSize({112, 30});
            caption->setPosition({0, h / 2 - 30});
            if (auto* l = caption->get<Label>())
                l->setFontSize(24);
        }
        Node& flag = widgets::box(n, "Flag", {0, -16}, {84, 56});
        flag.add<Sprite>("svg/ui/flag_" + codeName + ".svg");
        // Six units wider than the button on either side, so the ring surrounds it; neighbouring
        // rings still stay 20 apart.
        Node& ring = widgets::box(n, "Selected", {0, -3}, {132 + 12, h + 8});
        ring.setTag(Game::NONBUTTONCHILDTAG);
        // The fill is fully transparent, so just the gold border shows.
        Shape& rim = ring.add<Shape>(ShapeKind::RoundedRect, Color{0, 0, 0, 0}, 20);
        rim.setBorder(GOLD, 4);
        ring.setActive(false);
        // The controller switches the ring by code from here on; rings start hidden until
        // markLanguage() picks one.
        controller.languageRings.emplace_back(code, &ring);
        // The click does not touch the rings itself; they follow through the LanguageChanged
        // handler set in InitApp().
        b.onButtonPressAction.add([code] { LocalizationTable::Init().SetLanguage(code); });
    }
}

void buildScreen(Node& canvas, DemoUIController& controller)
{
    Node& screenNode = widgets::box(canvas, "DemoScreen", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    // The id must be the one InitApp() passes to ShowScreen().
    auto& screen = screenNode.add<UIScreen>(UIScreens::MainMenuScreen);
    // Positions count downward from the centre, so the panel comes in from 90 below and leaves 90
    // upward.
    screen.panelEntryPos = {0, 90};
    screen.panelExitPos = {0, -90};
    controller.screens.push_back(&screen);

    // Felt background: the picture when it is there, a graded felt otherwise.
    Node& bg = widgets::box(screenNode, "Background", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    if (canvas.context().assets().resolve("svg/ui/menu_bg.svg")) {
        auto& sprite = bg.add<Sprite>("svg/ui/menu_bg.svg");
        // Stretches the picture over the whole canvas instead of leaving bars at the edges.
        sprite.setPreserveAspect(false);
        bg.add<UIImage>(StyleRegistry::current().image("ImageStyle_Background"));
    } else {
        widgets::fill(bg, FELT, FELT_DARK, 0);
    }

    // Title row: the logo floating gently, a coin pulsing beside it.
    Node& logo = widgets::box(screenNode, "Logo", {0, -290}, {330, 121});
    logo.add<Sprite>("svg/ui/logo.svg");
    auto& floatAnim = logo.add<UIAnimator>();
    // Drifts over ten units, from -294 to -284, and back again without a jump.
    floatAnim.translate = true;
    floatAnim.translateFrom = {0, -294};
    floatAnim.translateTo = {0, -284};
    floatAnim.translateTweenType = Ease::InOutSine;
    floatAnim.translateLoopType = AnimatorLoop::PingPong;
    floatAnim.translateTime = 1.8f; // takes effect when the screen opens
    Node& coin = widgets::box(screenNode, "Coin", {232, -290}, {64, 64});
    coin.add<Sprite>("svg/ui/coin.svg");
    coin.add<UIFlashAnimation>(StyleRegistry::current().flash("FlashStyle_CoinPulse"), "Pulse");

    // The controls sit on a darker felt card.
    widgets::panel(screenNode, "ButtonPanel", {0, -98}, {1040, 228}, Color::rgb(0x0b, 0x4a, 0x2e, 215),
                   Color::rgb(0x07, 0x33, 0x20, 230));

    // Columns at -330, 0 and 330 with buttons 300 wide leave gaps of 30. The rows at -142 and -54
    // lie evenly around the card's centre at -98.
    const float colX = 330;
    UIButton& window = demoButton(screenNode, "WindowButton", "Window", "ButtonStyle_Secondary", {-colX, -142});
    UIButton& one = demoButton(screenNode, "OneButton", "One-button", "ButtonStyle_Primary", {0, -142});
    UIButton& two = demoButton(screenNode, "TwoButton", "Two-button", "ButtonStyle_Primary", {colX, -142});
    UIButton& load = demoButton(screenNode, "LoadingButton", "Loading", "ButtonStyle_Secondary", {-colX, -54});
    UIButton& toast = demoButton(screenNode, "ToastButton", "Toast", "ButtonStyle_Secondary", {0, -54});
    UIButton& off = demoButton(screenNode, "DisabledButton", "Disabled", "ButtonStyle_Danger", {colX, -54});
    off.ChangeButtonState(UIButton::ButtonState::Disabled);

    // The handlers keep a reference to the controller, which is a component of the canvas that
    // also holds these buttons.
    window.onButtonPressAction.add([&controller] { controller.ShowWindow(UIWindows::GameRulesWindow); });
    one.onButtonPressAction.add([&controller] { controller.oneButton(); });
    two.onButtonPressAction.add([&controller] { controller.twoButton(); });
    load.onButtonPressAction.add([&controller] { controller.loading(); });
    toast.onButtonPressAction.add([&controller] { controller.toast(); });
    // Connected although the button is disabled, so a press that gets through would be visible in
    // the result label.
    off.onButtonPressAction.add([&controller] { controller.showResult("disabled button clicked"); });

    localizedLabel(screenNode, "LanguageHeading", LKeys::SELECTLANGUAGE, "TextStyle_Body", {0, 46}, {700, 40});
    buildLanguageButtons(screenNode, controller);

    // The last dialog result, on a dark strip at the bottom.
    Node& strip = widgets::box(screenNode, "ResultStrip", {0, 250}, {640, 44});
    widgets::fill(strip, Color::rgb(0, 0, 0, 110), Color::rgb(0, 0, 0, 140), 24);
    Label& result = widgets::label(screenNode, "LastResult", "no result yet", {0, 250}, {600, 38}, CAPTION_SIZE,
                                   CREAM_DARK);
    result.node().add<UIText>(StyleRegistry::current().text("TextStyle_Caption"), true);
    // From here on showResult() has somewhere to write.
    controller.lastResult = &result;
    // The screen starts hidden, and InitApp() asks for it to be shown.
    screenNode.setActive(false);
}

void buildWindow(Node& canvas, DemoUIController& controller)
{
    Node& windowNode = widgets::backdrop(canvas, "GameRulesWindow", Color::rgb(0, 0, 0, 90));
    auto& window = windowNode.add<UIWindow>(UIWindows::GameRulesWindow);
    // The window comes in from above and leaves downward.
    window.panelEntryPos = {0, -760};
    window.panelExitPos = {0, 760};
    controller.windows.push_back(&window);

    const Vec2 size{720, 460};
    Node& card = widgets::panel(windowNode, "Card", {0, 0}, size, CREAM, CREAM_DARK);
    // Children are placed from the card's centre, so its upper edge is at -230 for a height of
    // 460. The title band, 80 high and centred at -190, covers -230 to -150.
    const float top = -size.y / 2;
    Node& band = widgets::box(card, "TitleBand", {0, top + 40}, {size.x - 2 * PANEL_BORDER, 80});
    // The radius is reduced by the border width, so the band's corners follow the inside of the
    // card's frame.
    widgets::fill(band, FELT_LIGHT, FELT, PANEL_RADIUS - PANEL_BORDER);
    // Covers the lower half of the band with square corners, hiding its rounded ones. Its colour
    // is the band's second one, so the two should read as one piece.
    Node& foot = widgets::box(card, "TitleBandFoot", {0, top + 60}, {size.x - 2 * PANEL_BORDER, 40});
    widgets::fill(foot, FELT, FELT, 0);
    Node& rule = widgets::box(card, "TitleRule", {0, top + 80}, {size.x - 2 * PANEL_BORDER, 3});
    widgets::fill(rule, GOLD, GOLD_DARK, 0);
    localizedLabel(card, "Title", LKeys::GAMERULES, "TextStyle_Title", {0, top + 40}, {size.x - 140, 64});

    // The rules icon on a felt medallion.
    Node& badge = widgets::box(card, "Badge", {0, -28}, {136, 136});
    // A radius of 68 is half the box's 136, which makes it a circle.
    widgets::fill(badge, FELT_LIGHT, FELT_DARK, 68, GOLD, 4);
    Node& icon = widgets::box(badge, "Icon", {0, 0}, {96, 96});
    icon.add<Sprite>("svg/ui/rules.svg");
    localizedLabel(card, "Subtitle", LKeys::HOWTOPLAY, "TextStyle_BodyDark", {0, 76}, {size.x - 80, 44});

    UIButton& close = widgets::button(card, "CloseButton", "Close", "ButtonStyle_Secondary", {0, size.y / 2 - 62}, 260);
    // The caption "Close" is a placeholder; the localized text component takes over from it.
    localizeCaption(close, LKeys::CLOSE);
    // The window component is held by reference; it sits on an ancestor of this button.
    close.onButtonPressAction.add([&window] { window.CloseWindow(false); });
    windowNode.setActive(false);
}

} // namespace

void buildDemoScene(Node& root)
{
    Node& canvas = widgets::sceneCanvas(root);
    // Must exist before the two builders run, as they fill its lists and bind buttons to it.
    auto& controller = canvas.add<DemoUIController>();
    buildScreen(canvas, controller);
    buildWindow(canvas, controller);
    widgets::dialogLayer(canvas);
}

} // namespace mindi
