// Tweens: a value moved from a start to an end over a duration with an easing curve.
//
// A tween's value is a function of the scheduler's time, applied once per frame; its start
// and completion are scheduler entries, so callbacks fire at the exact moment they are due
// and in the same order as delayed calls and routine steps.
#pragma once

#include "engine/Math.h"
#include "engine/Scheduler.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace mindi {

class Node;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InExpo,
    OutExpo,
    SmootherStep, // quintic 6t^5 - 15t^4 + 10t^3
};

float applyEase(Ease ease, float t);

enum class LoopType { Restart, Yoyo, Incremental };

using TweenId = std::uint64_t;
class TweenManager;

// Fluent handle to a running tween; harmless after the tween ended.
class TweenRef {
public:
    TweenRef() = default;
    TweenRef(TweenManager* m, TweenId id) : mManager(m), mId(id) {}
    TweenRef& ease(Ease e);
    TweenRef& delay(double seconds);
    TweenRef& loops(int count, LoopType type = LoopType::Restart); // -1: for ever
    // Decoration that never ends (a drift, a pulse): a screen with nothing else moving may be
    // drawn only as often as this motion needs.
    TweenRef& ambient(bool on = true);
    TweenRef& onStart(std::function<void()> fn);
    TweenRef& onComplete(std::function<void()> fn);
    TweenRef& onUpdate(std::function<void(float)> fn);
    void kill(bool complete = false);
    bool active() const;
    TweenId id() const { return mId; }

private:
    TweenManager* mManager = nullptr;
    TweenId mId = 0;
};

class TweenManager {
public:
    explicit TweenManager(Scheduler& s) : mScheduler(s) {}
    ~TweenManager();

    // A float from `from` to `to`; `setter` receives each eased value. `target` groups tweens
    // for cancelling (a node, a component, any object address).
    TweenRef value(OwnerKey target, float from, float to, double duration, std::function<void(float)> setter);
    // From the value `getter` answers when the tween starts.
    TweenRef valueFromCurrent(OwnerKey target, std::function<float()> getter, float to, double duration,
                              std::function<void(float)> setter);

    TweenRef move(Node& n, Vec2 to, double duration);
    TweenRef moveFromTo(Node& n, Vec2 from, Vec2 to, double duration);
    TweenRef scale(Node& n, Vec2 to, double duration);
    TweenRef rotate(Node& n, float toDegrees, double duration);
    TweenRef rotateY(Node& n, float toDegrees, double duration);
    TweenRef fade(Node& n, float toAlpha, double duration);
    TweenRef color(OwnerKey target, std::function<Color()> getter, Color to, double duration,
                   std::function<void(Color)> setter);

    // Stops every tween of the target; with `complete`, each jumps to its end and calls back.
    void cancelTarget(OwnerKey target, bool complete = false);
    void kill(TweenId id, bool complete);
    bool isActive(TweenId id) const { return mTweens.count(id) != 0; }
    bool hasTweens(OwnerKey target) const;
    std::size_t activeCount() const { return mTweens.size(); }
    // True while a running tween changes what is drawn.
    bool animating() const;
    // True while tweens run and every running one is ambient.
    bool animatingOnlyAmbient() const;

    // Applies every started tween at the scheduler's present time.
    void update();

private:
    friend class TweenRef;
    struct Tween {
        TweenId id = 0;
        OwnerKey target = nullptr;
        float from = 0, to = 1;
        double duration = 0;
        double delay = 0;
        double created = 0;
        Ease ease = Ease::OutQuad;
        int loops = 1;
        LoopType loopType = LoopType::Restart;
        bool started = false;
        bool ambient = false;
        std::function<float()> startGetter;
        std::function<void(float)> setter;
        std::function<void()> onStart, onComplete;
        std::function<void(float)> onUpdate;
        TimerId startTimer = 0, endTimer = 0;
    };
    Tween* find(TweenId id);
    TweenRef add(Tween t);
    void reschedule(Tween& t);
    void begin(TweenId id);
    void finish(TweenId id);
    float sample(const Tween& t, double now) const;
    void removeFromTarget(const Tween& t);

    Scheduler& mScheduler;
    TweenId mNextId = 0;
    std::unordered_map<TweenId, Tween> mTweens;
    std::unordered_map<OwnerKey, std::vector<TweenId>> mByTarget;
    std::vector<TweenId> mOrder; // creation order, for a stable update
};

} // namespace mindi
