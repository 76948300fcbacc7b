#pragma once
// What the background loads and the sample pool updates leave for the slot
// headers and the tests to read; lock-free, the audio thread counts too.

#include <atomic>
#include <cstdint>

class BBackgroundLoadCounters {
public:
    // A negative slot marks every slot.
    void MarkPurgeActivity(int32_t slot)
    {
        purgeActivity_.fetch_or(slot < 0 ? ~uint64_t(0) : uint64_t(1) << slot, std::memory_order_acq_rel);
    }
    // Slot 0 to 63; clears its mark.
    bool TakePurgeActivity(int32_t slot)
    {
        const uint64_t bit = uint64_t(1) << slot;
        return (purgeActivity_.fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
    }
    void CountRequest() { requests_.fetch_add(1, std::memory_order_relaxed); }
    void CountOverflow() { overflows_.fetch_add(1, std::memory_order_relaxed); }
    uint32_t Requests() const { return requests_.load(std::memory_order_relaxed); }
    uint32_t Overflows() const { return overflows_.load(std::memory_order_relaxed); }

private:
    // Bit s: a sample pool update touched slot s.
    std::atomic<uint64_t> purgeActivity_{0};
    std::atomic<uint32_t> requests_{0};
    std::atomic<uint32_t> overflows_{0};
};
