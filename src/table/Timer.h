// The turn timer at a seat: a ring that fills over `duration` seconds while the seat's
// player is on turn, and a time-out raised with the player's id when it is full.
//
// The time-out is one scheduler entry, due `duration - time` seconds after start(time), so it
// lands at exactly the right moment at any frame rate and a headless run can skip the idle
// wait. The ring's fill and the elapsed-time fields are worked out from the scheduler's time
// in each frame; they show the timer and never decide when it runs out.
#pragma once

#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

namespace mindi {

class Sprite;

class Timer : public Component {
public:
    // Raised with the timer's player id when any timer of the device runs out.
    static Event<int>& onTimeOut();
    // The length of a turn as the pause handling reckons it.
    static float& waitTime();

    Sprite* timerImage = nullptr; // the ring; its fill shows the elapsed share of the turn
    bool coolingDown = false;     // running
    int mId = 0;                  // the seat's player
    double mStartTime = 0;        // scheduler time at the last start
    float mSeconds = 0;           // time added in the current frame
    float totalSecs = 0;          // elapsed seconds of the turn
    float duration = 20;          // length of a turn
    float stepVal = 0;            // totalSecs / duration
    float onlineTimer = 0;        // elapsed seconds as of the previous frame

    // Starts a turn whose first `time` seconds have already passed (0 for a new turn).
    // Starting a running timer restarts it.
    void start(float time);
    void stop();
    // Stops a running timer where it stands (the ring keeps its fill, no time-out comes) and
    // lets it run on from there. A start or stop ends the hold.
    void hold();
    void release();
    bool held() const { return mHeld; }
    // Elapsed seconds at the scheduler's present time (totalSecs as of this moment).
    float elapsed() const;
    // Scheduler time at which the running timer runs out.
    double timeOutAt() const { return mStartTime + (duration - mStartElapsed); }

protected:
    void awake() override;
    void update(double dt) override;
    void onDestroy() override;

private:
    void timeOut();
    void showRing(bool on, float fill);

    float mStartElapsed = 0;
    bool mHeld = false;
    float mHeldElapsed = 0;
    TimerId mTimeOutEntry = 0;
};

} // namespace mindi
