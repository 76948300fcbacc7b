#include "dsp/EffectBase.h"

namespace OV::DSP {

bool EffectBase::initialize()
{
    if (state != kConstructed)
        return false;
    state = kInitialised;
    sampleRate = 1.0f;
    blockSize = 1;
    const bool result = init();
    openGains(false);
    return result;
}

void EffectBase::prepare(float newSampleRate, int32_t newBlockSize, int32_t newMode)
{
    state = kPrepared;
    mode = newMode;
    if (newSampleRate != sampleRate || newBlockSize != blockSize)
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        applySampleRate();
    }
    reset();
}

} // namespace OV::DSP
