/*
 * Maps subtypes 70 to 78 to core modes 0 to 8 and fixes the simple high-pass at mode 2 with zero
 * resonance.
 */
#include "engine/filters/BFilterDJ.h"

void BFilterDJ::ApplyFilterType(int32_t subtype)
{
    core.setMode(subtype >= kFirstSubtype && subtype <= kLastSubtype ? subtype - kFirstSubtype : 0);
}

BFilterSimpleHP::BFilterSimpleHP()
{
    core.init();
    core.setMode(2);
    SetCoreParameter(1, 0.0f);
}
