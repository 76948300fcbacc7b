/*
 * Moves cutoff and resonance towards their targets or modulation values while a block renders, and
 * converts between normalised cutoff and frequency. ProcessBlock applies a pending reset, then
 * RenderSpans alternates between rendering a span and stepping the current values, whose new
 * coefficients serve the span that follows. CurveAngle is the forward curve; CutoffGuessFromOmega
 * and RefineCutoff together invert it. The curve needs cutoffScale, which starts at 0 and is set
 * by SetValue and SetValueDirect.
 */
#include "engine/filters/BFilterBase_MF.h"

#include "engine/filters/ProductVariant.h"
#include "engine/parameters/ValueDisplay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// SmoothTowards stops at this gap and RenderSpans tests motion against the same value. If
// smoothing stopped at a wider gap, a block would count as moving for ever and never render in one
// span.
constexpr float kMovingThreshold = 0.0001f;
constexpr float kSmoothingFactor = 0.015f;
constexpr float kPiF = std::numbers::pi_v<float>;

// Nine terms of the exponential series: the coefficient path calls no library.
float ExpSeries9(float t)
{
    if (t > -0.0001f && t < 0.0001f)
        return 1.0f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float t4 = t3 * t;
    return 1.0f + t + t2 / 2.0f + t3 / 6.0f + t4 / 24.0f + t4 * t / 120.0f + t4 * t2 / 720.0f + t4 * t3 / 5040.0f +
           t4 * t4 / 40320.0f;
}

// Moves value towards target by at most limit; within the limit it lands.
bool StepLimited(float& value, float target, float limit)
{
    const float delta = target - value;
    if (std::fabs(delta) > limit)
    {
        value += delta > 0.0f ? limit : -limit;
        return false;
    }
    value = target;
    return true;
}

// Closes 1.5 % of the gap per call, so about 46 calls halve it. It never lands exactly, but rests
// within the threshold.
void SmoothTowards(float& current, float target)
{
    if (std::fabs(target - current) > kMovingThreshold)
        current += kSmoothingFactor * (target - current);
}

} // namespace

void BFilterBase_MF::SetValue(float sampleRate)
{
    BEffectBase::SetValue(sampleRate);
    // 44100 gives about 0.998 and 88200 about 0.499: halving the angle at twice the rate keeps a
    // cutoff at the same Hz.
    cutoffScale = static_cast<float>(kCutoffScaleNumerator / sampleRate);
}

void BFilterBase_MF::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    cutoffScale = static_cast<float>(kCutoffScaleNumerator / sampleRate);
}

void BFilterBase_MF::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    const auto& source = static_cast<const BFilterBase_MF&>(other);
    // glideCurrent is left alone, so the glide starts from this filter's own earlier cutoff and
    // RenderSpans closes the distance.
    glideTarget = source.cutoffTarget;
    cutoffTarget = source.cutoffTarget;
    resonanceTarget = source.resonanceTarget;
}

void BFilterBase_MF::Reset()
{
    BEffectBase::Reset();
    SnapParameters();
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
    parametersChanged = 1;
}

void BFilterBase_MF::SnapParameters()
{
    cutoffCurrent = cutoffTarget;
    resonanceCurrent = resonanceTarget;
}

float BFilterBase_MF::GetCutoffHz() const
{
    // omega is half the angular frequency, hence pi and not 2 pi: pi / 4 at 48000 is 12000 Hz.
    return omega * rate / kPiF;
}

float BFilterBase_MF::HzToOmega(float hz) const
{
    return hz * kPiF / rate;
}

float BFilterBase_MF::CutoffFromText(const char* text)
{
    double hz = 0.0;
    // Locale-independent: a German decimal comma must not cut "2.5k" to 2 Hz.
    if (!ValueDisplay::ReadKiloNumberText(text, hz))
        hz = 0.0;
    return CutoffFromHz(static_cast<float>(hz));
}

float BFilterBase_MF::CurveAngle(float c) const
{
    // The factor 0.0025728317 is 1 / 388.677, and 389.677 is what the nine terms give at 6.15,
    // where the true exponential is about 469. Series and factor belong together: with an exact
    // exponential u would reach 1 well before c does.
    const float e = ExpSeries9(6.15f * c);
    float u = std::clamp((e - 1.0f) * 0.0025728317f, 0.0f, 1.0f);
    u = std::clamp((u + 0.002f) * cutoffScale, 0.0f, 1.0f);
    return u * (kPiF / 2.0f);
}

double BFilterBase_MF::CutoffGuessFromOmega(float hz, double multiplier) const
{
    const double g = static_cast<double>(HzToOmega(hz)) * multiplier;
    double x = std::max(g * 2.0 / std::numbers::pi, 0.0);
    // Undoes the curve's last step, (u + 0.002) x cutoffScale, in reverse
    // order; subtracting before dividing sent low cutoffs above 44.1 kHz to 0,
    // where the search cannot leave.
    x = std::min(x, 1.0) / static_cast<double>(cutoffScale) - 0.002;
    x = std::max(x, 0.0);
    // The logarithm is exact while the curve uses a truncated series, so the guess falls short
    // near the top: for c = 1 it gives about 0.970. RefineCutoff makes up the difference.
    const double n = std::log(std::min(x, 1.0) * 388.67681884766 + 1.0) * 0.16260162601626016;
    return n < 0.0 ? 0.0 : std::min(n, 1.0);
}

