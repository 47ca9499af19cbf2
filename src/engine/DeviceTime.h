// The device's local date and time, as tick counts: 100-nanosecond units since
// 0001-01-01 00:00 local time, the form in which the preferences keep a date. The date follows
// the device's frame clock from an origin read off the system calendar when the record is
// first asked, so a device on the manual clock moves its date as it moves its time, and a
// clock change of the system during a run does not make the date jump.
#pragma once

#include <cstdint>

namespace mindi {

class AppContext;

class DeviceTime {
public:
    static constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

    explicit DeviceTime(AppContext& ctx);

    // The device's record, made on first use.
    static DeviceTime& of(AppContext& ctx);

    std::int64_t nowTicks() const;
    // Tests put the device on a date of their own: ticks at the clock's present moment.
    void setNow(std::int64_t ticks);

    // The system calendar's local date and time now.
    static std::int64_t systemLocalTicks();

private:
    AppContext& mCtx;
    std::int64_t mOriginTicks = 0; // the date at clock time 0
};

} // namespace mindi
