/*
 * Reads both counters from the monotonic clock, which setting the system's time does not move.
 */
#include "platform/toolkit/ticks.h"

#include <time.h> // NOLINT(modernize-deprecated-headers): clock_gettime is POSIX, not in <ctime>

namespace platform {

Tick SystemTicks::GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: after 4294967296 ms, about 49.7 days, the count is 0 again.
    return static_cast<Tick>(ms);
}

std::uint64_t SystemTicks::PerformanceCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

} // namespace platform