float BFilterBase_MF::RefineCutoff(float n, float hz, float f1, float f2) const
{
    const auto frequency = [&](float c) { return CurveAngle(c) * f1 * f2 * rate / kPiF; };
    float f = frequency(n);
    if (f == hz)
        return n;
    // The first pass walks past hz in steps of 0.001, the second comes back in steps of 0.0001.
    // From a guess of 0.5 with the answer at 0.50345, n climbs to 0.504 and then returns to
    // 0.5034. A guess of exactly 0 or 1 never enters the loop.
    float step = f < hz ? 0.001f : -0.001f;
    for (int pass = 0; pass < 2; ++pass)
    {
        while (((step > 0.0f && f < hz) || (step < 0.0f && f > hz)) && n > 0.0f && n < 1.0f)
        {
            n += step;
            f = frequency(n);
        }
        step *= -0.1f;
    }
    return std::clamp(n, 0.0f, 1.0f);
}

bool BFilterBase_MF::IsRinging(const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (std::fabs(values[i]) > kRingingThreshold)
            return true;
    return false;
}

void BFilterBase_MF::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    ringing = 0;
    // Read before resetFlag is cleared below; it makes the first pass take a modulation value even
    // while the modulations are held.
    const bool forceStep = resetFlag != 0 && IsModulated();
    if (resetFlag != 0)
    {
        resetFlag = 0;
        glideCurrent = glideTarget;
        cutoffCurrent = cutoffTarget;
        resonanceCurrent = resonanceTarget;
        // Starting on the first modulation value spares the filter an audible slide from the
        // unmodulated target.
        if (cutoffModulation != nullptr)
            cutoffCurrent = cutoffModulation[0];
        UpdateCoefficients(cutoffCurrent, resonanceCurrent);
    }
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    RenderSpans(context, overwrite, frames, forceStep, GetProductVariant() == 1);
}

void BFilterBase_MF::RenderSpans(BRenderThreadArea& context, bool overwrite, int32_t frames, bool forceStep,
                                 bool drumSampler)
{
    // The sampler glides a copied cutoff and steps it by a resonance-bound
    // limit; the drum sampler smooths it instead.
    const float limit = std::clamp(1.0f / (31.0f * resonanceCurrent + 4.0f), 0.028571429f, 0.25f);
    // At 48000 this is 1/450 per pass; with passes 32 samples apart, the full range takes 0.3 s.
    const float glideStep = 106.666664f / rate;
    int32_t remaining = frames;
    int32_t offset = 0;
    int32_t tick = FirstFreshTick();
    while (remaining > 0)
    {
        float d = 0.0f;
        if (!drumSampler && glideCurrent != glideTarget)
        {
            StepLimited(glideCurrent, glideTarget, glideStep);
            // d is the part of the glide still to go. Subtracting it from the target below makes
            // the cutoff trail the copied value and meet it when d reaches 0.
            d = glideTarget - glideCurrent;
        }
        const bool stepping = (IsModulated() && !AreModulationsHeld()) || forceStep;
        forceStep = false;
        const bool moving = std::fabs(cutoffTarget - cutoffCurrent) > kMovingThreshold ||
                            std::fabs(resonanceTarget - resonanceCurrent) > kMovingThreshold ||
                            std::fabs(d) > kMovingThreshold;
        if (moving)
            ringing = 1;
        const bool updating = stepping || moving;
        // A countdown of 0 gives an empty span; the tick below then reloads it, so the next pass
        // advances. With nothing moving, the rest of the block is one span.
        const int32_t n = updating ? std::max(0, std::min(controlCountdown, remaining)) : remaining;
        if (n > 0)
        {
            ProcessSpan(context, offset, n, overwrite);
            offset += n;
        }
        remaining -= n;
        if (!updating)
        {
            PassControlFrames(n);
            continue;
        }
        controlCountdown -= n;
        // A tick due exactly at the block's end is left for the next block, which has the
        // modulation values for it.
        if (controlCountdown <= 0 && remaining > 0)
        {
            controlCountdown = kControlBlock;
            if (cutoffModulation != nullptr)
            {
                if (drumSampler)
                {
                    const float v = cutoffModulation[tick];
                    // A jump from 0.2 to 0.6 goes to 0.206 here and to about 0.212 in the
                    // smoothing below, while changes up to 0.1 are taken at once.
                    if (stepping && std::fabs(v - cutoffCurrent) > 0.1f)
                        cutoffCurrent += kSmoothingFactor * (v - cutoffCurrent);
                    else
                        cutoffCurrent = v;
                    cutoffTarget = v;
                }
                else
                {
                    const float v = cutoffModulation[tick] - d;
                    // The target follows only when the limited step lands.
                    if (StepLimited(cutoffCurrent, v, limit))
                        cutoffTarget = v;
                }
            }
            if (resonanceModulation != nullptr)
                resonanceCurrent = resonanceTarget = resonanceModulation[tick];
            ++tick;
        }
        if (drumSampler)
            SmoothTowards(cutoffCurrent, cutoffTarget);
        else if (cutoffModulation == nullptr)
            StepLimited(cutoffCurrent, cutoffTarget - d, limit);
        SmoothTowards(resonanceCurrent, resonanceTarget);
        UpdateCoefficients(cutoffCurrent, resonanceCurrent);
    }
}
