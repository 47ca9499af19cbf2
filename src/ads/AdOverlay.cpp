#include "ads/AdOverlay.h"

#include "engine/AppContext.h"
#include "engine/Tween.h"
#include "framework/Theme.h"
#include "framework/UIButton.h"
#include "framework/Widgets.h"

#include <algorithm>
#include <cmath>

namespace mindi {

namespace {

using theme::CANVAS_HEIGHT;
using theme::CANVAS_WIDTH;

constexpr Color AD_DARK = Color::rgb(0x08, 0x0c, 0x12, 235);
constexpr Color STRIP = Color::rgb(0x10, 0x14, 0x1a);

// The small "Ad" mark every advertisement carries (with "Test Ad" for test units).
void adMark(Node& parent, Vec2 pos, bool test)
{
    const float w = test ? 110 : 54;
    Node& mark = widgets::box(parent, "AdMark", pos, {w, 30});
    widgets::fill(mark, theme::GOLD, theme::GOLD_DARK, 8);
    widgets::label(mark, "Text", test ? "Test Ad" : "Ad", {0, 0}, {w - 8, 26}, 18, theme::INK, true);
}

Node& pressable(Node& n, std::function<void()> fn)
{
    UIButton& b = n.add<UIButton>();
    b.onButtonPressAction.add(std::move(fn));
    return n;
}

} // namespace

// The two places stay in the tree, hidden while empty, so what shows can always be asked for.
void AdOverlay::awake()
{
    mBannerRoot = &widgets::box(node(), "Banner", {CANVAS_WIDTH / 2, CANVAS_HEIGHT - BANNER_HEIGHT / 2},
                                {CANVAS_WIDTH, BANNER_HEIGHT});
    mBannerRoot->setActive(false);
    // A full-window advertisement covers the banner too.
    mFullRoot = &widgets::box(node(), "FullScreenAd", {CANVAS_WIDTH / 2, CANVAS_HEIGHT / 2}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    mFullRoot->setActive(false);
}

void AdOverlay::clear(Node& n)
{
    for (const auto& child : n.children())
        child->destroy();
}

void AdOverlay::showFullScreen(const LoadedAd& ad, FullScreenAd kind, std::function<void()> onClick,
                               std::function<void(bool)> onFinished)
{
    clear(*mFullRoot);
    mKind = kind;
    mOnFinished = std::move(onFinished);
    mCloseReady = false;
    mCompleted = false;
    mStarted = context().scheduler().now();
    const bool timed = kind == FullScreenAd::Video || kind == FullScreenAd::Rewarded;
    mDuration = timed ? std::max(ad.fill.creative.duration, 1.0) : 0;

    Node& full = *mFullRoot;
    full.setActive(true);
    mFull = &full;
    widgets::backdrop(full, "Backdrop", AD_DARK);
    // The picture, fitted to the window; tapping it opens the advertiser's page.
    Node& picture = widgets::box(full, "Creative", {0, 0}, {CANVAS_WIDTH, CANVAS_HEIGHT});
    Sprite& sprite = picture.add<Sprite>(ad.picture);
    sprite.setPreserveAspect(true);
    sprite.setRaycastTarget(true);
    pressable(picture, std::move(onClick));
    if (timed) {
        // A timed creative moves: a slow push in over its running time.
        context().tweens().scale(picture, {1.08f, 1.08f}, mDuration).ease(Ease::Linear);
        Node& bar = widgets::box(full, "ProgressTrack", {0, CANVAS_HEIGHT / 2 - 10}, {CANVAS_WIDTH, 8});
        widgets::fill(bar, Color::rgb(0, 0, 0, 160), Color::rgb(0, 0, 0, 160), 0);
        Node& progress = widgets::box(bar, "Progress", {-CANVAS_WIDTH / 2, 0}, {0, 8});
        progress.setPivot({0, 0.5f});
        widgets::fill(progress, theme::GOLD_LIGHT, theme::GOLD, 0);
        mProgress = &progress;
        Node& pill = widgets::box(full, "CountdownPill", {-CANVAS_WIDTH / 2 + 170, -CANVAS_HEIGHT / 2 + 40}, {300, 46});
        widgets::fill(pill, Color::rgb(0, 0, 0, 170), Color::rgb(0, 0, 0, 170), 23);
        mCountdown = &widgets::label(pill, "Countdown", "", {0, 0}, {280, 40}, 22, theme::CREAM, true);
    } else {
        mProgress = nullptr;
        mCountdown = nullptr;
    }
    adMark(full, {-CANVAS_WIDTH / 2 + (timed ? 360 : 50) + (ad.fill.test ? 28 : 0), -CANVAS_HEIGHT / 2 + 40},
           ad.fill.test);

    Node& close = widgets::box(full, "CloseButton", {CANVAS_WIDTH / 2 - 48, -CANVAS_HEIGHT / 2 + 44}, {60, 60});
    Shape& ring = close.add<Shape>(ShapeKind::Ellipse, Color::rgb(0, 0, 0, 190));
    ring.setBorder(theme::CREAM, 3);
    ring.setRaycastTarget(true);
    Label& cross = widgets::label(close, "Cross", "\u2715", {0, 0}, {50, 50}, 28, theme::CREAM, true);
    cross.node().setTag("NonButtonChild");
    pressable(close, [this] { this->close(); });
    close.setActive(false);
    mClose = &close;

    mTimer = context().scheduler().start(this, runTimed(timed ? mDuration : CLOSE_DELAY));
}

Routine AdOverlay::runTimed(double duration)
{
    const bool timed = mKind == FullScreenAd::Video || mKind == FullScreenAd::Rewarded;
    if (timed) {
        // The close control comes after the short delay; a rewarded view closed then grants nothing.
        co_await wait(std::min(CLOSE_DELAY, duration));
        mCloseReady = true;
        if (mClose)
            mClose->setActive(true);
        co_await wait(std::max(0.0, duration - CLOSE_DELAY));
        mCompleted = true;
        if (mCountdown)
            mCountdown->setText(mKind == FullScreenAd::Rewarded ? "Reward earned" : "Video finished");
        if (mProgress)
            mProgress->setSize({CANVAS_WIDTH, 8});
        co_return;
    }
    co_await wait(duration);
    mCompleted = true;
    mCloseReady = true;
    if (mClose)
        mClose->setActive(true);
}

double AdOverlay::remaining() const
{
    if (!mFull || mDuration <= 0)
        return 0;
    return std::max(0.0, mDuration - (context().scheduler().now() - mStarted));
}

void AdOverlay::close()
{
    if (!mFull || !mCloseReady)
        return;
    finish(mCompleted || !(mKind == FullScreenAd::Video || mKind == FullScreenAd::Rewarded));
}

void AdOverlay::finish(bool completed)
{
    context().scheduler().stop(mTimer);
    if (mFull) {
        context().tweens().cancelTarget(mFull->child("Creative"));
        clear(*mFull);
        mFull->setActive(false);
    }
    mFull = nullptr;
    mClose = nullptr;
    mCountdown = nullptr;
    mProgress = nullptr;
    auto done = std::move(mOnFinished);
    mOnFinished = nullptr;
    if (done)
        done(completed);
}

void AdOverlay::showBanner(const LoadedAd& ad, std::function<void()> onClick)
{
    clear(*mBannerRoot);
    Node& strip = *mBannerRoot;
    strip.setActive(true);
    if (!strip.get<Shape>())
        widgets::fill(strip, STRIP, STRIP, 0);
    Node& picture = widgets::box(strip, "Creative", {0, 0}, {BANNER_WIDTH, BANNER_HEIGHT - 6});
    Sprite& sprite = picture.add<Sprite>(ad.picture);
    sprite.setPreserveAspect(true);
    sprite.setRaycastTarget(true);
    pressable(picture, std::move(onClick));
    adMark(strip, {BANNER_WIDTH / 2 + 14 + (ad.fill.test ? 55 : 27), -BANNER_HEIGHT / 2 + 20}, ad.fill.test);
    mBanner = &strip;
    fitScenes();
}

void AdOverlay::hideBanner()
{
    if (mBannerRoot) {
        clear(*mBannerRoot);
        mBannerRoot->setActive(false);
    }
    mBanner = nullptr;
    fitScenes();
}

// Every scene is drawn in the window above the banner: scaled about the top edge and centred.
void AdOverlay::fitScenes()
{
    const float s = mBanner ? sceneScale() : 1.f;
    const Vec2 scale{s, s};
    const Vec2 offset{CANVAS_WIDTH * (1 - s) / 2, 0};
    Node& world = context().world();
    for (const auto& child : world.children()) {
        if (child->name() == "PersistentOverlay" || child->name() == "DontDestroyOnLoad")
            continue;
        if (child->scale() != scale)
            child->setScale(scale);
        if (child->position() != offset)
            child->setPosition(offset);
    }
}

void AdOverlay::update(double)
{
    // A scene loaded meanwhile comes in at full size.
    if (mBanner)
        fitScenes();
    if (mFull && mDuration > 0 && !mCompleted) {
        const double left = remaining();
        if (mCountdown) {
            const int secs = static_cast<int>(std::ceil(left));
            mCountdown->setText(mKind == FullScreenAd::Rewarded ? "Reward in " + std::to_string(secs) + " s"
                                                                : "Video ends in " + std::to_string(secs) + " s");
        }
        if (mProgress)
            mProgress->setSize({CANVAS_WIDTH * static_cast<float>(1 - left / mDuration), 8});
    }
}

void AdOverlay::onDestroy() { context().scheduler().stopAll(this); }

} // namespace mindi
