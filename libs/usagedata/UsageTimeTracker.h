#pragma once
// The process-wide collection point of usage facts. Only the counters that
// the engine feeds today are here; timers and metrics come with usage data.

#include <atomic>
#include <cstdint>

class UsageTimeTracker {
public:
    static UsageTimeTracker& instance()
    {
        static UsageTimeTracker tracker;
        return tracker;
    }

    // One more instrument host was constructed.
    void countInstance() { ++instanceCount_; }
    uint64_t getInstanceCount() const { return instanceCount_.load(); }

    // Raises the largest occupied-slot count seen; returns the maximum.
    uint64_t updateMaxProductCount(uint64_t count)
    {
        uint64_t seen = maxProductCount_.load();
        while (count > seen && !maxProductCount_.compare_exchange_weak(seen, count)) {
        }
        return count > seen ? count : seen;
    }
    uint64_t getMaxProductCount() const { return maxProductCount_.load(); }

private:
    UsageTimeTracker() = default;

    std::atomic<uint64_t> instanceCount_{0};
    std::atomic<uint64_t> maxProductCount_{0};
};
