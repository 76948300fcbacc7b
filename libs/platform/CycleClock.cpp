#include "platform/CycleClock.h"

#include <cstdint>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The counter keeps its rate through frequency changes and sleep states.
bool counterIsInvariant() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000007u)
        return false;
    __cpuid(0x80000007u, a, b, c, d);
    return (d & (1u << 8)) != 0;
}

double steadyNs()
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A monotonic reading and the counter at the same moment: the counter's
// middle around the reading, from the tightest of a few tries, so that a
// preemption between the reads does not count.
struct Pair {
    double ns = 0.0;
    double ticks = 0.0;
};

Pair readPair()
{
    Pair best;
    uint64_t tightest = UINT64_MAX;
    for (int k = 0; k < 5; ++k) {
        const uint64_t before = __rdtsc();
        const double ns = steadyNs();
        const uint64_t after = __rdtsc();
        if (after >= before && after - before < tightest) {
            tightest = after - before;
            best = {ns, static_cast<double>(before) + static_cast<double>(after - before) / 2.0};
        }
    }
    return best;
}

void calibrate() noexcept
{
    if (!counterIsInvariant())
        return;
    const Pair start = readPair();
    while (steadyNs() - start.ns < 2.0e6) {
    }
    const Pair end = readPair();
    if (end.ticks > start.ticks && end.ns > start.ns)
        detail::cycleClockMsPerTick.store((end.ns - start.ns) / 1.0e6 / (end.ticks - start.ticks),
                                          std::memory_order_relaxed);
}
#else
void calibrate() noexcept {}
#endif

} // namespace

void CalibrateCycleClock() noexcept
{
    static std::once_flag once;
    std::call_once(once, calibrate);
}

} // namespace platform
