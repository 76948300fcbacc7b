/*
 * Turns subtypes 57..59 into modes 0..2, any other into 0.
 */
#include "engine/filters/BFilterMultiSV.h"

void BFilterMultiSV::ApplyFilterType(int32_t subtype)
{
    core.setMode(subtype >= 57 && subtype <= 59 ? subtype - 57 : 0);
}
