#pragma once
// Counts a use of an engine object for as long as the guard lives, so that
// whoever would free or rebuild the object can see it is in use. The count
// never goes below 0, even where it was reset while a guard was alive. Any
// thread; never blocks.

#include <atomic>
#include <cstdint>

class UsageGuard {
public:
    explicit UsageGuard(std::atomic<int32_t>& counter) : counter_(counter)
    {
        counter_.fetch_add(1, std::memory_order_acq_rel);
    }
    ~UsageGuard()
    {
        int32_t seen = counter_.load(std::memory_order_relaxed);
        // A failed exchange reloads `seen`; a count at 0 stays there.
        while (seen > 0 && !counter_.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel)) {
        }
    }
    UsageGuard(const UsageGuard&) = delete;
    UsageGuard& operator=(const UsageGuard&) = delete;

private:
    std::atomic<int32_t>& counter_;
};
