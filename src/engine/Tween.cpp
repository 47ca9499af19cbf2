/*
 * Moves values from a start to an end over time and hands them to setters. add() files a tween
 * under its id and its target, then reschedule() books its start and end with the scheduler.
 * begin() and finish() run at those moments, and update() samples the running tweens in between.
 * TweenRef holds just a manager pointer and an id, so its calls look the tween up again and do
 * nothing once it has gone. Callbacks may kill or add tweens in mid-operation, which is why timers
 * carry ids rather than pointers.
 */
#include "engine/Tween.h"

#include "engine/Node.h"

#include <algorithm>
#include <cmath>

namespace mindi {

namespace {
constexpr float PI = 3.14159265358979f;

// Four parabolas with the same steepness, each shifted so that it meets its neighbour at height 1.
// Since 7.5625 is 2.75 squared, the first reaches exactly 1 at t = 1/2.75; the later ones dip to
// 0.75, 0.9375 and 0.984375. At t = 1 the last gives 0.015625 + 0.984375 = 1.
float bounceOut(float t)
{
    const float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1 / d1)
        return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}
} // namespace

// Maps progress to eased progress. Input is clamped to 0..1, but the output is not: the Back
// curves leave that range, for example InBack at 0.5 gives about -0.09. Setters must cope with
// such values.
float applyEase(Ease e, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint: return t < 0.5f ? 16 * std::pow(t, 5.0f) : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    case Ease::InSine: return 1 - std::cos(t * PI / 2);
    case Ease::OutSine: return std::sin(t * PI / 2);
    case Ease::InOutSine: return -(std::cos(PI * t) - 1) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
        return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    case Ease::InOutBack:
        return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                        : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case Ease::InBounce: return 1 - bounceOut(1 - t);
    case Ease::OutBounce: return bounceOut(t);
    // Without the test for 0 the curve would begin at 2^-10, about 0.001, instead of at rest;
    // OutExpo has the mirrored test at 1.
    case Ease::InExpo: return t == 0 ? 0 : std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::SmootherStep: return t * t * t * (t * (t * 6 - 15) + 10);
    }
    return t;
}

// --- TweenRef -------------------------------------------------------------

TweenRef& TweenRef::ease(Ease e)
{
    if (auto t = mManager ? mManager->find(mId) : nullptr)
        t->ease = e;
    return *this;
}
TweenRef& TweenRef::delay(double s)
{
    if (auto t = mManager ? mManager->find(mId) : nullptr) {
        // A tween without delay starts inside its creating call; a delay given in the same
        // breath takes that start back (it only captured the present value).
        bool justStarted = t->started && mManager->mScheduler.now() == t->created;
        // Once time has moved on from the creating call, a started tween ignores a new delay.
        if (!t->started || justStarted) {
            // Clearing the flag lets reschedule() book a new start. A delay of zero or less makes
            // it begin again within this call.
            t->started = false;
            t->delay = std::max(0.0, s);
            mManager->reschedule(*t);
        }
    }
    return *this;
}
TweenRef& TweenRef::loops(int count, LoopType type)
{
    if (auto t = mManager ? mManager->find(mId) : nullptr) {
        // Zero counts as one pass. A negative count gets no end timer, so the tween runs until it
        // is killed.
        t->loops = count == 0 ? 1 : count;
        t->loopType = type;
        mManager->reschedule(*t);
    }
    return *this;
}
TweenRef& TweenRef::ambient(bool on)
{
    if (auto t = mManager ? mManager->find(mId) : nullptr)
        t->ambient = on;
    return *this;
}
TweenRef& TweenRef::onStart(std::function<void()> fn)
{
    if (auto t = mManager ? mManager->find(mId) : nullptr) {
        // A tween without delay has already begun by the time the caller gets the handle, so the
        // hook runs here at once. Order matters in a chain: delay(1).onStart(fn) waits for the
        // start, while onStart(fn).delay(1) calls fn immediately.
        if (t->started) {
            if (fn)
                fn();
        } else {
            t->onStart = std::move(fn);
        }
    }
    return *this;
}
TweenRef& TweenRef::onComplete(std::function<void()> fn)
{
    if (auto t = mManager ? mManager->find(mId) : nullptr)
        t->onComplete = std::move(fn);
    return *this;
}
TweenRef& TweenRef::onUpdate(std::function<void(float)> fn)
{
    if (auto t = mManager ? mManager->find(mId) : nullptr)
        t->onUpdate = std::move(fn);
    return *this;
}
void TweenRef::kill(bool complete)
{
    if (mManager)
        mManager->kill(mId, complete);
}
bool TweenRef::active() const { return mManager && mManager->isActive(mId); }

