// The service's one source of time. The real clock reads the system time; a test run can set
// the time so that weekly board changes and ticket expiry happen on demand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace mindi::backend {

class Clock {
public:
    // Seconds since the Unix epoch, UTC.
    int64_t now() const
    {
        int64_t manual = mManual.load(std::memory_order_relaxed);
        if (manual != 0)
            return manual;
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }
    // A non-zero value freezes the clock at that time; zero returns to the system time.
    void setManual(int64_t seconds) { mManual.store(seconds, std::memory_order_relaxed); }
    bool manual() const { return mManual.load(std::memory_order_relaxed) != 0; }

private:
    std::atomic<int64_t> mManual{0};
};

// Weekly statistics restart every Monday 00:00 UTC; a version counts weeks from the first
// Monday after the epoch (1970-01-05).
inline constexpr int64_t WEEK_SECONDS = 7 * 24 * 3600;
inline constexpr int64_t FIRST_MONDAY = 4 * 24 * 3600;

inline int64_t weekVersion(int64_t now)
{
    int64_t t = now - FIRST_MONDAY;
    return t >= 0 ? t / WEEK_SECONDS : -((-t + WEEK_SECONDS - 1) / WEEK_SECONDS);
}
inline int64_t weekStart(int64_t version) { return FIRST_MONDAY + version * WEEK_SECONDS; }

} // namespace mindi::backend
