#include "engine/effects/BEffectBase.h"

#include "engine/memory/SampleMemory.h"
#include "formats/files/BAppSettings.h"

BEffectBase::BEffectBase()
{
    processBuffers.SetAllocator(GetGlobalEnginePool());
    // Without pool memory the array stays empty; the buffer users test the count.
    processBuffers.Resize(BAppSettings::Get().GetProcessingThreadCount());
}

BEffectBase::~BEffectBase() = default;

void BEffectBase::SetValue(float sampleRate)
{
    BSoundObj::SetValue(sampleRate);
    Reset();
}

void BEffectBase::CopyState(const BSoundObj& other)
{
    BSoundObj::CopyState(other);
    const auto& source = static_cast<const BEffectBase&>(other);
    outputLevelTarget = source.outputLevelTarget;
    dryLevelTarget = source.dryLevelTarget;
    routingIndex = source.routingIndex;
    if (source.parametersChanged != 0) {
        if (inputActive == 0) {
            outputLevel = source.outputLevelTarget;
            dryLevel = source.dryLevelTarget;
        }
        source.parametersChanged = 0;
    }
}

void BEffectBase::Reset()
{
    ResetSmoothing();
    controlCountdown = 0;
    resetFlag = 1;
    inputActive = 0;
}

void BEffectBase::SetInputBuffer(float* buffer, int32_t channel)
{
    if (channel >= 0 && channel < kMaxChannels)
        inputs[channel] = buffer;
}

void BEffectBase::SetOutputBuffer(float* buffer, int32_t channel)
{
    if (channel >= 0 && channel < kMaxChannels)
        outputs[channel] = buffer;
}

void BEffectBase::SetChannelCount(int32_t count)
{
    inputChannelCount = count;
    outputChannelCount = count;
}

void BEffectBase::ResetSmoothing()
{
    outputLevel = outputLevelTarget;
    dryLevel = dryLevelTarget;
}

void BEffectBase::CopyParameters(const BEffectBase& other)
{
    outputLevel = other.outputLevel;
    dryLevel = other.dryLevel;
}

void BEffectBase::UseProcessBuffer(int32_t thread, int32_t channels)
{
    if (thread < 0)
        return;
    // An engine may run more threads than the settings named at construction.
    if (thread >= processBuffers.GetCount() && processBuffers.SetCount(thread + 1) != kMemOK)
        return;
    BMultiChannelProcessBuffer& buffer = processBuffers[thread];
    buffer.SetFrameCount(kProcessFrames);
    buffer.SetChannelCount(channels);
    const BMultiChannelProcessBuffer& first = processBuffers[0];
    for (int32_t c = 0; c < channels && c < kMaxChannels; ++c) {
        float* row = first.GetChannel(c);
        SetInputBuffer(row, c);
        SetOutputBuffer(row, c);
    }
}
