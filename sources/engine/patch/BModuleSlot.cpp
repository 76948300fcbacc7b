/*
 * Handles the parts of a module slot that do not depend on the object's class: getting zeroed
 * memory, retiring the object and reordering slots. Create draws its memory through
 * TakeZeroedBlock, and Release gives the block back to the pool the slot remembers. Permute hands
 * ownership from slot to slot and relies on IsPermutation to keep one owner per object.
 */
#include "engine/patch/BModuleSlot.h"

#include "engine/units/BSoundObj.h"
#include "engine/units/BSoundObj.h"
#include "memory/BPoolMem.h"

#include <cstring>

void* BModuleSlot::TakeZeroedBlock(BPoolMem* from, size_t size)
{
    static_assert(kBlockAlignment == BPoolMem::kDefaultAlignment);
    void* block = from != nullptr ? from->Allocate(size) : nullptr;
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void BModuleSlot::Release()
{
    if (object != nullptr) {
        BSoundObj* released = object;
        // The slot lets go of the object before the destructor runs, so code reached from that
        // destructor finds none here.
        object = nullptr;
        released->~BSoundObj();
        if (pool != nullptr)
            pool->Free(released);
    }
    pool = nullptr;
    clone = nullptr;
    size = 0;
    // The audio thread reads the flag every block and has cleared it itself
    // when the slot went out of service: a second write would race its read.
    if (keep != 0)
        keep = 0;
}

bool BModuleSlot::IsPermutation(const int16_t* order, int32_t count)
{
    // The upper limit also bounds the index into `seen`; a count of 0 passes as the empty
    // permutation.
    if (order == nullptr || count < 0 || count > kMaxPermutedSlots)
        return false;
    bool seen[kMaxPermutedSlots] = {};
    for (int32_t k = 0; k < count; ++k) {
        if (order[k] < 0 || order[k] >= count || seen[order[k]])
            return false;
        seen[order[k]] = true;
    }
    return true;
}

bool BModuleSlot::Permute(BModuleSlot* slots, const int16_t* order, int32_t count)
{
    if (!IsPermutation(order, count))
        return false;
    struct Contents {
        BSoundObj* object;
        int32_t size;
        uint8_t keep;
        BPoolMem* pool;
        CloneFunction clone;
    } held[kMaxPermutedSlots];
    // All contents are read out before the first slot is overwritten: with order {1, 0}, slot 0 is
    // replaced before slot 1 asks for what it held.
    for (int32_t k = 0; k < count; ++k)
        held[k] = {slots[k].object, slots[k].size, slots[k].keep, slots[k].pool, slots[k].clone};
    for (int32_t k = 0; k < count; ++k) {
        const Contents& from = held[order[k]];
        slots[k].object = from.object;
        slots[k].size = from.size;
        slots[k].keep = from.keep;
        slots[k].pool = from.pool;
        slots[k].clone = from.clone;
    }
    return true;
}
