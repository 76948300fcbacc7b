// Two entries of a rack slot's bank changing places.

#include "engine/patch/BProgramContainer.h"

#include <atomic>

bool BProgramContainer::SwapEntries(int32_t x, int32_t y)
{
    if (x < 0 || x >= kProgramCount || y < 0 || y >= kProgramCount)
        return false;
    BProgram* const atX = programs_[x].load(std::memory_order_relaxed);
    programs_[x].store(programs_[y].load(std::memory_order_relaxed), std::memory_order_release);
    programs_[y].store(atX, std::memory_order_release);
    BPlayingChanges::Note();
    // Bank references follow the programs they name: with x = 2 and y = 5, an entry of 2 becomes 5
    // and one of 5 becomes 2. The else keeps a renamed entry from being turned straight back.
    for (uint16_t& entry : bankEntries_) {
        if (entry == x)
            entry = static_cast<uint16_t>(y);
        else if (entry == y)
            entry = static_cast<uint16_t>(x);
    }
    MarkChanged();
    return true;
}
