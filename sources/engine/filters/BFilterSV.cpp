/*
 * Maps a filter subtype to its core's mode number; a subtype outside the filter's own range gives
 * mode 0, low-pass.
 */
#include "engine/filters/BFilterSV.h"

void BFilterSV1::ApplyFilterType(int32_t subtype) { core.setMode(subtype == 37 ? 1 : 0); }

void BFilterSV2::ApplyFilterType(int32_t subtype) { core.setMode(subtype >= 40 && subtype <= 42 ? subtype - 40 : 0); }

int32_t SVFourWayModeOfSubtype(int32_t subtype, int32_t firstSubtype)
{
    const int32_t mode = subtype - firstSubtype;
    return mode >= 0 && mode <= 3 ? mode : 0;
}
