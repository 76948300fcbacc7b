/*
 * Holds waiting entries in arrival order at the front of a fixed array, so that dropping some
 * closes the gaps in place.
 */
#include "engine/processing/BTickedControllers.h"

bool BTickedControllers::Add(const Entry& entry)
{
    if (count_ >= kCapacity)
        return false;
    entries_[count_++] = entry;
    return true;
}

void BTickedControllers::Drop(int32_t slot)
{
    int32_t kept = 0;
    // A negative slot matches nothing worth keeping, so the list empties.
    for (int32_t i = 0; i < count_; ++i)
        if (slot >= 0 && entries_[i].slot != slot)
            entries_[kept++] = entries_[i];
    count_ = kept;
}