// --- TweenManager ---------------------------------------------------------

TweenManager::~TweenManager()
{
    // The timers' lambdas hold this manager's address, so none may stay booked after it is gone.
    // No completion callback runs here.
    for (auto& [id, t] : mTweens) {
        mScheduler.cancel(t.startTimer);
        mScheduler.cancel(t.endTimer);
    }
}

// The pointer survives insertions of other tweens, as unordered_map keeps its elements in place,
// but it dies when this tween is erased. Look it up again after running a callback that might kill
// it.
TweenManager::Tween* TweenManager::find(TweenId id)
{
    auto it = mTweens.find(id);
    return it == mTweens.end() ? nullptr : &it->second;
}

TweenRef TweenManager::add(Tween t)
{
    // Ids start at 1 and are not reused, so an old handle cannot reach a newer tween.
    t.id = ++mNextId;
    t.created = mScheduler.now();
    TweenId id = t.id;
    mByTarget[t.target].push_back(id);
    mOrder.push_back(id);
    // The tween must be stored before reschedule(), which may call begin() at once and finds it by
    // id.
    auto& stored = mTweens.emplace(id, std::move(t)).first->second;
    reschedule(stored);
    // Built from the id, since a callback run by reschedule() may already have removed the stored
    // tween. The handle keeps a plain pointer to this manager and must not be used after it.
    return TweenRef(this, id);
}

// Books both timers afresh, counting from the creation time and not from now. Created at 10 with
// delay 1, duration 2 and 3 loops, a tween starts at 11 and ends at 17. Changing the delay or loop
// count has to come through here, or the old end would still apply.
void TweenManager::reschedule(Tween& t)
{
    mScheduler.cancel(t.startTimer);
    mScheduler.cancel(t.endTimer);
    t.startTimer = t.endTimer = 0;
    TweenId id = t.id;
    double startAt = t.created + t.delay;
    if (!t.started) {
        if (t.delay <= 0) {
            // Starts now: callers rely on the start hook running before they return.
            begin(id);
        } else {
            t.startTimer = mScheduler.at(this, startAt, [this, id] { begin(id); });
        }
    }
    // begin() may have run a setter or hook that killed the tween, so the reference passed in can
    // no longer be relied on.
    Tween* live = find(id);
    if (!live || live->loops < 0)
        return;
    double endAt = startAt + live->duration * live->loops;
    live->endTimer = mScheduler.at(this, endAt, [this, id] { finish(id); });
}

void TweenManager::begin(TweenId id)
{
    Tween* t = find(id);
    // Both the start timer and finish() can lead here; the flag keeps a second call from capturing
    // the start value again.
    if (!t || t->started)
        return;
    t->started = true;
    t->startTimer = 0;
    // Replaces the value taken at creation, so a delayed tween departs from wherever its target is
    // now.
    if (t->startGetter)
        t->from = t->startGetter();
    // Shows the start value at once instead of waiting for the next update().
    if (t->setter)
        t->setter(t->from);
    if (t->onStart) {
        // Moved to a local because the hook may kill this tween, which would destroy the function
        // while it runs.
        auto fn = std::move(t->onStart);
        fn();
    }
}

// Works out the value from the clock alone, so uneven frames build up no error. With duration 2
// and 3 loops, 5 seconds after the start gives cycles 2.5: pass index 2, halfway through.
float TweenManager::sample(const Tween& t, double now) const
{
    double local = now - (t.created + t.delay);
    // Avoids dividing by zero; a tween without length is at its end value.
    if (t.duration <= 0)
        return applyEase(t.ease, 1) * (t.to - t.from) + t.from;
    double cycles = local / t.duration;
    int loopIndex = static_cast<int>(std::floor(cycles));
    double frac = cycles - loopIndex;
    // Past the end it stays on the last pass, fully played, until finish() runs.
    if (t.loops > 0 && loopIndex >= t.loops) {
        loopIndex = t.loops - 1;
        frac = 1;
    }
    float from = t.from, to = t.to;
    float p = static_cast<float>(frac);
    // Odd passes mirror the progress before easing, so the way back retraces the same values: a
    // quarter into pass 1 is sampled at 0.75.
    if (t.loopType == LoopType::Yoyo && (loopIndex % 2) == 1)
        p = 1 - p;
    float v = from + (to - from) * applyEase(t.ease, p);
    // Each pass continues where the last one ended: from 0 to 10, pass index 2 runs from 20 to 30.
    if (t.loopType == LoopType::Incremental)
        v += (to - from) * loopIndex;
    return v;
}

