#include "tessaroui/panels/RackPageOrder.h"

#include <algorithm>
#include <iterator>

void RackPageDisplayOrder(const BBank* rack, int32_t page, int32_t (&slots)[BBank::kSlotsPerRackPage])
{
    constexpr int32_t count = BBank::kSlotsPerRackPage;
    std::fill(std::begin(slots), std::end(slots), -1);
    for (int32_t index = 0; index < count; ++index) {
        int32_t position = index;
        if (rack != nullptr && page >= 0 && page < BBank::kRackPageCount) position = rack->displayOrder[page][index];
        // A damaged order keeps every slot on the page: a taken position falls back to the first free one.
        if (position < 0 || position >= count || slots[position] >= 0)
            position = static_cast<int32_t>(std::find(std::begin(slots), std::end(slots), -1) - std::begin(slots));
        slots[position] = index;
    }
}
