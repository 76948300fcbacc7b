#pragma once
// The UI thread's timers on a clock the test steps: a timer manager of the
// test's own, so that ticks come by passes, never by waiting.

#include "uia/EventTimer.h"
#include "uia/MonotonicClock.h"

#include <cstdint>

namespace testing_support {

class SteppedClock final : public OV::UIA::MonotonicClock {
public:
    // Never 0: a manager takes 0 for "no pass yet".
    int64_t now() const override { return now_; }
    void advanceMs(int64_t milliseconds) { now_ += milliseconds * kTicksPerMillisecond; }

private:
    int64_t now_ = 1000 * kTicksPerMillisecond;
};

class SteppedTimers {
public:
    SteppedTimers() : manager_(clock_, nullptr) {}

    // Passes as the loop runs them, one base period apart.
    void passes(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            clock_.advanceMs(manager_.getBasePeriod());
            manager_.runTimers();
        }
    }
    // The passes of one period of a timer started with that interval: it
    // ticks once in them.
    void passPeriodOf(uint32_t intervalMs)
    {
        const uint32_t base = manager_.getBasePeriod();
        passes(int32_t(OV::UIA::EventTimerManager::roundedPeriod(intervalMs, base) / base));
    }

    OV::UIA::EventTimerManager& manager() { return manager_; }
    SteppedClock& clock() { return clock_; }

private:
    SteppedClock clock_;
    OV::UIA::EventTimerManager manager_;
};

} // namespace testing_support
