/*
 * Gives the local date as a stored origin plus the ticks of the device's clock. The constructor
 * and setNow() choose the origin so that the sum is right at that moment; from then on only the
 * clock moves the date.
 */
#include "engine/DeviceTime.h"

#include "engine/AppContext.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace mindi {

namespace {

// Ticks from 0001-01-01 to 1970-01-01.
constexpr std::int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000LL;

std::int64_t clockTicks(AppContext& ctx)
{
    return static_cast<std::int64_t>(
        std::llround(ctx.clock().now() * static_cast<double>(DeviceTime::TICKS_PER_SECOND)));
}

} // namespace

DeviceTime::DeviceTime(AppContext& ctx) : mCtx(ctx) { mOriginTicks = systemLocalTicks() - clockTicks(ctx); }

DeviceTime& DeviceTime::of(AppContext& ctx)
{
    if (DeviceTime* t = ctx.find<DeviceTime>())
        return *t;
    // getOrCreate() would not do here, because the constructor needs the context.
    return ctx.emplace<DeviceTime>(ctx);
}

std::int64_t DeviceTime::nowTicks() const { return mOriginTicks + clockTicks(mCtx); }

// With the clock at 2 s the origin becomes ticks - 20,000,000, so at 5 s nowTicks() gives ticks +
// 30,000,000.
void DeviceTime::setNow(std::int64_t ticks) { mOriginTicks = ticks - clockTicks(mCtx); }

std::int64_t DeviceTime::systemLocalTicks()
{
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    const std::time_t seconds = static_cast<std::time_t>(duration_cast<std::chrono::seconds>(sinceEpoch).count());
    std::tm local{};
    localtime_r(&seconds, &local);
    // Seconds east of UTC, summer time included: one hour east adds 36,000,000,000 ticks.
    const std::int64_t offset = static_cast<std::int64_t>(local.tm_gmtoff);
    const auto hundredNs = duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(sinceEpoch).count();
    return UNIX_EPOCH_TICKS + hundredNs + offset * TICKS_PER_SECOND;
}

} // namespace mindi
