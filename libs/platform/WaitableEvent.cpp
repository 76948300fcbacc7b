#include "platform/WaitableEvent.h"

#include "platform/Futex.h"

#include <chrono>

namespace platform {

namespace {

// One word for every event: a set() anywhere moves it on and wakes the
// waiters, each of which looks again at its own events. Few threads wait on
// these at a time, so the shared word costs a spurious look now and then.
std::atomic<uint32_t> gEventGeneration{0};
std::atomic<int32_t> gEventWaiters{0};

bool allEventsSet(WaitableEvent* const* events, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!events[i]->isSet())
            return false;
    return true;
}

} // namespace

void WaitableEvent::set()
{
    // The flag before the word: a waiter that read the old word sleeps only
    // while the word is unchanged, and one that read the new word sees the flag.
    signalled_.store(1);
    gEventGeneration.fetch_add(1);
    if (gEventWaiters.load() > 0)
        futex::wakeAll(gEventGeneration);
}

WaitResult waitForAll(WaitableEvent* const* events, size_t count, uint32_t timeoutMs)
{
    if (events == nullptr || count == 0)
        return WaitResult::Failed;
    for (size_t i = 0; i < count; ++i)
        if (events[i] == nullptr)
            return WaitResult::Failed;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    gEventWaiters.fetch_add(1);
    WaitResult result = WaitResult::Timeout;
    for (;;) {
        const uint32_t generation = gEventGeneration.load();
        if (allEventsSet(events, count)) {
            for (size_t i = 0; i < count; ++i)
                if (!events[i]->manual_)
                    events[i]->signalled_.store(0);
            result = WaitResult::AllSignalled;
            break;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        const timespec relative = futex::relativeTimeout(left);
        futex::wait(gEventGeneration, generation, &relative);
    }
    gEventWaiters.fetch_sub(1);
    return result;
}

} // namespace platform
