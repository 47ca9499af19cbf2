/*
 * Runs a panel's entry and exit as a position tween paired with an alpha tween, or switches the
 * panel at once when the animation is turned off. The tween callbacks raise and lower the shared
 * flag that both ShowScreen and CloseScreen test first. InitScreen and SetUIState belong to the
 * animated entry only.
 */
#include "framework/UIScreen.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "services/SoundManager.h"

namespace mindi {

void UIScreen::awake()
{
    if (!canvasGroup)
        canvasGroup = &node();
    if (!myRect)
        myRect = &node();
}

bool UIScreen::IsActive() const { return node().activeSelf(); }

bool UIScreen::tweening() { return Game::state().tweeningUI; }
void UIScreen::setTweening(bool on) { Game::state().tweeningUI = on; }

void UIScreen::ShowScreen(Callback callback)
{
    // A dropped request never calls its callback, so a caller cannot count on being told.
    if (tweening())
        return;
    Node& panel = node();
    auto& tweens = context().tweens();
    if (!hasEntryAnimation) {
        setTweening(false);
        panel.setPosition({0, 0});
        panel.setActive(true);
        canvasGroup->setAlpha(1);
        if (callback)
            callback();
    } else {
        // ResetScreen fades without raising the flag, so its tween may still be running here and
        // would compete for the alpha.
        tweens.cancelTarget(&panel);
        tweens.cancelTarget(canvasGroup);
        panel.setPosition(panelEntryPos);
        canvasGroup->setAlpha(0);
        tweens.fade(*canvasGroup, 1, SCREENANIMATIONTIME).ease(Ease::OutCirc);
        if (SoundManager* sound = SoundManager::instance())
            sound->PlayOneShot(AudioClips::Slide, 1.0f);
        panel.setActive(true);
        tweens.moveFromTo(panel, panelEntryPos, {0, 0}, SCREENANIMATIONTIME)
            .ease(Ease::OutCirc)
            .onStart([this] {
                InitScreen();
                setTweening(true);
            })
            .onComplete([this, callback] {
                // The flag drops before the callback runs, so the callback may itself show or
                // close a screen.
                setTweening(false);
                Game::SetUIState(screenName);
                if (callback)
                    callback();
            });
    }
    // Set as soon as the request is accepted, before an animated entry has finished.
    Game::state().activeScreen = this;
}

void UIScreen::CloseScreen(bool forceClose, Callback callback)
{
    if (tweening())
        return;
    Node& panel = node();
    auto& tweens = context().tweens();
    if (!hasExitAnimation) {
        setTweening(false);
        canvasGroup->setAlpha(0);
        panel.setActive(false);
        if (callback)
            callback();
        return;
    }
    // A forced close, or one on a panel that is already inactive, skips the tweens and ends below
    // with the callback called directly.
    if (!forceClose && IsActive()) {
        tweens.cancelTarget(&panel);
        tweens.cancelTarget(canvasGroup);
        // Leaving takes half the entry time: 0.25 seconds.
        const double t = SCREENANIMATIONTIME / 2;
        tweens.value(canvasGroup, 1, 0, t, [group = canvasGroup](float a) { group->setAlpha(a); }).ease(Ease::InCirc);
        tweens.moveFromTo(panel, {0, 0}, panelExitPos, t)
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

void UIScreen::ResetScreen()
{
    // Only the alpha changes: the panel stays active and the shared flag is not touched.
    context().tweens().cancelTarget(canvasGroup);
    context().tweens().fade(*canvasGroup, 0, SCREENANIMATIONTIME / 2).ease(Ease::InCirc);
}

} // namespace mindi