void TweenManager::finish(TweenId id)
{
    Tween* t = find(id);
    if (!t)
        return;
    // Completing a tween that still waits for its delay must first capture its start value and run
    // its start hook.
    if (!t->started)
        begin(id);
    // That start hook may have killed the tween.
    t = find(id);
    if (!t)
        return;
    t->endTimer = 0;
    float endValue = t->to;
    // An even number of yoyo passes ends back at the start. Incremental from 0 to 10 with 3 loops
    // ends at 10 + 10 * 2 = 30, the same as sample() gives.
    if (t->loopType == LoopType::Yoyo && (t->loops % 2) == 0)
        endValue = t->from;
    else if (t->loopType == LoopType::Incremental)
        endValue = t->to + (t->to - t->from) * (t->loops - 1);
    // The callbacks outlive the erase below. When they run the tween is already gone, so they see
    // it as inactive and may start new ones on the same target. The final value is applied before
    // onComplete.
    auto setter = std::move(t->setter);
    auto onUpdate = std::move(t->onUpdate);
    auto onComplete = std::move(t->onComplete);
    removeFromTarget(*t);
    mTweens.erase(id);
    if (setter)
        setter(endValue);
    if (onUpdate)
        onUpdate(endValue);
    if (onComplete)
        onComplete();
}

void TweenManager::removeFromTarget(const Tween& t)
{
    auto it = mByTarget.find(t.target);
    if (it == mByTarget.end())
        return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), t.id), v.end());
    // Empty lists are dropped so that the map does not grow with targets that have no tweens.
    if (v.empty())
        mByTarget.erase(it);
}

void TweenManager::kill(TweenId id, bool complete)
{
    Tween* t = find(id);
    if (!t)
        return;
    // finish() does not cancel timers itself, so both go first. Without complete no callback runs
    // and the value stays as last applied.
    if (complete) {
        mScheduler.cancel(t->endTimer);
        mScheduler.cancel(t->startTimer);
        t->startTimer = 0;
        finish(id);
        return;
    }
    mScheduler.cancel(t->startTimer);
    mScheduler.cancel(t->endTimer);
    removeFromTarget(*t);
    mTweens.erase(id);
}

void TweenManager::cancelTarget(OwnerKey target, bool complete)
{
    auto it = mByTarget.find(target);
    if (it == mByTarget.end())
        return;
    // A copy, because kill() edits the list being walked. Tweens that a completion callback adds
    // to this target are not in the copy and survive.
    auto ids = it->second;
    for (TweenId id : ids)
        kill(id, complete);
}

bool TweenManager::hasTweens(OwnerKey target) const
{
    auto it = mByTarget.find(target);
    return it != mByTarget.end() && !it->second.empty();
}

bool TweenManager::animating() const
{
    // Tweens still waiting for their delay do not count, as they change nothing yet.
    for (auto& [id, t] : mTweens)
        if (t.started)
            return true;
    return false;
}

bool TweenManager::animatingOnlyAmbient() const
{
    bool any = false;
    for (auto& [id, t] : mTweens) {
        if (!t.started)
            continue;
        if (!t.ambient)
            return false;
        any = true;
    }
    // False when nothing is running, so callers can tell an idle screen from an ambient one.
    return any;
}

