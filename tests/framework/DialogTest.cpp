/*
 * Checks the static DialogBox calls and the single Dialog overlay behind them, on a clock moved by
 * hand. Tests open a dialog, loading screen or toast, run frames for an exact time, then compare
 * the query flags, the nodes' active state and the recorded answers. An answer is a pair of
 * response and cancel. Flags, nodes and callbacks can change at different moments, since screens
 * fade out over half a second, so many checks sit just before and just after a deadline.
 */
#include "FrameworkFixture.h"

#include "framework/DialogBox.h"
#include "framework/KeyframePlayer.h"
#include "framework/UIButton.h"

#include <optional>
#include <utility>

using namespace mindi;
using namespace mindi::test;

namespace {

using Answer = std::pair<bool, bool>;

// Puts one DialogBox into the fixture's world. The base class creates the context first, and scene
// is declared before dialogBox because dialogBox is initialised from it.
struct FrameworkDialog : FrameworkFixture {
    Node& scene = ctx.world().addChild("Scene");
    DialogBox& dialogBox = scene.addChild("DialogBox").add<DialogBox>();
    std::vector<Answer> results;
    // Kept apart from results so a test can tell which of two callbacks was called, or that the
    // wrong one was not.
    std::vector<Answer> others;

    Dialog::Callback record()
    {
        return [this](bool r, bool c) { results.emplace_back(r, c); };
    }
    Dialog::Callback recordOther()
    {
        return [this](bool r, bool c) { others.emplace_back(r, c); };
    }
    // The first call builds the overlay. The dereference relies on that succeeding, which is why
    // the tests with a failing template do not use this helper.
    Dialog& box() { return *DialogBox::messageBox(); }
    bool panelShown() { return box().dialogPanel->activeSelf(); }
    bool loadingShown() { return box().loadingScreen->activeSelf(); }
    void twoButton(Dialog::Callback cb, bool skip = false)
    {
        DialogBox::Show("Alert", "Quit?", "Yes", "No", std::move(cb), false, false, skip);
    }
};

} // namespace

TEST_F(FrameworkDialog, OneButtonDialogShowsItsTextsAndAnswersOk)
{
    // The sound manager has to be there before Show, because opening the dialog already plays the
    // clips checked below.
    addSound();
    DialogBox::Show("No net", "Check it", "OK", record());
    EXPECT_TRUE(DialogBox::showingDialog());
    // The title is shown in capitals, while the body keeps its case.
    EXPECT_EQ(box().title->text(), "NO NET");
    EXPECT_EQ(box().body->text(), "Check it");
    EXPECT_EQ(box().okButtonText->text(), "OK");
    EXPECT_TRUE(box().okButton->node().activeSelf());
    EXPECT_FALSE(box().yesButton->node().activeSelf());
    EXPECT_FALSE(box().cancelButton->activeSelf());
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Slide", "ButtonTap"}));
    EXPECT_EQ(box().dialogPanelAnimator->currentSequence(), Dialog::PANEL_ENTRY);
    run(0.6);
    EXPECT_FLOAT_EQ(box().dialogScreenCanvasGroup->alpha(), 1);
    EXPECT_EQ(box().dialogPanelAnimator->node().position(), Vec2(0, 0)) << "the panel has dropped in";

    // Through a real tap: the click lands 0.2 s after release, the answer 0.5 s later.
    double released = now();
    tap(box().okButton->node());
    // Click delay and fade add up to 0.2 + 0.5 = 0.7 s, so 0.69 and 0.71 enclose the answer.
    // runUntil shortens its last frame, so the checks land on those times and not on a 1/60 s
    // grid.
    runUntil(released + 0.69);
    EXPECT_TRUE(results.empty());
    runUntil(released + 0.71);
    EXPECT_EQ(results, (std::vector<Answer>{{true, false}}));
    EXPECT_FALSE(DialogBox::showingDialog());
    EXPECT_FALSE(panelShown());
}

TEST_F(FrameworkDialog, ASecondDialogWhileOneIsOpenIsDropped)
{
    DialogBox::Show("First", "a", "OK", record());
    // Neither later call is queued: the first dialog keeps its title and its single button, and
    // the callbacks of the dropped calls are never run.
    twoButton(recordOther());
    DialogBox::Show("Third", "c", "OK", recordOther());
    EXPECT_EQ(box().title->text(), "FIRST");
    EXPECT_FALSE(box().yesButton->node().activeSelf());
    run(0.6);
    // The OK button of a one-button dialog and this handler give the same answer, true without
    // cancel.
    box().OnButtonYes();
    run(0.6);
    EXPECT_EQ(results, (std::vector<Answer>{{true, false}}));
    EXPECT_TRUE(others.empty());
}

