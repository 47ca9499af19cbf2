// How advertisements look on the desktop. A full-window advertisement (interstitial,
// app-open, video, rewarded) covers the whole window above every scene and takes every tap;
// its close control comes after CLOSE_DELAY seconds. A video or rewarded creative runs for its
// running time with a moving picture, a progress bar and a countdown; only a view watched to
// the end counts as completed, and closing earlier says so. The banner is a strip at the bottom
// of the window: while it shows, every scene is drawn smaller in the area above it, so it never
// covers the hand or a button.
#pragma once

#include "ads/AdNetwork.h"
#include "engine/Drawables.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

#include <functional>

namespace mindi {

enum class FullScreenAd { Interstitial, AppOpen, Video, Rewarded };

class AdOverlay : public Component {
public:
    static constexpr double CLOSE_DELAY = 3.0;
    static constexpr float BANNER_HEIGHT = 72;
    static constexpr float BANNER_WIDTH = 460;

    // onClick: the player tapped the creative. onFinished(completed): the advertisement went;
    // completed when a timed creative ran to its end (pictures: always).
    void showFullScreen(const LoadedAd& ad, FullScreenAd kind, std::function<void()> onClick,
                        std::function<void(bool completed)> onFinished);
    bool showingFullScreen() const { return mFull != nullptr; }
    // The close control's press: ends the advertisement once the control is there.
    void close();
    bool closeAvailable() const { return mCloseReady; }
    // Seconds a timed creative still runs.
    double remaining() const;

    void showBanner(const LoadedAd& ad, std::function<void()> onClick);
    void hideBanner();
    bool bannerShown() const { return mBanner != nullptr; }
    // The scale the scenes are drawn at while the banner shows.
    static float sceneScale() { return (720.f - BANNER_HEIGHT) / 720.f; }

protected:
    void awake() override;
    void update(double dt) override;
    void onDestroy() override;

private:
    Routine runTimed(double duration);
    void finish(bool completed);
    void fitScenes();
    static void clear(Node& n);

    Node* mFullRoot = nullptr;
    Node* mBannerRoot = nullptr;
    Node* mFull = nullptr;
    Node* mBanner = nullptr;
    Node* mClose = nullptr;
    Label* mCountdown = nullptr;
    Node* mProgress = nullptr;
    FullScreenAd mKind = FullScreenAd::Interstitial;
    bool mCloseReady = false;
    bool mCompleted = false;
    double mStarted = 0;
    double mDuration = 0;
    RoutineHandle mTimer;
    std::function<void(bool)> mOnFinished;
};

} // namespace mindi
