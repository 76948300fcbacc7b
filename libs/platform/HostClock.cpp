/*
 * Reads the monotonic clock as one nanosecond count and derives microseconds from it.
 */
#include "platform/HostClock.h"

#include <ctime>

namespace platform {

int64_t performanceCounter() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kPerformanceFrequency + now.tv_nsec;
}

uint64_t currentTimeUs() noexcept
{
    const auto count = uint64_t(performanceCounter());
    const auto frequency = uint64_t(kPerformanceFrequency);
    // A count of 2500000000 gives 2 * 1000000 + 500000000 * 1000000 / 1000000000 = 2500000.
    return count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}

} // namespace platform
