/*
 * Resets the flags the envelopes share at a restart and turns float tick counts into bounded
 * integers.
 */
#include "engine/modulation/BEnvelopeBase.h"

BEnvelopeBase::BEnvelopeBase()
{
    capabilityFlags |= kEnvelopeInputs | kShareable;
}

void BEnvelopeBase::ClearRetrigger(int32_t offset)
{
    BContMod::ClearRetrigger(offset);
    finished = 0;
    pending = kStarted;
    skipSustain = 0;
}

int32_t BEnvelopeBase::TruncateTicks(float ticks)
{
    // Written as a negated test so that NaN also gives 0.
    if (!(ticks > 0.0f))
        return 0;
    if (ticks >= static_cast<float>(kForever - 1))
        return kForever - 1;
    return static_cast<int32_t>(ticks);
}
