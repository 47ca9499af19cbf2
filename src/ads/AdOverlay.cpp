#include "ads/AdOverlay.h"

#include "engine/AppContext.h"
#include "config/Game.h"
#include "engine/Tween.h"
#include "framework/Theme.h"
#include "engine/Input.h"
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

// A tap on an advertisement's part: a press released inside it. Plain, so nothing pops in or
// draws from the interface's shared random numbers.
class AdTapTarget : public PointerTarget {
public:
    explicit AdTapTarget(std::function<void()> fn) : mFn(std::move(fn)) {}
    void onPointerDown() override { mDown = true; }
    void onPointerEnter() override { mInside = true; }
    void onPointerExit() override { mInside = false; }
    void onPointerUp() override
    {
        const bool tapped = mDown && mInside;
        mDown = false;
        if (tapped && mFn)
            mFn();
    }

private:
    std::function<void()> mFn;
    bool mDown = false;
    bool mInside = false;
};

Node& pressable(Node& n, std::function<void()> fn)
{
    n.add<AdTapTarget>(std::move(fn));
    return n;
}

// The call to action beside an advertisement: a gold pill that opens the advertiser's page.
void callToAction(Node& parent, Vec2 pos, Vec2 size, float fontSize, std::function<void()> onClick)
{
    Node& cta = widgets::box(parent, "CallToAction", pos, size);
    Shape& face = widgets::fill(cta, theme::GOLD_LIGHT, theme::GOLD_DARK, size.y / 2, theme::CREAM, 2);
    face.setRaycastTarget(true);
    Label& text = widgets::label(cta, "Label", Game::GetLocTxt(LKeys::PLAY), {0, 0}, {size.x - 16, size.y - 8}, fontSize,
                                 theme::INK, true);
    text.setAutoShrink(true);
    text.node().setTag("NonButtonChild");
    pressable(cta, std::move(onClick));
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
    pressable(picture, onClick);
    // The advertiser's name and the call to action on a band along the bottom.
    Node& band = widgets::box(full, "Caption", {0, CANVAS_HEIGHT / 2 - 70}, {CANVAS_WIDTH, 120});
    widgets::fill(band, Color::rgb(0, 0, 0, 0), Color::rgb(0, 0, 0, 190), 0);
    Label& title = widgets::label(band, "Name", ad.fill.creative.name, {-150, 4}, {860, 60}, 44, theme::CREAM, true,
                                  HAlign::Left);
    title.setAutoShrink(true);
    callToAction(band, {CANVAS_WIDTH / 2 - 190, 4}, {260, 72}, 32, std::move(onClick));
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
    // A card in the middle of the strip: the picture, the advertiser's name, the call to action.
    Node& card = widgets::box(strip, "Card", {0, 0}, {BANNER_WIDTH + 160, BANNER_HEIGHT - 8});
    widgets::fill(card, Color::rgb(0xf7, 0xf3, 0xe8), Color::rgb(0xe6, 0xdf, 0xcc), 12);
    const float cardLeft = -(BANNER_WIDTH + 160) / 2;
    Node& picture = widgets::box(card, "Creative", {cardLeft + 70, 0}, {120, BANNER_HEIGHT - 16});
    Sprite& sprite = picture.add<Sprite>(ad.picture);
    sprite.setPreserveAspect(true);
    sprite.setRaycastTarget(true);
    pressable(picture, onClick);
    Label& name = widgets::label(card, "Name", ad.fill.creative.name, {cardLeft + 145 + 150, 0}, {300, 44}, 28,
                                 theme::INK, true, HAlign::Left);
    name.setAutoShrink(true);
    callToAction(card, {-cardLeft - 75, 0}, {130, 46}, 22, std::move(onClick));
    adMark(strip, {-cardLeft + 14 + (ad.fill.test ? 55 : 27), 0}, ad.fill.test);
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
    // The bars beside the smaller scenes show the felt, not the bare window.
    Node& kept = context().scenes().persistentRoot();
    Node* bars = kept.child("AdBars");
    if (mBanner && !bars) {
        bars = &widgets::box(kept, "AdBars", {CANVAS_WIDTH / 2, CANVAS_HEIGHT / 2}, {CANVAS_WIDTH, CANVAS_HEIGHT});
        widgets::fill(*bars, theme::FELT_DEEP, theme::FELT_DEEP, 0);
    }
    if (bars)
        bars->setActive(mBanner != nullptr);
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
    // The back key closes a full-window advertisement once its close control is there.
    if (mFull && context().input().backReleased())
        close();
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
