/*
 * Turns subtypes 22..33 into modes 0..11, any other into 0.
 */
#include "engine/filters/BFilterLadder.h"

void BFilterLadder::ApplyFilterType(int32_t subtype)
{
    core.setMode(subtype >= kFirstSubtype && subtype <= kLastSubtype ? subtype - kFirstSubtype : 0);
}
