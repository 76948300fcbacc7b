#pragma once
// Intervals on the high-resolution counter (CLOCK_MONOTONIC, in nanoseconds),
// for load measurement and timing logs. A stopwatch belongs to one thread;
// the conversions have no state. Never blocks: callable on the audio thread.

#include <cstdint>

namespace OV::GP {

class StopWatch {
public:
    // The counter now, kept as the start or stop count.
    int64_t start();
    int64_t stop();

    int64_t startCount() const { return start_; }
    int64_t stopCount() const { return stop_; }
    int64_t elapsedTicks() const { return stop_ - start_; }

private:
    int64_t start_ = 0;
    int64_t stop_ = 0;
};

// Whole milliseconds, in integers that do not overflow for any count.
int64_t countToMilliseconds(uint64_t ticks);
// Truncated microseconds, computed in double precision.
int64_t ticksToMicroseconds(int64_t ticks);

} // namespace OV::GP
