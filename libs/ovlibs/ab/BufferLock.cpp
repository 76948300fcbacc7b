#include "ab/BufferLock.h"

#include "platform/CpuPause.h"

#include <chrono>

namespace OV::AB {

void BufferLock::lock()
{
    if (try_lock())
        return;
    std::lock_guard queue(waiters_);
    // A buffer lasts microseconds to a few milliseconds: a short spin, then
    // sleeps short against the buffer's length.
    for (int32_t round = 0; !try_lock(); ++round) {
        if (round < 64)
            platform::CpuPause();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

} // namespace OV::AB
