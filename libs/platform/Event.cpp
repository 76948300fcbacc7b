#include "platform/Event.h"

#include "platform/Futex.h"

namespace platform {

void Event::set()
{
    // Waiters announce themselves before they look at the flag, so a setter that
    // sees none can skip the system call: the waiter will find the flag set.
    if (signalled_.exchange(1) == 0 && waiters_.load() > 0)
        futex::wake(signalled_, 1);
}

bool Event::tryWait()
{
    return signalled_.exchange(0) == 1;
}

void Event::wait()
{
    waiters_.fetch_add(1);
    while (!tryWait())
        futex::wait(signalled_, 0);
    waiters_.fetch_sub(1);
}

bool Event::waitFor(std::chrono::nanoseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    waiters_.fetch_add(1);
    bool taken = tryWait();
    while (!taken) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        const timespec relative = futex::relativeTimeout(left);
        futex::wait(signalled_, 0, &relative);
        taken = tryWait();
    }
    waiters_.fetch_sub(1);
    return taken;
}

} // namespace platform
