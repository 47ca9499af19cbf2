// The one source of time of a device. The frame loop reads it; game code asks the scheduler.
#pragma once

#include <chrono>

namespace mindi {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock started.
    virtual double now() const = 0;
};

class RealClock final : public Clock {
public:
    RealClock() : mStart(std::chrono::steady_clock::now()) {}
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    }

private:
    std::chrono::steady_clock::time_point mStart;
};

// Tests and headless runs move time by hand.
class ManualClock final : public Clock {
public:
    double now() const override { return mNow; }
    void advance(double seconds) { mNow += seconds; }
    void set(double t) { mNow = t; }

private:
    double mNow = 0;
};

} // namespace mindi
