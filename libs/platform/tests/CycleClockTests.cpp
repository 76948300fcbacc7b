#include "platform/CycleClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

double steadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A stretch read on the calibrated clock lies within the monotonic clock's
// readings around its two ends, however the thread is preempted in between.
TEST(CycleClock, AStretchLastsWhatTheMonotonicClockSaysAroundIt)
{
    platform::CalibrateCycleClock();
    const platform::CycleClock clock;
    for (const int sleepMs : {0, 3, 25}) {
        const double startBefore = steadyMs();
        const double start = clock.Ms();
        const double startAfter = steadyMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        const double endBefore = steadyMs();
        const double end = clock.Ms();
        const double endAfter = steadyMs();
        // The rate's own error: a few parts in 100,000 of the stretch.
        const double slack = 1e-4 * (endAfter - startBefore) + 1e-3;
        EXPECT_GE(end - start, endBefore - startAfter - slack) << sleepMs << " ms";
        EXPECT_LE(end - start, endAfter - startBefore + slack) << sleepMs << " ms";
    }
}

// Where the counter keeps its rate, the calibration takes it; elsewhere the
// clock stays on the monotonic clock, and the stretch above holds either way.
TEST(CycleClock, TheCalibrationTakesTheCounterWhereItIsInvariant)
{
    platform::CalibrateCycleClock();
    bool invariant = false;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000007u) {
        __cpuid(0x80000007u, a, b, c, d);
        invariant = (d & (1u << 8)) != 0;
    }
#endif
    EXPECT_EQ(platform::CycleClock().UsesCounter(), invariant);
}

} // namespace
