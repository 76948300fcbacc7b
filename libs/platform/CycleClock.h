#pragma once
// A clock for timing short stretches on the audio thread, in milliseconds
// from an arbitrary origin. Where the processor's time-stamp counter runs at
// a constant rate it reads that counter, scaled by a rate measured once
// against the monotonic clock: about a third of the monotonic clock's cost.
// The counter is read without a fence: a read may move by a few cycles, which
// a stretch as long as a block does not notice, where a fenced read waits for
// every load still in flight. Until CalibrateCycleClock has run, and where
// there is no such counter, it reads the monotonic clock.

#include <atomic>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform {

namespace detail {
// Milliseconds a counter tick lasts; 0 while the monotonic clock is read.
inline std::atomic<double> cycleClockMsPerTick{0.0};
} // namespace detail

// Measures the counter's rate (a busy wait of about 2 ms, once a process);
// not on the audio thread. Later calls return at once.
void CalibrateCycleClock() noexcept;

// The clock as it reads now: every reading of one stretch through one
// object is of one kind, even when the calibration ends in between.
class CycleClock {
public:
    CycleClock() noexcept : msPerTick_(detail::cycleClockMsPerTick.load(std::memory_order_relaxed)) {}

    // Whether readings come from the counter.
    bool UsesCounter() const noexcept { return msPerTick_ > 0.0; }

    double Ms() const noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        if (msPerTick_ > 0.0)
            return static_cast<double>(__rdtsc()) * msPerTick_;
#endif
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

private:
    double msPerTick_;
};

} // namespace platform
