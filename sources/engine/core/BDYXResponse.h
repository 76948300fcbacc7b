#pragma once
// The display record of the morph effect: one per engine. The editor posts
// which effect instance it wants to see; at most one effect instance writes
// the response into it at a time. Both sides pass the gate, an atomic use
// counter that a user raises from 0 to 1 and lowers again.

#include <atomic>
#include <cstdint>

struct BDYXResponse {
    static constexpr int32_t kBinCount = 769;
    static constexpr int32_t kNodeCount = 128;
    static constexpr int32_t kNodeBytes = 32;

    double values[kBinCount] = {};
    uint8_t nodes[kNodeCount][kNodeBytes] = {};
    int64_t stamp = -1;
    // Which effect instance the display follows: instrument, group, slot.
    int32_t programIndex = -1;
    int32_t groupIndex = 0;
    int32_t slotIndex = 0;
    int32_t status[2] = {};
    std::atomic<int32_t> gate{0};

    // Raises the gate from 0; false while someone else holds it.
    bool TryEnter()
    {
        int32_t expected = 0;
        return gate.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    void Leave() { gate.store(0, std::memory_order_release); }
};
