#pragma once
// The program's one pseudo-random generator: a 32-bit linear congruential
// generator. Each draw first steps seed := seed * 134775813 + 1 (mod 2^32),
// then yields the high 32 bits of the 64-bit product n * seed, a number from
// 0 to n - 1. The seed is 0 until Randomize() is called.
#include <cstdint>

namespace platform {

class TRandom {
public:
    std::int32_t Random(std::int32_t n)
    {
        RandSeed = RandSeed * 134775813u + 1u;
        return static_cast<std::int32_t>((std::uint64_t(std::uint32_t(n)) * RandSeed) >> 32);
    }
    void Randomize(std::uint32_t seed) { RandSeed = seed; }

private:
    std::uint32_t RandSeed = 0;
};

} // namespace platform
