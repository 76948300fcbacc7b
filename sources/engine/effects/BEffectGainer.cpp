/*
 * Multiplies the input by a gain that moves a little towards its target on every sample.
 * ApplyTransfer and Reset set the gain to its target directly, while CopyState leaves the glide to
 * ProcessBlock unless the copy may be taken at once.
 */
#include "engine/effects/BEffectGainer.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest gain the knob gives, with room.
constexpr float kHighestGain = 64.0f;

bool IsNearUnity(float gain)
{
    // A tolerance of 0.001 is less than 0.01 dB. It lets a glide towards 1 end in pass-through
    // although the approach slows down as it nears the target.
    const double g = gain;
    return g >= 0.999 && g <= 1.001;
}

} // namespace

void BEffectGainer::ApplyTransfer(const effect_transfer::PlainValues<BParFXGainer>& values)
{
    targetGain = currentGain = std::clamp(values.values[BParFXGainer::Gain], 0.0f, kHighestGain);
    parametersChanged = 1;
}

void BEffectGainer::Reset()
{
    currentGain = targetGain;
    BEffectBase::Reset();
    parametersChanged = 1;
}

void BEffectGainer::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectGainer&>(other);
    // Asked before the base copies anything, so the answer reflects this instance as it was.
    const bool atOnce = TakesCopyAtOnce(source);
    BEffectBase::CopyState(other);
    targetGain = source.targetGain;
    if (atOnce)
        currentGain = targetGain;
}

void BEffectGainer::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    DryStage(context, frames, overwrite, false);
    // Both gains count: at the start of a glide from 1 to 0.5 the current gain alone would look
    // like unity.
    const bool unity = IsNearUnity(currentGain) && IsNearUnity(targetGain);
    if (!unity) {
        // Every channel glides from the same gain; the block's end is where the next starts.
        float gain = currentGain;
        for (int32_t ch = 0; ch < channels; ++ch) {
            const float* in = inputs[ch];
            float* out = context.scratch[ch];
            gain = currentGain;
            for (int32_t i = 0; i < frames; ++i) {
                out[i] = in != nullptr ? in[i] * gain : 0.0f;
                gain += (targetGain - gain) * kSmoothing;
            }
        }
        // Without channels the loop above does not run, so the glide is advanced here and does not
        // stand still.
        if (channels == 0)
            for (int32_t i = 0; i < frames; ++i)
                gain += (targetGain - gain) * kSmoothing;
        currentGain = gain;
        for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
            std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    }
    OutputStage(context, frames, overwrite, unity);
}
