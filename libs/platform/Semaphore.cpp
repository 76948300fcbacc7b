#include "platform/Semaphore.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

uint32_t* semaphoreWord(std::atomic<uint32_t>& value) { return reinterpret_cast<uint32_t*>(&value); }

} // namespace

void Semaphore::release()
{
    count_.fetch_add(1);
    // A waiter counts itself before it looks at the count: none counted means
    // none can be asleep on the old value.
    if (waiters_.load() > 0)
        syscall(SYS_futex, semaphoreWord(count_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool Semaphore::tryAcquire()
{
    uint32_t count = count_.load();
    while (count > 0) {
        if (count_.compare_exchange_weak(count, count - 1))
            return true;
    }
    return false;
}

void Semaphore::acquire()
{
    waiters_.fetch_add(1);
    while (!tryAcquire())
        syscall(SYS_futex, semaphoreWord(count_), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0);
    waiters_.fetch_sub(1);
}

} // namespace platform
