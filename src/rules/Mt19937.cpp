/*
 * Seeds the 624-word state and renews it a whole block at a time, tempering the block into mOut so
 * that most draws are a plain array read.
 */
#include "rules/Mt19937.h"

namespace mindi::rules {

void Mt19937::seed(result_type s)
{
    mState[0] = s;
    for (int i = 1; i < N; ++i) {
        std::uint32_t p = mState[static_cast<std::size_t>(i - 1)];
        mState[static_cast<std::size_t>(i)] = 1812433253u * (p ^ (p >> 30)) + static_cast<std::uint32_t>(i);
    }
    // Marks the outputs as used up, so the next draw twists first and no output from an earlier
    // seed is handed out.
    mIndex = N;
}

namespace {
constexpr std::uint32_t UPPER = 0x80000000u;
constexpr std::uint32_t LOWER = 0x7FFFFFFFu;
constexpr std::uint32_t MATRIX = 0x9908B0DFu;

inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t far)
{
    const std::uint32_t y = (a & UPPER) | (b & LOWER);
    // The negated low bit is all ones for odd y and zero for even y, which applies MATRIX without
    // a branch.
    return far ^ (y >> 1) ^ ((0u - (y & 1u)) & MATRIX);
}
} // namespace

void Mt19937::twist()
{
    std::uint32_t* mt = mState.data();
    // Each block reads only words the block before it has finished, so each loop vectorises.
    for (int i = 0; i < N - M; ++i)
        mt[i] = mix(mt[i], mt[i + 1], mt[i + M]);
    // Here i + M - N is i - 227, so words 227 to 453 read the new words 0 to 226.
    for (int i = N - M; i < 2 * (N - M); ++i)
        mt[i] = mix(mt[i], mt[i + 1], mt[i + M - N]);
    for (int i = 2 * (N - M); i < N - 1; ++i)
        mt[i] = mix(mt[i], mt[i + 1], mt[i + M - N]);
    // The last word's neighbour wraps round to word 0, which must already be the new one.
    mt[N - 1] = mix(mt[N - 1], mt[0], mt[M - 1]);
    for (int i = 0; i < N; ++i) {
        std::uint32_t z = mt[i];
        z ^= z >> 11;
        z ^= (z << 7) & 0x9D2C5680u;
        z ^= (z << 15) & 0xEFC60000u;
        z ^= z >> 18;
        mOut[static_cast<std::size_t>(i)] = z;
    }
    mIndex = 0;
}

} // namespace mindi::rules
