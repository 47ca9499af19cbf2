// Arithmetic for the player's counters (coins, experience, games played, launches): they stop
// at the ends of the stored int range instead of wrapping round, so no sum can turn a rich
// player poor or a debt into a fortune.
#pragma once

#include <climits>

namespace mindi {

constexpr int addSaturating(int value, long long amount)
{
    const long long sum = static_cast<long long>(value) + amount;
    if (sum > INT_MAX)
        return INT_MAX;
    if (sum < INT_MIN)
        return INT_MIN;
    return static_cast<int>(sum);
}

static_assert(addSaturating(INT_MAX - 47, 200) == INT_MAX);
static_assert(addSaturating(INT_MIN, -100) == INT_MIN);
static_assert(addSaturating(900, -100) == 800);

} // namespace mindi
