/*
 * Guards the lifecycle and run-state changes and hands the real work to the virtual hooks.
 */
#include "dsp/EffectBase.h"

namespace OV::DSP {

bool EffectBase::initialize()
{
    if (state != kConstructed)
        return false;
    // Set before init runs, so after a failed init close still calls release.
    state = kInitialised;
    runState = kStopped;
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
    // Runs even when rate and block length are unchanged.
    reset();
}

void EffectBase::start(bool keep)
{
    if (runState == kRunning)
        return;
    runState = kRunning;
    settleGains(keep);
}

void EffectBase::stop(bool soft)
{
    // A hard stop during a soft one passes this test and ends the ramp.
    if (runState == kStopped || (runState == kStopping && soft))
        return;
    runState = soft ? kStopping : kStopped;
    openGains(soft);
}

void EffectBase::close()
{
    if (state == kConstructed)
        return;
    state = kConstructed;
    release();
}

} // namespace OV::DSP
