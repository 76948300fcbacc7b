/*
 * Bends each sample with one of two curves, smooths it with a one-pole low-pass and strips the DC
 * with a second-order high-pass. ProcessBlock settles the drive, from the knob or from one row
 * value per control tick, and lets RenderSpan fill the scratch buffers between ticks before the
 * output stage takes over. Filter states last from block to block for each channel. A row changes
 * only heardDrive, so the stored drive is still there when the row is detached.
 */
#include "engine/effects/curves/BEffectDist.h"

#include "engine/effects/curves/CurveInput.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

namespace {

// A Butterworth pair: Q = 1/sqrt(2) as a bandwidth.
constexpr double kButterworthOctaves = 1.8999686269529916;
// States below this no longer ring.
constexpr double kSilentState = 1e-9;

// With m = h - 1 the quotient reaches 1 at x = 1, as (1 + h) / (h + 1), and the clamp holds it
// there, so louder samples give g + x * (1 - g). For x and m of at least 0 the denominator is at
// least 1.
float PositiveCurve0(float x, float h, float m, float g)
{
    const float a = std::clamp((x + h) * x / ((m + x) * x + 1.0f), -1.0f, 1.0f);
    const float r = 1.0f - a;
    return (1.0f - r * r * r) * g + x * (1.0f - g);
}

// Reaches -1 at x = -1 in the same way, but the cube is flat around zero where the positive curve
// is steep, which makes the two halves unequal.
float NegativeCurve0(float x, float h, float m, float f)
{
    const float b = std::clamp((h - x) * x / ((x - m) * x + 1.0f), -1.0f, 1.0f);
    return b * b * b * f + x * (1.0f - f);
}

float Curve1(float x, float e)
{
    // f, where the negative side turns from line to power, runs from 2^-12 at e = 0 to 2^-4 at e =
    // 1; g is 2^(-8e), and p goes from 1 to 5.
    const double f = std::exp2(8.0 * e - 12.0);
    const double g = 0x1p-12 / f;
    const double p = -60.0 / (48.0 * e - 60.0);
    if (x >= 0.0f) {
        if (x >= 0.25f)
            return x;
        // A line replaces the power near 0, where its slope would grow without bound. They meet at
        // 2^-12: for e = 1 both the line and 0.25 * (2^-10)^(1/5) give 0.0625. At x = 0.25 s is
        // 0.25, so the unchanged range joins without a step.
        const double s = x > 0x1p-12f ? 0.25 * std::pow(4.0 * x, 1.0 / p) : x / g;
        return static_cast<float>((1.0 - e) * x + e * s);
    }
    const double a = -x;
    if (a > 0.25)
        return x;
    // Undoes the positive side's s: for e = 1, 0.0625 comes back as 0.25 * 0.25^5 = 2^-12.
    const double s = a >= f ? 0.25 * std::pow(4.0 * a, p) : a * g;
    return static_cast<float>((1.0 - e) * x - e * s);
}

} // namespace

float BEffectDist::Shape(float x, float drive, int32_t mode)
{
    const float e = std::clamp(drive, 0.0f, 1.0f);
    if (mode == 1)
        return Curve1(x, e);
    const float h = 1.5f * e + 1.0f;
    const float m = h - 1.0f;
    if (x >= 0.0f) {
        const float g = e >= 0.25f ? (0.5625f - (1.0f - e) * (1.0f - e)) * 1.7777778f : 0.0f;
        return PositiveCurve0(x, h, m, g);
    }
    // Starts rising at e = 0 and is full from 0.75 on, while g waits until 0.25. At a drive of
    // 0.25 f is 0.3125 * 1.7777778 = 0.556 and g is 0, so only negative samples are bent.
    const float f = e > 0.75f ? 1.0f : (0.5625f - (0.75f - e) * (0.75f - e)) * 1.7777778f;
    return NegativeCurve0(x, h, m, f);
}

bool BEffectDist::IsUsableRate(float sampleRate)
{
    return sampleRate >= 1000.0f && sampleRate <= 1536000.0f;
}

BEffectDist::BEffectDist()
{
    Design(44100.0f);
}

void BEffectDist::ApplyTransfer(const effect_transfer::DistortionValues& values)
{
    // A negative value leaves the drive as it was; a file may hold more than 1.
    if (values.hasDrive)
        drive = std::clamp(values.drive, 0.0f, 1.0f);
    mode = values.type == 1 ? 1 : 0;
    if (values.hasDamping)
        dampingCutoff = std::clamp(values.dampingCutoff, 0.6f, 1.0f);
    toneDesign.UpdateCoefficients(dampingCutoff, 0.0f);
    parametersChanged = 1;
}

