#include "platform/ManualResetEvent.h"

#include "platform/Futex.h"

namespace platform {

void ManualResetEvent::set()
{
    // Waiters count themselves before they look at the flag: none counted means
    // none can be asleep on the cleared value.
    if (signalled_.exchange(1) == 0 && waiters_.load() > 0)
        futex::wakeAll(signalled_);
}

void ManualResetEvent::wait()
{
    waiters_.fetch_add(1);
    while (!isSet())
        futex::wait(signalled_, 0);
    waiters_.fetch_sub(1);
}

bool ManualResetEvent::waitFor(std::chrono::nanoseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    waiters_.fetch_add(1);
    while (!isSet()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        const timespec relative = futex::relativeTimeout(left);
        futex::wait(signalled_, 0, &relative);
    }
    waiters_.fetch_sub(1);
    return isSet();
}

} // namespace platform
