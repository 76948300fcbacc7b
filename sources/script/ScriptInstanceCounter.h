#pragma once
// Numbers the runs of callbacks. One counter serves every script of the
// process, so that an id names one run wherever it turns up (call stack
// frames, wait records, stop_wait). Ids never go negative: after the largest
// int32 the count starts again at 0, as a negative id means "none".

#include <atomic>
#include <cstdint>

class ScriptInstanceCounter {
public:
    explicit ScriptInstanceCounter(int32_t first = 0) : next_(static_cast<uint32_t>(first) & kIdMask) {}

    int32_t Take() { return static_cast<int32_t>(next_.fetch_add(1, std::memory_order_relaxed) & kIdMask); }

    // The counter of the process.
    static ScriptInstanceCounter& Shared();

private:
    static constexpr uint32_t kIdMask = 0x7fffffffu;
    std::atomic<uint32_t> next_;
};