TEST_F(FrameworkDialog, AnswerTimingByButtonAndSkipCallbackDelay)
{
    struct Case {
        const char* name;
        bool skip;
        bool yes;
        double delay;
        Answer result;
    };
    // Skipping the delay affects yes only. A no still waits for the 0.5 s fade even when skip is
    // set.
    const Case cases[] = {
        {"yes", false, true, 0.5, {true, false}},
        {"yes, skipping the delay", true, true, 0.0, {true, false}},
        {"no", false, false, 0.5, {false, false}},
        {"no, skipping the delay", true, false, 0.5, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so answers from the case before must go.
        results.clear();
        twoButton(record(), c.skip);
        run(0.6);
        double pressed = now();
        // Calling the handler directly leaves out the 0.2 s click delay of a real tap, so the
        // delay counts from this moment.
        c.yes ? box().OnButtonYes() : box().OnButtonNo();
        // With no delay the answer must be there when the handler returns, so no frame is run
        // before the checks below.
        if (c.delay > 0) {
            EXPECT_TRUE(results.empty());
            runUntil(pressed + c.delay - 0.01);
            EXPECT_TRUE(results.empty());
            EXPECT_TRUE(DialogBox::showingDialog()) << "fading out";
            runUntil(pressed + c.delay + 0.01);
        }
        EXPECT_EQ(results, (std::vector<Answer>{c.result}));
        EXPECT_FALSE(DialogBox::showingDialog());
        EXPECT_FALSE(panelShown());
        // Presses while the answer is on its way change nothing.
        run(1);
        EXPECT_EQ(results.size(), 1u);
    }
}

TEST_F(FrameworkDialog, TheAnswerMayOpenTheNextDialog)
{
    // With the delay skipped, the callback runs inside OnButtonYes. The first dialog must already
    // count as closed by then, or this Show would be dropped as a second dialog.
    twoButton([this](bool, bool) { DialogBox::Show("Next", "b", "OK", recordOther()); }, true);
    run(0.6);
    box().OnButtonYes();
    EXPECT_TRUE(DialogBox::showingDialog());
    EXPECT_EQ(box().title->text(), "NEXT");
    // Runs past the time a fade of the first dialog would need, to show that closing it does not
    // take the new panel down.
    run(0.6);
    EXPECT_TRUE(panelShown());
    EXPECT_FLOAT_EQ(box().dialogScreenCanvasGroup->alpha(), 1);
}

TEST_F(FrameworkDialog, CancelPathAnswersAtOnceAndOnlyForAnOpenDialog)
{
    DialogBox::CloseDialogWithCancelCallback();
    EXPECT_TRUE(results.empty());

    DialogBox::Show("A", "b", "OK", record());
    run(0.6);
    DialogBox::CloseDialogWithCancelCallback();
    // Cancelling calls back within the call itself, whereas a button answer normally waits for the
    // fade. Only the panel lingers, for about half a second.
    EXPECT_EQ(results, (std::vector<Answer>{{false, true}}));
    EXPECT_TRUE(panelShown()) << "fading out";
    run(0.51);
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(DialogBox::showingDialog());

    DialogBox::CloseDialogWithCancelCallback();
    EXPECT_EQ(results.size(), 1u) << "nothing open, nothing called";
    // The forced form skips the check for an open dialog. It can answer again because the last
    // callback is kept after closing.
    DialogBox::ForceCloseDialogWithCancelCallback();
    EXPECT_EQ(results, (std::vector<Answer>{{false, true}, {false, true}})) << "forced: the last callback, even so";
}

TEST_F(FrameworkDialog, CancelWithAReplacementCallback)
{
    DialogBox::Show("A", "b", "OK", record());
    // The given callback is used in place of the one passed to Show, which is never called.
    DialogBox::CloseDialogWithCancelCallback(recordOther());
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(others, (std::vector<Answer>{{false, true}}));
    // The replacement has become the stored callback, so the forced call reaches it a second time.
    // The panel is gone without running a frame.
    DialogBox::ForceCloseDialogWithCancelCallback();
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(others.size(), 2u);
}

TEST_F(FrameworkDialog, AutoCloseHidesSilently)
{
    // The last argument is the time in seconds before closing. At 1.9 s the dialog is open, and at
    // 2.6 s both the 2 s wait and the 0.5 s fade are over.
    DialogBox::Show("Saved", "", "OK", record(), false, true, 2);
    EXPECT_FALSE(box().okButton->node().activeSelf());
    run(1.9);
    EXPECT_TRUE(DialogBox::showingDialog());
    run(0.7);
    EXPECT_FALSE(DialogBox::showingDialog());
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(results.empty());
}

TEST_F(FrameworkDialog, LoadingTwiceOnlyChangesTheText)
{
    int first = 0, second = 0;
    DialogBox::ShowLoadingScreen("Logging in", true, [&] { ++first; });
    // The flag and callback of this call are ignored because a loading screen is already up. Back
    // therefore still cancels, and it reaches the first callback.
    DialogBox::ShowLoadingScreen("Fetching", false, [&] { ++second; });
    EXPECT_EQ(box().loadingText->text(), "Fetching");
    EXPECT_TRUE(DialogBox::showingLoadingScreen());
    run(0.6);
    EXPECT_TRUE(loadingShown());
    EXPECT_FALSE(box().cancelLoadingButton->node().activeSelf()) << "the cancel control is never shown";

    pressBack(); // handled in the frame's update, at its time
    double back = now();
    // The flag drops as soon as back is handled, while the callback and the hiding of the screen
    // follow half a second later.
    EXPECT_FALSE(DialogBox::showingLoadingScreen());
    runUntil(back + 0.49);
    EXPECT_EQ(first, 0);
    runUntil(back + 0.51);
    EXPECT_EQ(first, 1) << "the first call's cancel settings stay";
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(loadingShown());
    // A further back finds no loading screen, so the callback count must stay at one.
    pressBack();
    run(1);
    EXPECT_EQ(first, 1) << "cancelled once";
}

TEST_F(FrameworkDialog, BackIgnoresALoadingScreenThatCannotBeCancelled)
{
    int cancelled = 0;
    DialogBox::ShowLoadingScreen("Wait", false, [&] { ++cancelled; });
    run(0.6);
    // The press is swallowed without effect, and the wheel animation keeps playing.
    pressBack();
    run(1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(DialogBox::showingLoadingScreen());
    EXPECT_TRUE(loadingShown());
    EXPECT_TRUE(box().loadingWheel->activeSelf());
    EXPECT_EQ(box().loadingWheelAnimator->currentSequence(), Dialog::WHEEL_SPIN);
    EXPECT_TRUE(box().loadingWheelAnimator->isPlaying());
}

TEST_F(FrameworkDialog, LoadingRemovesAnOpenDialogWithoutItsCallback)
{
    DialogBox::Show("A", "b", "OK", record());
    run(0.6);
    // The dialog is taken down at once, with no fade. The extra second afterwards would reveal an
    // answer that was merely late.
    DialogBox::ShowLoadingScreen("Wait");
    EXPECT_FALSE(DialogBox::showingDialog());
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(loadingShown());
    run(1);
    EXPECT_TRUE(results.empty());
}

TEST_F(FrameworkDialog, TwoButtonDialogReplacesTheLoadingScreen)
{
    int cancelled = 0;
    DialogBox::ShowLoadingScreen("Wait", true, [&] { ++cancelled; });
    run(0.6);
    // The opposite direction of the test above: opening a dialog drops the loading screen
    // immediately, and this does not count as cancelling it.
    twoButton(record());
    EXPECT_FALSE(DialogBox::showingLoadingScreen());
    EXPECT_FALSE(loadingShown());
    EXPECT_TRUE(DialogBox::showingDialog());
    EXPECT_TRUE(box().yesButton->node().activeSelf());
    EXPECT_TRUE(box().noButton->node().activeSelf());
    run(1);
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(cancelled, 0);
}

TEST_F(FrameworkDialog, HiddenLoadingScreenStaysDownWhenReopenedDuringItsFade)
{
    DialogBox::ShowLoadingScreen("One");
    run(0.6);
    DialogBox::HideLoadingScreen();
    // Reopens while the fade is still running. The 0.6 s that follow go past the moment the old
    // fade would have ended and hidden the screen.
    run(0.2);
    DialogBox::ShowLoadingScreen("Two");
    run(0.6);
    EXPECT_TRUE(loadingShown()) << "the old fade-out must not take the new screen down";
    EXPECT_TRUE(DialogBox::showingLoadingScreen());
    EXPECT_FLOAT_EQ(box().loadingScreenCanvasGroup->alpha(), 1);
}

TEST_F(FrameworkDialog, ToastReplacesItsTextAndRestartsItsTimer)
{
    DialogBox::ShowToastMessage("Asha will take the first turn", 3);
    EXPECT_TRUE(box().toastScreen->activeSelf());
    run(2);
    // Two of three seconds have passed. Without a restart the toast would end one second from now,
    // so still seeing it at 2.95 s proves the timer began again.
    DialogBox::ShowToastMessage("Ravi will take the first turn", 3);
    EXPECT_EQ(box().toastText->text(), "Ravi will take the first turn");
    double restarted = now();
    runUntil(restarted + 2.95);
    EXPECT_TRUE(box().toastShowing());
    EXPECT_FLOAT_EQ(box().toastScreenCanvasGroup->alpha(), 1);
    runUntil(restarted + 3.05);
    EXPECT_FALSE(box().toastShowing());
    // The showing flag is down by 3.05 s, but the node is checked only at 3.6 s to leave room for
    // the fade-out.
    runUntil(restarted + 3.6);
    EXPECT_FALSE(box().toastScreen->activeSelf());
}

TEST_F(FrameworkDialog, ToastShowsOverADialog)
{
    DialogBox::Show("A", "b", "OK", record());
    // The toast has its own screen and lifetime, so it neither closes the dialog nor gets dropped
    // like a second dialog would.
    DialogBox::ShowToastMessage("hello", 1);
    run(0.6);
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(box().toastScreen->activeSelf());
    EXPECT_TRUE(DialogBox::showingDialog());
}

TEST_F(FrameworkDialog, TheOverlayIsBuiltOnFirstUseOnly)
{
    EXPECT_EQ(dialogBox.mBox, nullptr);
    // With no overlay yet the query answers false. messageBox is the call that builds it, below
    // the DialogBox node.
    EXPECT_FALSE(DialogBox::showingDialog());
    EXPECT_EQ(dialogBox.mBox, nullptr) << "queries do not build it";
    Dialog* built = DialogBox::messageBox();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(DialogBox::messageBox(), built);
    EXPECT_EQ(built->node().parent(), &dialogBox.node());
}

// Uses its own contexts because the fixture would already hold a working DialogBox. In both cases
// no Dialog can be obtained, so the calls must return without running a callback, the forced
// cancel included.
TEST(FrameworkDialogWithoutOverlay, EveryCallDoesNothing)
{
    struct Case {
        const char* name;
        DialogBox::OverlayTemplate tmpl;
    };
    const Case cases[] = {
        {"no template", nullptr},
        {"template without a Dialog", [](Node& n) { n.addChild("Panel"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppContext device{testOptions()};
        // Declared after the device so that it ends before the device is destroyed.
        ContextScope scope(device);
        device.world().addChild("DialogBox").add<DialogBox>(c.tmpl);
        int calls = 0;
        DialogBox::Show("A", "b", "OK", [&](bool, bool) { ++calls; });
        DialogBox::ShowLoadingScreen("wait", true, [&] { ++calls; });
        DialogBox::ForceCloseDialogWithCancelCallback();
        DialogBox::ShowToastMessage("hi");
        EXPECT_EQ(DialogBox::messageBox(), nullptr);
        EXPECT_FALSE(DialogBox::showingDialog());
        EXPECT_FALSE(DialogBox::showingLoadingScreen());
        EXPECT_EQ(calls, 0);
        // Removing the failed overlay is checked only after a frame has run.
        device.frame();
        EXPECT_EQ(device.world().find("DialogBox/Dialog"), nullptr) << "the failed overlay is removed";
    }
    // And without any DialogBox in the scene.
    AppContext device{testOptions()};
    ContextScope scope(device);
    DialogBox::Show("A", "b", "OK", nullptr);
    EXPECT_EQ(DialogBox::messageBox(), nullptr);
}

TEST(FrameworkDialogPerScene, ASceneChangeBringsItsOwnInstance)
{
    AppContext device{testOptions()};
    ContextScope scope(device);
    for (const char* name : {"One", "Two"})
        device.scenes().registerScene(name, [](Node& root) { root.addChild("DialogBox").add<DialogBox>(); });
    device.scenes().loadSceneNow("One", LoadSceneMode::Single);
    // The instance belongs to the loaded scene. A dialog is left open in the first scene on
    // purpose, to show that its open state does not carry over to the second.
    DialogBox* first = DialogBox::mInst();
    ASSERT_NE(first, nullptr);
    DialogBox::Show("A", "b", "OK", nullptr);
    EXPECT_TRUE(DialogBox::showingDialog());

    device.scenes().loadSceneNow("Two", LoadSceneMode::Single);
    DialogBox* second = DialogBox::mInst();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(&second->node(), device.world().find("Two/DialogBox"));
    EXPECT_FALSE(DialogBox::showingDialog()) << "the new scene's overlay starts closed";
}
