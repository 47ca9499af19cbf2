/*
 * Keeps a seat's clock as a base time plus the seconds already spent, and books one scheduler
 * entry for its end. Starting and releasing set that base and book the entry; holding and stopping
 * cancel it, and the frame update only repaints the ring from the same sum. The event and the wait
 * time sit in one object of the AppContext, so timers of the same context share them.
 */
#include "table/Timer.h"

#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <algorithm>

namespace mindi {

namespace {
struct TimerShared {
    Event<int> onTimeOut;
    float waitTime = 20;
};
TimerShared& shared() { return AppContext::require().getOrCreate<TimerShared>(); }

// Green while there is time, through amber to red over the last half.
Color ringColor(float fill)
{
    const Color green = Color::rgb(0x7d, 0xf0, 0x8a);
    const Color amber = Color::rgb(0xff, 0xc8, 0x3d);
    const Color red = Color::rgb(0xff, 0x4a, 0x3d);
    if (fill < 0.5f)
        return green;
    // A fill of 0.65 gives (0.65 - 0.5) / 0.3 = 0.5, halfway to amber. Both blends give plain
    // amber at 0.8, so the colour doesn't jump there.
    if (fill < 0.8f)
        return lerp(green, amber, (fill - 0.5f) / 0.3f);
    return lerp(amber, red, std::clamp((fill - 0.8f) / 0.2f, 0.0f, 1.0f));
}
} // namespace

Event<int>& Timer::onTimeOut() { return shared().onTimeOut; }
float& Timer::waitTime() { return shared().waitTime; }

void Timer::awake()
{
    if (!timerImage)
        timerImage = node().get<Sprite>();
}

void Timer::showRing(bool on, float fill)
{
    node().setActive(on);
    // The ring's group is shown with it, and hidden with it when nothing else of it shows.
    if (Node* group = node().parent()) {
        bool any = on;
        for (const auto& c : group->children())
            any = any || (c->activeSelf() && !c->isDestroyed());
        group->setActive(any);
    }
    if (timerImage) {
        timerImage->setFillAmount(fill);
        timerImage->setColor(ringColor(fill));
    }
}

void Timer::start(float time)
{
    mHeld = false;
    Scheduler& s = context().scheduler();
    // A restart must drop the earlier entry, or the old turn would still time out.
    s.cancel(mTimeOutEntry);
    mStartTime = s.now();
    mStartElapsed = time;
    totalSecs = time;
    coolingDown = true;
    mSeconds = 0;
    stepVal = 0;
    onlineTimer = 0;
    showRing(true, 0);
    mTimeOutEntry = s.at(this, timeOutAt(), [this] { timeOut(); });
}

void Timer::stop()
{
    mHeld = false;
    context().scheduler().cancel(mTimeOutEntry);
    mTimeOutEntry = 0;
    coolingDown = false;
    showRing(false, 1);
    stepVal = 0;
    onlineTimer = 0;
    mSeconds = 0;
    totalSecs = 0;
}

void Timer::hold()
{
    if (!coolingDown || mHeld)
        return;
    // Read before mHeld is set, since elapsed() then returns mHeldElapsed itself.
    mHeldElapsed = elapsed();
    mHeld = true;
    context().scheduler().cancel(mTimeOutEntry);
    mTimeOutEntry = 0;
}

void Timer::release()
{
    if (!mHeld)
        return;
    mHeld = false;
    Scheduler& s = context().scheduler();
    // The held time isn't counted: held at 8 of 20 seconds, the turn ends 12 seconds after
    // release.
    mStartTime = s.now();
    mStartElapsed = mHeldElapsed;
    mTimeOutEntry = s.at(this, timeOutAt(), [this] { timeOut(); });
}

float Timer::elapsed() const
{
    if (!coolingDown)
        return totalSecs;
    if (mHeld)
        return mHeldElapsed;
    return mStartElapsed + static_cast<float>(context().scheduler().now() - mStartTime);
}

void Timer::update(double dt)
{
    if (!coolingDown)
        return;
    mSeconds = static_cast<float>(dt);
    onlineTimer = totalSecs;
    totalSecs = std::min(elapsed(), duration);
    // A duration of zero counts as full and avoids the division.
    stepVal = duration > 0 ? totalSecs / duration : 1;
    if (timerImage) {
        float fill = std::clamp(stepVal, 0.0f, 1.0f);
        timerImage->setFillAmount(fill);
        timerImage->setColor(ringColor(fill));
    }
    mSeconds = 0;
}

void Timer::timeOut()
{
    mTimeOutEntry = 0;
    onlineTimer = totalSecs;
    totalSecs = duration;
    stepVal = 1;
    coolingDown = false;
    // The ring stays full until the timer is stopped or started again.
    if (timerImage) {
        timerImage->setFillAmount(1);
        timerImage->setColor(ringColor(1));
    }
    // Raised last, so a handler that starts this timer again isn't overwritten by the resets
    // above.
    onTimeOut().raise(mId);
}

void Timer::onDestroy()
{
    // The entry's callback captures this, so it must not outlive the component.
    if (mTimeOutEntry)
        context().scheduler().cancel(mTimeOutEntry);
}

} // namespace mindi
