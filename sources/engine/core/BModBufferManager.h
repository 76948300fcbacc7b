#pragma once
// The modulation buffers of one processing thread: 769 buffers of 32 floats
// carved from the thread's scratch memory, and the slots that hand them out.

#include <cstdint>

struct BModBufferManager {
    static constexpr int32_t kBufferCount = 769;
    static constexpr int32_t kBufferFloats = 32;
    static constexpr int32_t kBufferBytes = kBufferFloats * static_cast<int32_t>(sizeof(float));
    static constexpr int32_t kSlotCount = 3600;

    struct Slot {
        int32_t first;
        int32_t second;
        uint64_t reserved;
    };

    uint64_t header;
    float* buffers[kBufferCount];
    Slot slots[kSlotCount];

    BModBufferManager() { Clear(); }

    // Zeroes the header, the buffer pointers and every slot.
    void Clear();
};

static_assert(sizeof(BModBufferManager) == 63760, "one manager per thread is 63,760 bytes");