void BEffectDist::Design(float sampleRate)
{
    if (!IsUsableRate(sampleRate))
        return;
    toneDesign.SetValue(sampleRate);
    // -1 lies outside the range dampingCutoff is clamped to, so a new rate with the same damping
    // cannot pass for no change.
    toneDesign.lastCutoff = -1.0f;
    toneDesign.UpdateCoefficients(dampingCutoff, 0.0f);
    for (auto& section : dc) {
        section.sampleRate = sampleRate;
        section.setHighPass(kDcCornerHz, kButterworthOctaves);
    }
}

void BEffectDist::SetValue(float sampleRate)
{
    BEffectBase::SetValue(sampleRate);
    Design(sampleRate);
}

void BEffectDist::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    Design(sampleRate);
}

// The cast is unchecked, so other must be a BEffectDist. The filter states are not taken over, and
// the filters ring on through a change of values.
void BEffectDist::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectDist&>(other);
    BEffectBase::CopyState(other);
    // A voice whose drive follows a row keeps it.
    if (driveRow == nullptr)
        drive = source.drive;
    mode = source.mode;
    if (source.dampingCutoff != dampingCutoff) {
        dampingCutoff = source.dampingCutoff;
        toneDesign.UpdateCoefficients(dampingCutoff, 0.0f);
    }
}

void BEffectDist::Reset()
{
    BEffectBase::Reset();
    for (auto& state : toneState)
        state[0] = state[1] = 0.0f;
    for (auto& section : dc)
        section.clear();
}

bool BEffectDist::IsSounding() const
{
    if (BEffectBase::IsSounding())
        return true;
    for (int32_t ch = 0; ch < kMaxChannels; ++ch) {
        // Tests the recursive states of all kMaxChannels, so a channel whose input has gone still
        // counts while it rings.
        if (std::fabs(toneState[ch][1]) > kSilentState || std::fabs(dc[ch].y1) > kSilentState ||
            std::fabs(dc[ch].y2) > kSilentState)
            return true;
    }
    return false;
}

void BEffectDist::RenderSpan(BRenderThreadArea& context, int32_t offset, int32_t frames, int32_t channels)
{
    const float k0 = toneDesign.c0, k1 = toneDesign.c1, k2 = toneDesign.c2;
    for (int32_t ch = 0; ch < channels; ++ch) {
        // A missing input is read as silence, which lets the filters run out instead of stopping
        // dead.
        const float* in = inputs[ch] != nullptr ? inputs[ch] + offset : nullptr;
        float* out = context.scratch[ch] + offset;
        float x1 = toneState[ch][0], y1 = toneState[ch][1];
        OV::DSP::CSL::BiquadSection& highPass = dc[ch];
        for (int32_t i = 0; i < frames; ++i) {
            const float shaped = Shape(curve_input::Bounded(in != nullptr ? in[i] : 0.0f), heardDrive, mode);
            const float low = k0 * shaped + k1 * x1 + k2 * y1;
            x1 = shaped;
            y1 = low;
            out[i] = static_cast<float>(highPass.process(low));
        }
        // Clears the states only when all four are tiny, so no filter is cut off while another
        // still carries signal.
        if (std::fabs(x1) < curve_input::kFlushedState && std::fabs(y1) < curve_input::kFlushedState &&
            std::fabs(highPass.y1) < curve_input::kFlushedState &&
            std::fabs(highPass.y2) < curve_input::kFlushedState) {
            x1 = y1 = 0.0f;
            highPass.clear();
        }
        toneState[ch][0] = x1;
        toneState[ch][1] = y1;
    }
}

void BEffectDist::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    if (driveRow == nullptr)
        heardDrive = drive;
    RenderControlSpans(
        frames, driveRow != nullptr,
        [this](int32_t tick) {
            // A NaN entry keeps the last drive heard, even from the block before.
            if (!std::isnan(driveRow[tick]))
                heardDrive = std::clamp(driveRow[tick], 0.0f, 1.0f);
        },
        [&](int32_t offset, int32_t n) { RenderSpan(context, offset, n, channels); });
    // Output channels without an input are zeroed, or old scratch contents would reach the output
    // stage.
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}
