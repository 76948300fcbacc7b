// Two entries of a rack slot's bank changing places.

#include "engine/patch/BProgramContainer.h"

#include <utility>

bool BProgramContainer::SwapEntries(int32_t x, int32_t y)
{
    if (x < 0 || x >= kProgramCount || y < 0 || y >= kProgramCount)
        return false;
    std::swap(programs_[x], programs_[y]);
    for (uint16_t& entry : bankEntries_) {
        if (entry == x)
            entry = static_cast<uint16_t>(y);
        else if (entry == y)
            entry = static_cast<uint16_t>(x);
    }
    MarkChanged();
    return true;
}
