/*
 * Stores the subtype before applying it, and forwards cutoff and resonance to the core as separate
 * parameter writes.
 */
#include "engine/filters/BFilterBase_IDSPCore.h"

void BFilterBase_IDSPCore::SetFilterType(int32_t subtype)
{
    filterType = subtype;
    ApplyFilterType(subtype);
}

void BFilterBase_IDSPCore::SetCutoffAndResonance(float cutoff, float resonance)
{
    SetCoreParameter(firstRoutedIndex, cutoff);
    SetCoreParameter(secondRoutedIndex, resonance);
}
