// The display order of the rack pages.

#include "engine/patch/BBank.h"

namespace {

// Every position 0..15 once: a repeated or stray one takes the first free,
// the free ones handed out in ascending order.
void RepairPage(int32_t (&order)[BBank::kSlotsPerRackPage])
{
    bool taken[BBank::kSlotsPerRackPage] = {};
    bool keep[BBank::kSlotsPerRackPage] = {};
    for (int32_t i = 0; i < BBank::kSlotsPerRackPage; ++i) {
        const int32_t p = order[i];
        if (p >= 0 && p < BBank::kSlotsPerRackPage && !taken[p])
            taken[p] = keep[i] = true;
    }
    int32_t free = 0;
    for (int32_t i = 0; i < BBank::kSlotsPerRackPage; ++i) {
        if (keep[i])
            continue;
        while (taken[free])
            ++free;
        order[i] = free;
        taken[free] = true;
    }
}

} // namespace

void BBank::NormaliseReorderTables()
{
    for (auto& page : displayOrder)
        RepairPage(page);
}

bool BBank::MoveInRackPageOrder(int32_t page, int32_t item, int32_t position)
{
    if (page < 0 || page >= kRackPageCount || item < 0 || item >= kSlotsPerRackPage || position < 0 ||
        position > kSlotsPerRackPage)
        return false;
    int32_t (&order)[kSlotsPerRackPage] = displayOrder[page];
    const int32_t from = order[item];
    if (from < position - 1) {
        for (int32_t& p : order)
            if (p > from && p <= position - 1)
                --p;
        order[item] = position - 1;
    } else if (position < from) {
        for (int32_t& p : order)
            if (p >= position && p < from)
                ++p;
        order[item] = position;
    }
    RepairPage(order);
    return true;
}
