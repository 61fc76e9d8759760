#pragma once
// The millisecond tick counter and the high-resolution counter that seeds the
// generator. The game never reads a clock of its own: the window is handed a
// TickSource, so a test can put the counter anywhere (including just before
// its 2^32 wrap) and a game can be replayed from a tick sequence.
#include <cstdint>

namespace platform {

using Tick = std::uint32_t;

class TickSource {
public:
    virtual ~TickSource() = default;
    // Milliseconds since some fixed moment, wrapping at 2^32.
    virtual Tick GetTickCount() = 0;
    // A fast-running counter; only its low 32 bits are ever used (seeding).
    virtual std::uint64_t PerformanceCounter() = 0;
};

// The system's own counters (monotonic clock).
class SystemTicks final : public TickSource {
public:
    Tick GetTickCount() override;
    std::uint64_t PerformanceCounter() override;
};

// Elapsed milliseconds from `since` to `now`, modulo 2^32.
constexpr Tick Elapsed(Tick now, Tick since) { return static_cast<Tick>(now - since); }

} // namespace platform
