#include "platform/SharedTimedMutex.h"

#include "platform/Futex.h"

namespace platform {

namespace {

// Sleeps while `word` holds `expected`, at most until `deadline`; false
// once the deadline has passed.
bool sleepOnStateUntil(std::atomic<uint32_t>& word, uint32_t expected, std::chrono::steady_clock::time_point deadline)
{
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        futex::wait(word, expected);
        return true;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    const timespec timeout = futex::relativeTimeout(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    futex::wait(word, expected, &timeout);
    return true;
}

} // namespace

void SharedTimedMutex::lock() { lockUntil(std::chrono::steady_clock::time_point::max()); }

bool SharedTimedMutex::try_lock()
{
    if (!writers_.try_lock()) return false;
    uint32_t expected = 0;
    if (state_.compare_exchange_strong(expected, kWriterMarked, std::memory_order_acquire)) return true;
    writers_.unlock();
    return false;
}

bool SharedTimedMutex::lockUntil(std::chrono::steady_clock::time_point deadline)
{
    if (deadline == std::chrono::steady_clock::time_point::max())
        writers_.lock();
    else if (!writers_.try_lock_until(deadline))
        return false;
    // From here on new readers stay out; wait for those inside to leave.
    uint32_t state = state_.fetch_or(kWriterMarked, std::memory_order_acquire) | kWriterMarked;
    while ((state & kReaderMask) != 0) {
        if (!sleepOnStateUntil(state_, state, deadline)) {
            state_.fetch_and(~kWriterMarked, std::memory_order_release);
            futex::wakeAll(state_);
            writers_.unlock();
            return false;
        }
        state = state_.load(std::memory_order_acquire);
    }
    return true;
}

void SharedTimedMutex::unlock()
{
    state_.fetch_and(~kWriterMarked, std::memory_order_release);
    futex::wakeAll(state_);
    writers_.unlock();
}

bool SharedTimedMutex::try_lock_shared()
{
    uint32_t state = state_.load(std::memory_order_relaxed);
    while ((state & kWriterMarked) == 0) {
        if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void SharedTimedMutex::lock_shared() { lockSharedUntil(std::chrono::steady_clock::time_point::max()); }

bool SharedTimedMutex::lockSharedUntil(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (try_lock_shared()) return true;
        const uint32_t state = state_.load(std::memory_order_relaxed);
        if ((state & kWriterMarked) == 0) continue;
        if (!sleepOnStateUntil(state_, state, deadline)) return false;
    }
}

void SharedTimedMutex::unlock_shared()
{
    // The last reader out wakes a writer waiting for the count to drop; a
    // wake is one system call that never blocks, so the audio thread may
    // make it.
    const uint32_t before = state_.fetch_sub(1, std::memory_order_release);
    if (before == (kWriterMarked | 1)) futex::wakeAll(state_);
}

} // namespace platform
