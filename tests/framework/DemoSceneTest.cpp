/*
 * Plays the demo scene end to end, as a user would, and reads the outcome back from its labels.
 * Each test gets a freshly loaded scene from the fixture, taps nodes by path through the real
 * input hit test, lets simulated time pass, then checks the result line or the overlay's nodes.
 * Dialogs, loading, language and toasts all go through the same DemoScene tree, so the order of
 * taps inside a test matters.
 */
#include "FrameworkFixture.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "framework/DemoScene.h"
#include "framework/DialogBox.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// Drives the demo the way a script does: by node path, with taps at node centres.
struct FrameworkDemo : FrameworkFixture {
    FrameworkDemo()
    {
        ctx.scenes().registerScene("DemoScene", [](Node& root) { buildDemoScene(root); });
        ctx.scenes().loadSceneNow("DemoScene", LoadSceneMode::Single);
        run(1.0);
    }
    Node& at(const std::string& path)
    {
        // Paths are relative to the scene root. A missing node is recorded as a failure, and the
        // world root is returned so the caller still has a valid reference.
        Node* n = ctx.world().find("DemoScene/" + path);
        EXPECT_NE(n, nullptr) << path;
        return n ? *n : ctx.world();
    }
    void tapPath(const std::string& path)
    {
        Node& n = at(path);
        ASSERT_TRUE(n.activeInHierarchy()) << path;
        Node* hit = ctx.input().hit(n.worldCenter());
        bool ours = false;
        // The topmost node under the point may be a child of the target, such as its label, so any
        // hit whose parent chain reaches the target counts.
        for (Node* h = hit; h; h = h->parent())
            ours = ours || h == &n;
        ASSERT_TRUE(ours) << path << " is covered by " << (hit ? hit->path() : "nothing");
        tap(n);
        // One second outlasts the 0.2 s click delay plus the 0.5 s dialog fade, so the answer has
        // arrived before the next check.
        run(1.0);
    }
    std::string text(const std::string& path) { return at(path).get<Label>()->text(); }
    std::string lastResult() { return text("Canvas/DemoScreen/LastResult"); }
};

const std::string SCREEN = "Canvas/DemoScreen/";
// Resolves only after the overlay exists, which DialogBox builds on first use.
const std::string PANEL = "Canvas/DialogBox/Dialog/DialogPanel/Box/";

} // namespace

TEST_F(FrameworkDemo, DialogButtonsReportTheirAnswer)
{
    EXPECT_EQ(lastResult(), "no result yet");
    tapPath(SCREEN + "TwoButton");
    EXPECT_EQ(text(PANEL + "Title"), "ALERT");
    tapPath(PANEL + "NoButton");
    EXPECT_EQ(lastResult(), "response=false cancel=false");
    tapPath(SCREEN + "TwoButton");
    tapPath(PANEL + "YesButton");
    EXPECT_EQ(lastResult(), "response=true cancel=false");
    tapPath(SCREEN + "OneButton");
    pressBack();
    run(1);
    EXPECT_EQ(lastResult(), "response=false cancel=true");
}

TEST_F(FrameworkDemo, LoadingCancelsWithBackOrFinishesOnItsOwn)
{
    tapPath(SCREEN + "LoadingButton");
    EXPECT_TRUE(DialogBox::showingLoadingScreen());
    EXPECT_EQ(text("Canvas/DialogBox/Dialog/LoadingScreen/LoadingText"), Game::GetLocTxt(LKeys::PLEASEWAIT));
    pressBack();
    run(1);
    EXPECT_EQ(lastResult(), "loading cancelled");
    // Waits longer than the 4 s that suffice for the uncancelled run below, so late work would
    // show up here.
    run(5);
    EXPECT_EQ(lastResult(), "loading cancelled") << "cancelled work does not finish";

    tapPath(SCREEN + "LoadingButton");
    run(4);
    EXPECT_EQ(lastResult(), "loading finished");
    EXPECT_FALSE(DialogBox::showingLoadingScreen());
}

TEST_F(FrameworkDemo, LanguageButtonsReTextTheScreenAndTheWindow)
{
    tapPath(SCREEN + "Lang_de");
    EXPECT_EQ(LocalizationTable::Init().CurrentLanguage(), LanguageCode::de);
    EXPECT_EQ(text(SCREEN + "LanguageHeading"), "Sprache wählen");
    EXPECT_TRUE(at(SCREEN + "Lang_de/Selected").activeSelf());
    EXPECT_FALSE(at(SCREEN + "Lang_en/Selected").activeSelf());

    tapPath(SCREEN + "WindowButton");
    EXPECT_TRUE(at("Canvas/GameRulesWindow").activeSelf());
    EXPECT_EQ(text("Canvas/GameRulesWindow/Card/Title"), "Spielregeln");
    EXPECT_EQ(text("Canvas/GameRulesWindow/Card/CloseButton/Label"), "Schließen");
    tapPath("Canvas/GameRulesWindow/Card/CloseButton");
    EXPECT_FALSE(at("Canvas/GameRulesWindow").activeSelf());
}

TEST_F(FrameworkDemo, TheDisabledButtonDoesNothingAndToastsShow)
{
    tapPath(SCREEN + "DisabledButton");
    EXPECT_EQ(lastResult(), "no result yet");
    // Plain tap avoids the extra second of tapPath, so the toast is checked about 0.6 s after the
    // press.
    tap(at(SCREEN + "ToastButton"));
    run(0.6);
    EXPECT_TRUE(at("Canvas/DialogBox/Dialog/ToastScreen").activeSelf());
    EXPECT_EQ(text("Canvas/DialogBox/Dialog/ToastScreen/Toast/ToastText"),
              Game::GetLocTxt(LKeys::YOU) + " " + Game::GetLocTxt(LKeys::WILLTAKEFIRSTTURN));
    run(4);
    EXPECT_FALSE(at("Canvas/DialogBox/Dialog/ToastScreen").activeSelf());
    EXPECT_EQ(Game::uiScreen(), UIScreens::MainMenuScreen);
}
