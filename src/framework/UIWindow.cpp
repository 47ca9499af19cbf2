/*
 * Runs a window's slide and fade as tweens and shows or hides its node around them. The flag in
 * Game::state().tweeningUI is shared between windows: ShowWindow and CloseWindow return without
 * calling their callback while it is set, and the slide's onStart and onComplete set and clear it.
 * awake fills canvasGroup and myTrans with the window's own node unless they were set before.
 */
#include "framework/UIWindow.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "services/SoundManager.h"

namespace mindi {

namespace {
constexpr double WINDOW_FADE_OUT_TIME = 0.4;
}

void UIWindow::awake()
{
    if (!canvasGroup)
        canvasGroup = &node();
    if (!myTrans)
        myTrans = &node();
}

bool UIWindow::IsActive() const { return node().activeSelf(); }

bool UIWindow::tweening() { return Game::state().tweeningUI; }
void UIWindow::setTweening(bool on) { Game::state().tweeningUI = on; }

void UIWindow::ShowWindow(Callback callback)
{
    if (tweening())
        return;
    Node& panel = node();
    auto& tweens = context().tweens();
    tweens.cancelTarget(&panel);
    if (canvasGroup) {
        tweens.cancelTarget(canvasGroup);
        canvasGroup->setAlpha(0);
        if (SoundManager* sound = SoundManager::instance())
            sound->PlayOneShot(AudioClips::Slide, 1.0f);
        tweens.value(canvasGroup, 0, 1, WINDOWANIMATIONTIME, [group = canvasGroup](float a) { group->setAlpha(a); })
            .ease(Ease::OutCirc);
    }
    tweens.moveFromTo(panel, panelEntryPos, {0, 0}, WINDOWANIMATIONTIME)
        .ease(Ease::OutCirc)
        .onStart([this] {
            node().setActive(true);
            InitWindow();
            setTweening(true);
        })
        .onComplete([this, callback] {
            // Cleared before the callback, so that the callback can itself open or close a window;
            // with the flag still set that call would be ignored.
            setTweening(false);
            if (callback)
                callback();
        });
    Game::state().activeWindow = this;
}

void UIWindow::CloseWindow(bool forceClose, Callback callback)
{
    if (tweening())
        return;
    Node& panel = node();
    auto& tweens = context().tweens();
    // A forced close, or one of a node already inactive, skips the animation and runs the callback
    // before returning.
    if (!forceClose && IsActive()) {
        tweens.cancelTarget(&panel);
        if (canvasGroup) {
            tweens.cancelTarget(canvasGroup);
            // The fade takes 0.4 s against the slide's 0.5 s, so the panel is transparent shortly
            // before it is deactivated.
            tweens
                .value(canvasGroup, 1, 0, WINDOW_FADE_OUT_TIME, [group = canvasGroup](float a) { group->setAlpha(a); })
                .ease(Ease::InCirc);
        }
        tweens.moveFromTo(panel, {0, 0}, panelExitPos, WINDOWANIMATIONTIME)
            .ease(Ease::InCirc)
            .onStart([] { setTweening(true); })
            .onComplete([this, callback] {
                setTweening(false);
                node().setActive(false);
                if (callback)
                    callback();
            });
        return;
    }
    setTweening(false);
    panel.setActive(false);
    if (callback)
        callback();
}

void UIWindow::CloseWindow(bool forceClose)
{
    if (DialogBox::showingLoadingScreen())
        DialogBox::HideLoadingScreen();
    CloseWindow(forceClose, {});
}

} // namespace mindi
