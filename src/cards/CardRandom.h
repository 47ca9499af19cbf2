// Uniform integer draws from an injected generator. The draw is defined here rather than by
// the standard library's distributions so that one seed replays the same shuffle and the same
// computer choices with any compiler.
#pragma once

#include <cassert>
#include <cstdint>

namespace mindi {

// Uniform in [lo, hi), lower bound included, upper excluded; `rng` is any uniform random bit
// generator (std::mt19937, std::mt19937_64 ...). Rejection keeps it unbiased.
template <typename Rng>
int uniformInt(Rng& rng, int lo, int hi)
{
    assert(hi > lo);
    using U = std::uint64_t;
    constexpr U span = U(Rng::max()) - U(Rng::min()); // number of outcomes - 1
    const U n = U(hi - lo);
    const U rest = (span % n + 1) % n; // (span + 1) mod n without overflow
    const U lastAccepted = span - rest;
    U x;
    do {
        x = U(rng()) - U(Rng::min());
    } while (x > lastAccepted);
    return lo + static_cast<int>(x % n);
}

} // namespace mindi
