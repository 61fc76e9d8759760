#pragma once
// What the platform's objects hold, read off what they do, so that they keep
// no accessor for tests alone.
#include "platform/toolkit/random.h"
#include "platform/toolkit/timer.h"

#include <QTimer>
#include <cstdint>

// The seed a generator holds: a copy draws three numbers of 31 bits, and the
// one seed that gives those draws is it.
inline std::uint32_t SeedOf(platform::TRandom copy)
{
    constexpr std::int32_t Widest = 0x7FFFFFFF;
    constexpr std::uint32_t Step = 134775813u; // the generator's multiplier
    const std::int32_t d1 = copy.Random(Widest), d2 = copy.Random(Widest), d3 = copy.Random(Widest);
    const auto draw = [](std::uint32_t stepped) {
        return static_cast<std::int32_t>((std::uint64_t(Widest) * stepped) >> 32);
    };
    // The draw is stepped * (2^31 - 1) / 2^32, within 2 of stepped / 2.
    for (std::uint64_t x = 2 * std::uint64_t(d1); x <= 2 * std::uint64_t(d1) + 3 && x <= 0xFFFFFFFFu; ++x) {
        const std::uint32_t t1 = std::uint32_t(x), t2 = t1 * Step + 1u, t3 = t2 * Step + 1u;
        if (draw(t1) != d1 || draw(t2) != d2 || draw(t3) != d3)
            continue;
        std::uint32_t inverse = Step; // Step * inverse = 1 (mod 2^32), by Newton's steps
        for (int i = 0; i < 5; ++i)
            inverse *= 2u - Step * inverse;
        return (t1 - 1u) * inverse;
    }
    return 0; // no seed gives these draws: cannot happen
}

// The intervals a running timer waits for its next tick: 1, or what
// EnableAfter asked for until that tick. Its QTimer child waits them.
inline int FirstTickAfter(const platform::TTimer& timer)
{
    const auto* waiting = timer.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    return waiting->interval() / timer.Interval();
}
