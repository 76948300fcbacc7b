#include "gp/StopWatch.h"

#include "platform/HostClock.h"

namespace OV::GP {

int64_t StopWatch::start() { return start_ = platform::performanceCounter(); }

int64_t StopWatch::stop() { return stop_ = platform::performanceCounter(); }

int64_t countToMilliseconds(uint64_t ticks)
{
    // ticks x 1000 itself would overflow after 213 days of nanoseconds.
    constexpr uint64_t frequency = uint64_t(platform::kPerformanceFrequency);
    return int64_t((ticks / frequency) * 1000 + (ticks % frequency) * 1000 / frequency);
}

int64_t ticksToMicroseconds(int64_t ticks)
{
    return int64_t(double(ticks) * 1000000.0 / double(platform::kPerformanceFrequency));
}

} // namespace OV::GP
