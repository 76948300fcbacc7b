/*
 * Writes the input to the scratch buffers with the sign turned, the two channels exchanged, or
 * both. When neither applies it writes nothing and tells OutputStage to pass the input through.
 */
#include "engine/effects/BEffectInverter.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>

void BEffectInverter::SetSwitches(bool invertOn, bool swapOn)
{
    invert = invertOn;
    swap = swapOn;
    parametersChanged = 1;
}

void BEffectInverter::ApplyTransfer(const BParFXInverter& block)
{
    SetSwitches(block.option573, block.option574);
}

void BEffectInverter::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    const auto& source = static_cast<const BEffectInverter&>(other);
    invert = source.invert;
    swap = source.swap;
}

void BEffectInverter::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    // If either input is missing or the count is not two, the swap is ignored and the invert
    // switch alone decides.
    const bool swapping = swap && channels == 2 && inputs[0] != nullptr && inputs[1] != nullptr;
    const bool passThrough = !swapping && !invert;
    if (!passThrough) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            // The index 1 - ch is valid only because swapping implies two channels. With both
            // switches on, inputs of 0.3 and -0.2 come out as 0.2 and -0.3.
            const float* source = swapping ? inputs[1 - ch] : inputs[ch];
            float* out = context.scratch[ch];
            if (source == nullptr) {
                std::fill(out, out + frames, 0.0f);
                continue;
            }
            for (int32_t i = 0; i < frames; ++i)
                out[i] = invert ? -source[i] : source[i];
        }
        for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
            std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    }
    OutputStage(context, frames, overwrite, passThrough);
}
