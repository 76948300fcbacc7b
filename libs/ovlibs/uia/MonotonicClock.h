#pragma once
// The time of the UI thread's timers and delayed calls, in 100-nanosecond
// units of a clock that never jumps. Tests hand in a clock they step.

#include <cstdint>

namespace OV::UIA {

class MonotonicClock {
public:
    static constexpr int64_t kTicksPerMillisecond = 10000;

    virtual ~MonotonicClock() = default;
    virtual int64_t now() const = 0;

    // The system's monotonic clock; never 0, so that 0 can mean "never".
    static const MonotonicClock& system();
};

} // namespace OV::UIA
