#pragma once
// A counter that an editing thread and the audio thread share to keep each
// other out of a small piece of state. The editing thread spins until it is
// alone; the audio thread only tries once and postpones its work when the
// editing thread holds the counter, so it never waits.

#include "platform/CpuPause.h"

#include <atomic>
#include <cstdint>

class BSpinCounter {
public:
    static constexpr int32_t kPausesPerRetry = 256;

    // Editing side: returns once this thread is the only holder.
    void Lock() noexcept
    {
        while (count_.fetch_add(1, std::memory_order_acquire) + 1 > 1) {
            count_.fetch_sub(1, std::memory_order_release);
            for (int32_t i = 0; i < kPausesPerRetry; ++i)
                platform::CpuPause();
        }
    }
    // Audio side: one attempt. The counter is raised either way and must be
    // lowered with Unlock; the caller may work only when this returned true.
    bool TryLockOnce() noexcept { return count_.fetch_add(1, std::memory_order_acquire) == 0; }
    void Unlock() noexcept { count_.fetch_sub(1, std::memory_order_release); }

    int32_t Value() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> count_{0};
};

// Editing side, held for a scope; released on every path, exceptions too.
class BSpinCounterLock {
public:
    explicit BSpinCounterLock(BSpinCounter& counter, bool take = true) : counter_(take ? &counter : nullptr)
    {
        if (counter_ != nullptr)
            counter_->Lock();
    }
    BSpinCounterLock(const BSpinCounterLock&) = delete;
    BSpinCounterLock& operator=(const BSpinCounterLock&) = delete;
    ~BSpinCounterLock()
    {
        if (counter_ != nullptr)
            counter_->Unlock();
    }

private:
    BSpinCounter* counter_;
};

// Audio side, one attempt for a scope: `owned` says whether the work may run.
class BSpinCounterAttempt {
public:
    explicit BSpinCounterAttempt(BSpinCounter& counter) noexcept : counter_(counter), owned(counter.TryLockOnce()) {}
    BSpinCounterAttempt(const BSpinCounterAttempt&) = delete;
    BSpinCounterAttempt& operator=(const BSpinCounterAttempt&) = delete;
    ~BSpinCounterAttempt() { counter_.Unlock(); }

private:
    BSpinCounter& counter_;

public:
    const bool owned;
};
