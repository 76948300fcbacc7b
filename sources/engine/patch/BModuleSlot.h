#pragma once
// One module position of a group or an effect chain: the processing object
// that serves it, the bytes it took from the pool and the keep flag.

#include <cstdint>

class BSoundObj;

struct BModuleSlot {
    BSoundObj* object = nullptr;
    int32_t size = 0;
    uint8_t keep = 0;

    BModuleSlot() = default;
    BModuleSlot(const BModuleSlot&) = delete;
    BModuleSlot& operator=(const BModuleSlot&) = delete;
    ~BModuleSlot() { Release(); }

    bool IsLive() const { return keep != 0 && object != nullptr; }

    // Destroys the object in place, returns its block to the process-wide
    // engine pool and empties the slot.
    void Release();
};
