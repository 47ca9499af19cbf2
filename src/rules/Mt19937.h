// The table's generator, std::mt19937, drawn the same way but faster: the same seeding, the
// same outputs in the same order (a test holds it to the standard one), with the state
// regenerated in a loop the compiler can vectorise. The simulator plays on it; anything that
// takes a uniform random bit generator takes it.
#pragma once

#include <array>
#include <cstdint>

namespace mindi::rules {

class Mt19937 {
public:
    using result_type = std::uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xFFFFFFFFu; }
    static constexpr result_type default_seed = 5489u;

    explicit Mt19937(result_type seed = default_seed) { this->seed(seed); }
    void seed(result_type s);

    result_type operator()()
    {
        if (mIndex >= N)
            twist();
        return mOut[mIndex++];
    }

private:
    static constexpr int N = 624;
    static constexpr int M = 397;
    void twist();

    std::array<std::uint32_t, N> mState{};
    std::array<std::uint32_t, N> mOut{}; // the tempered outputs of the current state
    int mIndex = N;
};

} // namespace mindi::rules
