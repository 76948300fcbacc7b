#include "scrivo-common/ipc/LinkClock.h"

#include <chrono>

namespace ov::scrivo::ipc {

uint64_t LinkClock::steadyMs() const
{
    // CLOCK_MONOTONIC on Linux, which every process of the machine shares.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) / 1000000u;
}

int64_t LinkClock::systemTicks() const
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}

const LinkClock& systemLinkClock()
{
    static const LinkClock clock;
    return clock;
}

} // namespace ov::scrivo::ipc
