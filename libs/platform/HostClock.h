#pragma once
// The host's time base: CLOCK_MONOTONIC (Jack keeps a clock of its own), read
// as a performance counter in nanoseconds. Never blocks; callable on the
// audio thread.

#include <cstdint>

namespace platform {

// Counter ticks and their frequency (ticks per second).
int64_t performanceCounter() noexcept;
constexpr int64_t kPerformanceFrequency = 1000000000;

// Microseconds of the counter, split so the product cannot overflow.
uint64_t currentTimeUs() noexcept;

} // namespace platform
