/*
 * Shows a banner for a completed achievement and takes it away again. While enabled, the component
 * holds one subscription to the backend's completion event; the handler fills in the banner,
 * slides it down and sets a timer that slides it back up. The tweens and the timer share the root
 * node, so a new achievement first cancels what is still running. The builder sets up the nodes,
 * the flash clip and the references the handler uses.
 */
#include "ui/UIAchievementsNotification.h"

#include "account/AchievementsHandler.h"
#include "account/PlayFabManager.h"
#include "engine/AppContext.h"
#include "framework/KeyframePlayer.h"
#include "framework/Theme.h"
#include "framework/UILocalizedText.h"
#include "framework/Widgets.h"
#include "services/SoundManager.h"

namespace mindi {

// The root is still null if this runs before the builder has assigned it, so the builder also
// places the root at the hidden height itself.
void UIAchievementsNotification::awake()
{
    if (achievementsRoot)
        achievementsRoot->setPosition({0, hideYPosition});
}

void UIAchievementsNotification::onEnable()
{
    if (mSubscribed)
        return;
    if (PlayFabManager* backend = PlayFabManager::instance()) {
        mToken = backend->achievements().onAchievementComplete.add(
            [this](const Achievement& a) { OnAchievementComplete(a); });
        // Set only when a backend was there; without one, the next enable tries again.
        mSubscribed = true;
    }
}

void UIAchievementsNotification::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    if (PlayFabManager* backend = PlayFabManager::instance())
        backend->achievements().onAchievementComplete.remove(mToken);
    // Cleared even when the backend is gone, so the next enable can subscribe afresh.
    mSubscribed = false;
}

void UIAchievementsNotification::OnAchievementComplete(const Achievement& achievement)
{
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(AudioClips::LevelWin, 1.0f);
    if (achievementsNameLabel)
        achievementsNameLabel->setText(achievement.achievementTitle);
    // An achievement without a picture leaves the current one in place, at first the builder's
    // trophy.
    if (icon && !achievement.icon.empty())
        icon->setImage(achievement.icon);
    if (!achievementsRoot)
        return;
    mShowing = true;
    auto& tweens = context().tweens();
    auto& scheduler = context().scheduler();
    // If a second achievement completes while the banner is down, the old slide and the old timer
    // must go first, or they would move the banner during its new run.
    tweens.cancelTarget(achievementsRoot);
    scheduler.cancel(mHide);
    achievementsRoot->setActive(true);
    tweens.moveFromTo(*achievementsRoot, {0, hideYPosition}, {0, 0}, SLIDE_TIME)
        .ease(Ease::OutBounce)
        .delay(SLIDE_DELAY)
        .onComplete([this] {
            if (flashAnimation)
                flashAnimation->play(FLASH_SEQUENCE);
        });
    // The timer counts from now, so it includes the slide down: 0.2 + 1.0 + 3.5 = 4.7 seconds with
    // the default hideDelay. The way up takes another 1.2, and mShowing stays true until it ends.
    mHide = scheduler.after(this, SLIDE_DELAY + SLIDE_TIME + hideDelay, [this] {
        mHide = 0;
        context()
            .tweens()
            .moveFromTo(*achievementsRoot, {0, 0}, {0, hideYPosition}, SLIDE_TIME)
            .ease(Ease::OutBounce)
            .delay(SLIDE_DELAY)
            .onComplete([this] { mShowing = false; });
    });
}

UIAchievementsNotification& buildAchievementsNotice(Node& canvas)
{
    using namespace theme;
    Node& notice = widgets::box(canvas, "AchievementNotice", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    auto& n = notice.add<UIAchievementsNotification>();
    // The banner's centre is 70 below the top edge and its half height 52, so its lower edge is at
    // 122; moved by -140 it ends 18 above the screen. A taller or lower banner needs a larger
    // offset.
    Node& root = widgets::box(notice, "Root", {0, n.hideYPosition}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    // Hidden above the top edge until an achievement completes.
    Node& banner = widgets::panel(root, "Banner", {0, -CANVAS_HEIGHT / 2 + 70}, {640, 104}, FELT_LIGHT, FELT_DARK);
    Node& glow = widgets::box(banner, "Flash", {0, 0}, {640, 104});
    widgets::fill(glow, Color::rgb(0xff, 0xf1, 0xb8, 200), Color::rgb(0xff, 0xdc, 0x85, 120), PANEL_RADIUS);
    glow.setAlpha(0);
    auto clip = std::make_shared<KeyframeClip>();
    clip->name = "AchievementFlash";
    KeySequence flash;
    flash.name = UIAchievementsNotification::FLASH_SEQUENCE;
    // Alpha rises from 0 to 1 by 0.15 and is back at 0 by 0.7, so the glow is invisible again
    // after the flash.
    flash.tracks = {{"",
                     KeyProperty::Alpha,
                     {{0, 0, "", Ease::Linear}, {0.15, 1, "", Ease::OutQuad}, {0.7, 0, "", Ease::InQuad}}}};
    clip->sequences = {flash};
    n.flashAnimation = &glow.add<KeyframePlayer>(clip);
    Node& ring = widgets::box(banner, "IconFrame", {-250, 0}, {84, 84});
    widgets::fill(ring, GOLD_LIGHT, GOLD_DARK, 42, CREAM, 2);
    Node& icon = widgets::box(banner, "Icon", {-250, 0}, {60, 60});
    n.icon = &icon.add<Sprite>("svg/ui/trophy.svg");
    Label& heading = widgets::label(banner, "Heading", "", {40, -22}, {500, 34}, 24, GOLD_LIGHT, true, HAlign::Left);
    heading.node().add<UILocalizedText>(LKeys::ACHIEVEMENTS);
    n.achievementsNameLabel = &widgets::label(banner, "Name", "", {40, 18}, {500, 42}, 30, CREAM, true, HAlign::Left);
    n.achievementsNameLabel->setAutoShrink(true);
    n.achievementsRoot = &root;
    return n;
}

} // namespace mindi
