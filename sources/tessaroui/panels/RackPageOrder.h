#pragma once
// The order a rack page shows its slots in, which the rack's page and the
// browser's instrument navigator both follow.

#include "engine/patch/BBank.h"

#include <cstdint>

// The page's slots (0..15 within the page) in the order the page shows them:
// entry n is the slot at position n. A damaged order still shows every slot once.
void RackPageDisplayOrder(const BBank* rack, int32_t page, int32_t (&slots)[BBank::kSlotsPerRackPage]);
