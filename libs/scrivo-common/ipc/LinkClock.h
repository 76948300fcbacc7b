#pragma once
// The two clocks the link stamps with; tests hand in their own to step time.

#include <cstdint>

namespace ov::scrivo::ipc {

class LinkClock {
public:
    virtual ~LinkClock() = default;
    // Machine-wide monotonic milliseconds: one time base for all processes.
    virtual uint64_t steadyMs() const;
    // Wall clock in 100-ns ticks since 1970 UTC.
    virtual int64_t systemTicks() const;
};

const LinkClock& systemLinkClock();

} // namespace ov::scrivo::ipc
