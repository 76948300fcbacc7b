/*
 * Renders stereo width and balance from two smoothed values, or a delayed right side from a ring,
 * into the scratch buffers ahead of OutputStage. ApplyTransfer and an attached buffer move only
 * the targets; RenderSpreadAndPan glides toward them sample by sample, while RenderPseudoStereo
 * turns the spread target straight into a delay. The tail counter set in ProcessBlock keeps
 * IsSounding true while the ring empties after the input ends.
 */
#include "engine/effects/rotary/BEffectStereo.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

namespace {

// Share of the remaining distance covered per sample, so both glides are exponential: about 63 %
// is done after 180 samples for spread and after 1800 for pan, whatever the sample rate.
constexpr float kSpreadGlide = 1.0f / 180.0f;
constexpr float kPanGlide = 1.0f / 1800.0f;

float UnitOr(float value, float fallback, float low, float high)
{
    // The finite test comes first because clamp would hand a NaN straight back.
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

void BEffectStereo::ApplyTransfer(const effect_transfer::StereoValues& values)
{
    spreadTarget = UnitOr(values.spread, 0.5f, 0.0f, 1.0f);
    panTarget = UnitOr(values.pan, 0.0f, -1.0f, 1.0f);
    pseudoStereo = values.option ? 1 : 0;
    parametersChanged = 1;
}

void BEffectStereo::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectStereo&>(other);
    // Asked before the base copy, so the answer reflects this instance as it stood until now.
    const bool atOnce = TakesCopyAtOnce(source);
    BEffectBase::CopyState(other);
    // An attached buffer owns the spread.
    if (spreadBuffer == nullptr)
        spreadTarget = source.spreadTarget;
    panTarget = source.panTarget;
    pseudoStereo = source.pseudoStereo;
    if (atOnce) {
        spread = spreadTarget;
        pan = panTarget;
    }
}

void BEffectStereo::Reset()
{
    BEffectBase::Reset();
    spread = spreadTarget;
    pan = panTarget;
    ring.fill(0.0f);
    ringIndex = 0;
    tailFrames = 0;
}

bool BEffectStereo::IsSounding() const
{
    return BEffectBase::IsSounding() || tailFrames > 0;
}

void BEffectStereo::OnSilent()
{
    ring.fill(0.0f);
    tailFrames = 0;
}

bool BEffectStereo::IsNeutral() const
{
    // An attached buffer rules neutral out, since its values are read only later, chunk by chunk.
    return pseudoStereo == 0 && spreadBuffer == nullptr && spreadTarget > 0.499f && spreadTarget < 0.5001f && panTarget > -0.001f &&
           panTarget < 0.001f;
}

void BEffectStereo::RenderPseudoStereo(float* left, float* right, int32_t offset, int32_t frames)
{
    const float* in0 = inputs[0] != nullptr ? inputs[0] + offset : nullptr;
    const float* in1 = inputChannelCount >= 2 && inputs[1] != nullptr ? inputs[1] + offset : in0;
    left += offset;
    right += offset;
    // The cube gives fine control over short delays: at 44100 Hz a spread of 0.5 gives 0.125 x 441
    // = 55 frames. The clamp below keeps the write position within one turn of the ring.
    const float delay = std::trunc(spreadTarget * spreadTarget * spreadTarget * 0.01f * rate);
    const int32_t d = std::isfinite(delay) ? std::clamp(static_cast<int32_t>(delay), 0, kRingFrames - 1) : 0;
    for (int32_t i = 0; i < frames; ++i) {
        left[i] = in0 != nullptr ? in0[i] : 0.0f;
        const float delayed = in1 != nullptr ? in1[i] : 0.0f;
        // What the ring holds is heard 10 ms later: keep a non-finite input out.
        ring[static_cast<size_t>((ringIndex + d) & (kRingFrames - 1))] = std::isfinite(delayed) ? delayed : 0.0f;
        // Read after the write, so a delay of 0 returns the frame just stored.
        right[i] = ring[static_cast<size_t>(ringIndex)];
        ringIndex = (ringIndex + 1) & (kRingFrames - 1);
    }
}

void BEffectStereo::RenderSpreadAndPan(float* left, float* right, int32_t offset, int32_t frames)
{
    const float* in0 = inputs[0] != nullptr ? inputs[0] + offset : nullptr;
    const float* in1 = inputChannelCount >= 2 && inputs[1] != nullptr ? inputs[1] + offset : in0;
    left += offset;
    right += offset;
    float s = spread;
    float p = pan;
    for (int32_t i = 0; i < frames; ++i) {
        const float l = in0 != nullptr ? in0[i] : 0.0f;
        const float r = in1 != nullptr ? in1[i] : 0.0f;
        s += (spreadTarget - s) * kSpreadGlide;
        p += (panTarget - p) * kPanGlide;
        float wl, wr;
        if (s >= 0.5f) {
            // Widening subtracts the other side: s = 1 gives t = 1 and left = 2l - r. Equal sides
            // come out unchanged, as the weights sum to 1.
            const float t = 2.0f * s - 1.0f;
            wl = (1.0f + t) * l - t * r;
            wr = (1.0f + t) * r - t * l;
        } else {
            // Narrowing mixes the sides: s = 0 gives t = 0.5, so both become (l + r) / 2.
            const float t = 0.5f - s;
            wl = (1.0f - t) * l + t * r;
            wr = (1.0f - t) * r + t * l;
        }
        // A balance, not a cross-mix: p = 0 leaves both sides at full gain, p = 1 mutes the left
        // and p = -1 mutes the right.
        left[i] = wl * (1.0f - std::clamp(p, 0.0f, 1.0f));
        right[i] = wr * std::clamp(p + 1.0f, 0.0f, 1.0f);
    }
    // Snapping keeps the glide from ending in denormals.
    spread = std::fabs(spreadTarget - s) < 1e-10f ? spreadTarget : s;
    pan = std::fabs(panTarget - p) < 1e-10f ? panTarget : p;
}

void BEffectStereo::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const bool stereo = outputChannelCount == 2 && inputChannelCount >= 1;
    // Active input refills the tail to a whole ring, which covers the longest delay; afterwards
    // each block takes its own frames off.
    tailFrames = pseudoStereo == 0 ? 0 : inputActive != 0 ? kRingFrames : std::max(tailFrames - frames, 0);
    if (IsNeutral() || !stereo) {
        OutputStage(context, frames, overwrite, true);
        return;
    }
    // With a spread buffer each 32 frames take its next value.
    const int32_t chunk = spreadBuffer != nullptr ? kControlBlock : std::max(frames, 1);
    for (int32_t offset = 0; offset < frames; offset += chunk) {
        const int32_t n = std::min(chunk, frames - offset);
        if (spreadBuffer != nullptr) {
            const float v = spreadBuffer[offset / kControlBlock];
            if (std::isfinite(v)) {
                // Maps -1..1 to 0..1, so 0 lands on the neutral 0.5; a non-finite entry keeps the
                // previous target.
                spreadTarget = std::clamp((v + 1.0f) * 0.5f, 0.0f, 1.0f);
                parametersChanged = 1;
            }
        }
        if (pseudoStereo != 0)
            RenderPseudoStereo(context.scratch[0], context.scratch[1], offset, n);
        else
            RenderSpreadAndPan(context.scratch[0], context.scratch[1], offset, n);
    }
    OutputStage(context, frames, overwrite, false);
}
