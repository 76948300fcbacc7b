#include "platform/Semaphore.h"

#include "platform/Futex.h"

namespace platform {

void Semaphore::release()
{
    count_.fetch_add(1);
    // A waiter counts itself before it looks at the count: none counted means
    // none can be asleep on the old value.
    if (waiters_.load() > 0)
        futex::wake(count_, 1);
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
        futex::wait(count_, 0);
    waiters_.fetch_sub(1);
}

} // namespace platform
