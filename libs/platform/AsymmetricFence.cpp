#include "platform/AsymmetricFence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace detail {
std::atomic<bool> gProcessBarrierReady{false};
} // namespace detail

namespace {

long membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// Ready only after the registration: a light side that sees it set pairs
// with heavy sides that all use the process-wide barrier.
bool registerProcessBarrier()
{
    const long offered = membarrier(MEMBARRIER_CMD_QUERY);
    if (offered < 0 || (offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0 ||
        membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0)
        return false;
    detail::gProcessBarrierReady.store(true, std::memory_order_release);
    return true;
}

bool processBarrierRegistered()
{
    static const bool registered = registerProcessBarrier();
    return registered;
}

// Registered while the program loads, when it has one thread: with others
// running the kernel first waits for a grace period, 20 to 35 ms of the start.
[[maybe_unused]] const bool gRegisteredAtLoad = processBarrierRegistered();

} // namespace

void heavyFence() noexcept
{
    // Once registered the call cannot fail.
    if (processBarrierRegistered())
        membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace platform
