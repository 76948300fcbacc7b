/*
 * Fills every output channel in the render thread's scratch buffers, by copy or with zeros, and
 * hands the result to the base's OutputStage. Reset raises parametersChanged and a processed block
 * lowers it again.
 */
#include "engine/effects/BEffectCoreCell.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>

void BEffectCoreCell::SetValue(float sampleRate)
{
    cellRate = sampleRate;
    BEffectBase::SetValue(sampleRate);
}

void BEffectCoreCell::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    cellRate = sampleRate;
}

void BEffectCoreCell::Reset()
{
    BEffectBase::Reset();
    parametersChanged = 1;
}

void BEffectCoreCell::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t outputCount = std::clamp(outputChannelCount, 0, kMaxChannels);
    const int32_t inputCount = std::clamp(inputChannelCount, 0, kMaxChannels);
    for (int32_t ch = 0; ch < outputCount; ++ch) {
        float* out = context.scratch[ch];
        const float* in = ch < inputCount ? inputs[ch] : nullptr;
        // With three inputs and four outputs, channel 2 is copied while 0, 1 and 3 are zeroed.
        if (ch >= 2 && in != nullptr)
            std::copy_n(in, frames, out);
        else
            std::fill_n(out, frames, 0.0f);
    }
    OutputStage(context, frames, overwrite, false);
    parametersChanged = 0;
}
