#include "platform/Event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

uint32_t* word(std::atomic<uint32_t>& value) { return reinterpret_cast<uint32_t*>(&value); }

// Sleeps while the word still holds `expected`; wakes early on a wake, a signal or the timeout.
void futexWait(std::atomic<uint32_t>& value, uint32_t expected, const timespec* timeout)
{
    syscall(SYS_futex, word(value), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void futexWakeOne(std::atomic<uint32_t>& value)
{
    syscall(SYS_futex, word(value), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

void Event::set()
{
    // Waiters announce themselves before they look at the flag, so a setter that
    // sees none can skip the system call: the waiter will find the flag set.
    if (signalled_.exchange(1) == 0 && waiters_.load() > 0)
        futexWakeOne(signalled_);
}

bool Event::tryWait()
{
    return signalled_.exchange(0) == 1;
}

void Event::wait()
{
    waiters_.fetch_add(1);
    while (!tryWait())
        futexWait(signalled_, 0, nullptr);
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
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec relative{static_cast<time_t>(seconds.count()),
                                static_cast<long>((left - seconds).count())};
        futexWait(signalled_, 0, &relative);
        taken = tryWait();
    }
    waiters_.fetch_sub(1);
    return taken;
}

} // namespace platform
