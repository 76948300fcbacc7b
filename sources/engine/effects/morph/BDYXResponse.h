#pragma once
// The display record of the morph effect: one per engine. The editor posts
// which effect instance it wants to see; at most one effect instance writes
// the response into it at a time. Both sides pass the gate, an atomic use
// counter that a user raises from 0 to 1 and lowers again; a writer that
// finds it taken skips the block and never waits.

#include <atomic>
#include <complex>
#include <cstdint>

struct BDYXResponse {
    static constexpr int32_t kBinCount = 769;
    static constexpr int32_t kNodeCount = 128;

    // The first eight fields of a node of the displayed list.
    struct Node {
        float level = 0.0f;
        int32_t zoneIndex = -1;
        int32_t zoneValue = -1;
        float positions[5] = {};
    };

    // Combined response at bins 0..768 of the 3200-point transform.
    std::complex<float> values[kBinCount] = {};
    Node nodes[kNodeCount] = {};
    int32_t nodeCount = 0;
    // The own layer's place in the list, -1 when it is not there.
    int32_t sourceIndex = -1;
    float morph = 0.0f;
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