// Walks in creation order, so on a shared property the later tween wins. The same pass closes gaps
// left by ended tweens: ids 1, 2, 3 with 2 gone become 1, 3. Indexing is needed because a setter
// may add a tween and grow the list; that tween is visited in this pass too.
void TweenManager::update()
{
    double now = mScheduler.now();
    std::size_t w = 0;
    for (std::size_t i = 0; i < mOrder.size(); ++i) {
        TweenId id = mOrder[i];
        Tween* t = find(id);
        if (!t)
            continue;
        mOrder[w++] = id;
        if (!t->started)
            continue;
        float v = sample(*t, now);
        if (t->setter)
            t->setter(v);
        if (t->onUpdate)
            t->onUpdate(v);
    }
    mOrder.resize(w);
}

TweenRef TweenManager::value(OwnerKey target, float from, float to, double duration, std::function<void(float)> setter)
{
    Tween t;
    t.target = target;
    t.from = from;
    t.to = to;
    t.duration = std::max(0.0, duration);
    t.setter = std::move(setter);
    return add(std::move(t));
}

TweenRef TweenManager::valueFromCurrent(OwnerKey target, std::function<float()> getter, float to, double duration,
                                        std::function<void(float)> setter)
{
    Tween t;
    t.target = target;
    // Read before the getter is moved away below; begin() reads it again.
    t.from = getter();
    t.to = to;
    t.duration = std::max(0.0, duration);
    t.startGetter = std::move(getter);
    t.setter = std::move(setter);
    return add(std::move(t));
}

// Node tweens drive a progress value 0..1 and interpolate captured start values.
TweenRef TweenManager::move(Node& n, Vec2 to, double duration)
{
    // The getter writes the start point and the setter reads it, so both lambdas share one Vec2.
    // The getter returns 0 and the tween's default end is 1, which makes the driven float plain
    // progress.
    auto from = std::make_shared<Vec2>(n.position());
    Node* np = &n;
    Tween t;
    // The node's address is the cancelling key and is also held raw by the lambdas, so its tweens
    // must be cancelled before the node is destroyed.
    t.target = np;
    t.duration = std::max(0.0, duration);
    t.startGetter = [from, np] {
        *from = np->position();
        return 0.0f;
    };
    t.setter = [from, np, to](float p) { np->setPosition(lerp(*from, to, p)); };
    return add(std::move(t));
}

TweenRef TweenManager::moveFromTo(Node& n, Vec2 from, Vec2 to, double duration)
{
    Node* np = &n;
    // Both ends are fixed, so there is no getter; without a delay the node jumps to the start
    // point inside this call.
    return value(np, 0, 1, duration, [np, from, to](float p) { np->setPosition(lerp(from, to, p)); });
}

TweenRef TweenManager::scale(Node& n, Vec2 to, double duration)
{
    auto from = std::make_shared<Vec2>(n.scale());
    Node* np = &n;
    Tween t;
    t.target = np;
    t.duration = std::max(0.0, duration);
    t.startGetter = [from, np] {
        *from = np->scale();
        return 0.0f;
    };
    t.setter = [from, np, to](float p) { np->setScale(lerp(*from, to, p)); };
    return add(std::move(t));
}

TweenRef TweenManager::rotate(Node& n, float to, double duration)
{
    Node* np = &n;
    // Plain interpolation with no shortest way round: from 350 to 10 it turns back through 340
    // degrees.
    return valueFromCurrent(
        np, [np] { return np->rotation(); }, to, duration, [np](float v) { np->setRotation(v); });
}

TweenRef TweenManager::rotateY(Node& n, float to, double duration)
{
    Node* np = &n;
    return valueFromCurrent(
        np, [np] { return np->rotationY(); }, to, duration, [np](float v) { np->setRotationY(v); });
}

TweenRef TweenManager::fade(Node& n, float to, double duration)
{
    Node* np = &n;
    // With a Back easing the setter can receive values below 0 or above 1.
    return valueFromCurrent(
        np, [np] { return np->alpha(); }, to, duration, [np](float v) { np->setAlpha(v); });
}

TweenRef TweenManager::color(OwnerKey target, std::function<Color()> getter, Color to, double duration,
                             std::function<void(Color)> setter)
{
    auto from = std::make_shared<Color>(getter());
    Tween t;
    t.target = target;
    t.duration = std::max(0.0, duration);
    // The getter is copied into the lambda, as it is needed again when the tween starts.
    t.startGetter = [from, getter] {
        *from = getter();
        return 0.0f;
    };
    t.setter = [from, to, setter](float p) { setter(lerp(*from, to, p)); };
    return add(std::move(t));
}

} // namespace mindi
