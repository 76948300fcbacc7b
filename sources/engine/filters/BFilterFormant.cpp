/*
 * Adapts the formant core: preparing snaps its ramps after the base has run, and copying state
 * carries filterType along.
 */
#include "engine/filters/BFilterFormant.h"

void BFilterFormant::SetValue(float sampleRate)
{
    BFilterTemplateIDSPCore::SetValue(sampleRate);
    core.snapRamps();
}

void BFilterFormant::CopyState(const BSoundObj& other)
{
    BFilterTemplateIDSPCore::CopyState(other);
    // The cast is unchecked, so other must be a BFilterFormant.
    filterType = static_cast<const BFilterFormant&>(other).filterType;
}

void BFilterFormant::ApplyFilterType(int32_t subtype)
{
    core.setVowelSet(subtype == kSecondSetSubtype ? 1 : 0);
}
