/*
 * Delays an output's block in place by passing it through a ring.
 */
#include "engine/render/OutputCompensation.h"

#include "engine/patch/BMultiChannelProcessBuffer.h"

void DelayOutputBlock(BMultiChannelDelayBuffer& ring, float* const* rows, int32_t frames, int32_t delay)
{
    if (!ring.IsUsable() || frames <= 0)
        return;
    // The write must come first, because ReadOut overwrites these same rows.
    ring.Write(rows, delay, frames, false);
    ring.ReadOut(rows, frames);
}
