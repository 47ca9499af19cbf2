#include "rules/Draws.h"

namespace mindi::rules {

std::uint32_t firstMt19937Output(std::uint32_t seed)
{
    // The seeding recurrence up to word 397, then the first twist and the tempering.
    std::uint32_t x = seed, w0 = seed, w1 = 0;
    for (std::uint32_t i = 1; i <= 397; ++i) {
        x = 1812433253u * (x ^ (x >> 30)) + i;
        if (i == 1)
            w1 = x;
    }
    const std::uint32_t y = (w0 & 0x80000000u) | (w1 & 0x7FFFFFFFu);
    std::uint32_t z = x ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    z ^= z >> 11;
    z ^= (z << 7) & 0x9D2C5680u;
    z ^= (z << 15) & 0xEFC60000u;
    z ^= z >> 18;
    return z;
}

} // namespace mindi::rules
