/*
 * Shapes the input with one of three curves chosen by mode: a fixed formula, a table gain that
 * follows the signal level, or a table-driven soft clipper. Settings from ApplyTransfer, CopyState
 * or an attached amount row go through TakeValues, which sets the target row and resets the state
 * when the mode changes. ProcessBlock renders the block in spans, and the two table modes glide
 * towards the target row through StepRow, once a frame for all channels together.
 */
#include "engine/effects/curves/BEffectShaper.h"

#include "engine/effects/curves/CurveInput.h"
#include "engine/effects/curves/ShaperTables.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRowGlideMs = 50.0f;
constexpr float kReleaseMs = 25.4764f;
constexpr float kGainGlideMs = 2.67874f;
constexpr float kConstructionRate = 44100.0f;
// log2 100: a 99 % approach.
constexpr double kLog2Hundred = 6.643856;
constexpr float kSmallestRowStep = 0.0001f;

float ShaperLerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

float ShaperSample(const float* in, int32_t i)
{
    return in != nullptr ? curve_input::Bounded(in[i]) : 0.0f;
}

} // namespace

float BEffectShaper::SmoothingCoefficient(float rate, float ms)
{
    // The approach is spread over rate * ms / 1000 - 1 samples: 50 ms at 44100 gives 2204 and a
    // coefficient of about 0.0021. The floor of 1 keeps the division valid at tiny rates and
    // limits the result to about 0.99.
    const double samples = std::max(double(rate) * ms * 0.001 - 1.0, 1.0);
    return static_cast<float>(1.0 - std::exp2(-kLog2Hundred / samples));
}

float BEffectShaper::StaticCurve(float x, float level)
{
    // The parabola 2v - v^2 reaches 1 with zero slope, so the limit at v = 1 joins it smoothly.
    // Level 5 turns 0.5 into 0.75.
    if (level >= 5.0f) {
        const float v = std::min(std::fabs((level - 4.0f) * x), 1.0f);
        return std::copysign(2.0f * v - v * v, x);
    }
    if (level >= 4.0f) {
        // Blends from the identity at level 4 towards the parabola at level 5.
        const float t = level - 4.0f;
        const float v = std::min(std::fabs(x), 1.0f);
        return (2.0f * v - v * v) * std::copysign(t, x) + (1.0f - t) * x;
    }
    // An expanding cubic: full scale maps to itself and quieter samples shrink. Level 0 gives c =
    // 0.1 and turns 0.5 into 0.35 * 0.5 / 1.1, about 0.16.
    const float c = 0.975f * level + 0.1f;
    return (x * x + c) * x / (c + 1.0f);
}

BEffectShaper::BEffectShaper()
{
    // The result is dropped; the call is made so that the tables exist before the first render.
    shaper_tables::Tables();
    Retime(kConstructionRate);
}

void BEffectShaper::Retime(float sampleRate)
{
    // The negated comparison also catches NaN. An unusable rate keeps the previous coefficients.
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate))
        return;
    rowCoefficient = SmoothingCoefficient(sampleRate, kRowGlideMs);
    releaseCoefficient = SmoothingCoefficient(sampleRate, kReleaseMs);
    gainCoefficient = SmoothingCoefficient(sampleRate, kGainGlideMs);
}

void BEffectShaper::SetValue(float sampleRate)
{
    BEffectBase::SetValue(sampleRate);
    Retime(sampleRate);
    rowCurrent = 0.0f;
    rowSmoothing = true;
}

void BEffectShaper::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    Retime(sampleRate);
}

void BEffectShaper::TakeValues(int32_t newMode, float newAmount, float newTarget, bool neutral)
{
    const bool modeChanged = newMode != mode;
    mode = newMode;
    amount = newAmount;
    passThrough = neutral;
    if (rowTarget != newTarget) {
        rowTarget = newTarget;
        rowSmoothing = true;
    }
    // Has to come after rowTarget is assigned: Reset puts the current row on the target, so a new
    // mode starts on its own row instead of gliding over from the old one.
    if (modeChanged)
        Reset();
}

void BEffectShaper::ApplyTransfer(const effect_transfer::SaturationValues& values)
{
    // Any other mode number falls back to the static curve.
    const int32_t newMode = values.mode == 1 || values.mode == 2 ? values.mode : 0;
    TakeValues(newMode, 0.5f * values.shape, values.driven ? values.drive : 0.0f, values.neutral);
    parametersChanged = 1;
}

void BEffectShaper::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectShaper&>(other);
    BEffectBase::CopyState(other);
    // A voice whose amount follows a row keeps it while the mode stays.
    if (amountRow == nullptr || source.mode != mode)
        TakeValues(source.mode, source.amount, source.rowTarget, source.passThrough);
}

void BEffectShaper::Reset()
{
    BEffectBase::Reset();
    smoothedGain = 1.0f;
    envelope = 1.0f;
    rowCurrent = rowTarget;
}

void BEffectShaper::StepRow(int32_t lastRow, int32_t& row, float& fraction)
{
    if (rowSmoothing) {
        const float step = (rowTarget - rowCurrent) * rowCoefficient;
        // Steps under 0.0001 jump to the target and end the glide; with a coefficient of 0.0021
        // that covers the last 0.05 of a row.
        if (std::fabs(step) >= kSmallestRowStep) {
            rowCurrent += step;
        } else {
            rowCurrent = rowTarget;
            rowSmoothing = false;
        }
    }
    // A current row of 12.25 gives row 12 and fraction 0.25. On the last row the fraction is 0.
    const float bounded = std::clamp(rowCurrent, 0.0f, float(lastRow));
    row = static_cast<int32_t>(bounded);
    fraction = bounded - float(row);
}

void BEffectShaper::RenderStatic(BRenderThreadArea& context, int32_t begin, int32_t end, int32_t channels) const
{
    const float level = 8.0f * amount + 4.0f;
    for (int32_t ch = 0; ch < channels; ++ch) {
        const float* in = inputs[ch];
        float* out = context.scratch[ch];
        for (int32_t i = begin; i < end; ++i)
            out[i] = StaticCurve(ShaperSample(in, i), level);
    }
}

void BEffectShaper::RenderLevelFollowing(BRenderThreadArea& context, int32_t begin, int32_t end, int32_t channels)
{
    const auto& t = shaper_tables::Tables();
    constexpr int32_t kLastRow = shaper_tables::kCurveRows - 1;
    constexpr int32_t kLastColumn = shaper_tables::kColumns - 1;
    for (int32_t i = begin; i < end; ++i) {
        int32_t r = 0;
        float h = 0.0f;
        StepRow(kLastRow, r, h);
        const int32_t r1 = std::min(r + 1, kLastRow);
        // Here r + 1 needs no limit: r stops at 50 and makeup has 128 entries. The transfer table
        // ends at row 50 and needs r1.
        const float makeup = ShaperLerp(t.makeup[size_t(r)], t.makeup[size_t(r + 1)], h);
        float a = 0.0f;
        // The loudest channel sets one gain for all, which keeps the balance between them.
        for (int32_t ch = 0; ch < channels; ++ch)
            a = std::max(a, std::fabs(ShaperSample(inputs[ch], i)));
        // The envelope rises at once and falls with the release smoother.
        envelope = a >= envelope ? a : envelope + (a - envelope) * releaseCoefficient;
        // The small offset keeps the division by d valid in silence, where the gain tends to the
        // curve's initial slope, about 1.64 on row 10. Above full scale d stays at 1.
        const float d = std::min(envelope + 0.00001f, 1.0f);
        const float e = 127.0f * d;
        const int32_t u = std::min(static_cast<int32_t>(e), kLastColumn);
        const int32_t u1 = std::min(u + 1, kLastColumn);
        const float w = e - float(u);
        const float low = ShaperLerp(t.transfer[size_t(r)][size_t(u)], t.transfer[size_t(r)][size_t(u1)], w);
        const float high = ShaperLerp(t.transfer[size_t(r1)][size_t(u)], t.transfer[size_t(r1)][size_t(u1)], w);
        // The gain is the curve's output over the level: row 10 at 60/127 gives 0.5954 / 0.4724,
        // about 1.26, before makeup.
        smoothedGain += (ShaperLerp(low, high, h) / d - smoothedGain) * gainCoefficient;
        const float gain = smoothedGain * makeup;
        for (int32_t ch = 0; ch < channels; ++ch)
            context.scratch[ch][i] = gain * ShaperSample(inputs[ch], i);
    }
}

void BEffectShaper::RenderClipper(BRenderThreadArea& context, int32_t begin, int32_t end, int32_t channels)
{
    const auto& t = shaper_tables::Tables();
    constexpr int32_t kLastRow = shaper_tables::kRows - 1;
    for (int32_t i = begin; i < end; ++i) {
        int32_t r = 0;
        float h = 0.0f;
        StepRow(kLastRow, r, h);
        const size_t r0 = size_t(r), r1 = size_t(std::min(r + 1, kLastRow));
        const float drive = ShaperLerp(t.drive[r0], t.drive[r1], h);
        const float mix = ShaperLerp(t.mix[r0], t.mix[r1], h);
        const float gain = ShaperLerp(t.gain[r0], t.gain[r1], h);
        for (int32_t ch = 0; ch < channels; ++ch) {
            const float x = ShaperSample(inputs[ch], i);
            // The parabola (1 - |b| / 16) b peaks at |b| = 8 with the value 4, so clamping there
            // gives a flat top without a corner. On row 10, x = 0.5 becomes b = 0.72 and comes out
            // near 0.5.
            const float b = std::clamp(x * drive, -8.0f, 8.0f);
            context.scratch[ch][i] = ((1.0f - std::fabs(b) / 16.0f) * b * gain - x) * mix + x;
        }
    }
}

void BEffectShaper::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    const float level = 8.0f * amount + 4.0f;
    const bool modulated = amountRow != nullptr;
    // Level 4 is the static curve's identity. An attached row rules the shortcut out, because the
    // amount can then change inside the block.
    if (!modulated && (passThrough || (mode == 0 && level > 3.999f && level < 4.0001f))) {
        OutputStage(context, frames, overwrite, true);
        return;
    }
    // A row glides from where the knob stands.
    if (modulated && !followsRow)
        smoothedModulation = 2.0f * amount;
    followsRow = modulated;
    RenderControlSpans(
        frames, modulated, [this](int32_t tick) { TakeModulation(amountRow[tick]); },
        [&](int32_t offset, int32_t n) { RenderSpan(context, offset, offset + n, channels); });
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}

void BEffectShaper::RenderSpan(BRenderThreadArea& context, int32_t begin, int32_t end, int32_t channels)
{
    if (passThrough) {
        for (int32_t ch = 0; ch < channels; ++ch)
            for (int32_t i = begin; i < end; ++i)
                context.scratch[ch][i] = ShaperSample(inputs[ch], i);
        return;
    }
    switch (mode) {
    case 1: RenderLevelFollowing(context, begin, end, channels); break;
    case 2: RenderClipper(context, begin, end, channels); break;
    default: RenderStatic(context, begin, end, channels); break;
    }
}

void BEffectShaper::TakeModulation(float value)
{
    if (std::isnan(value))
        return;
    // Each control value moves the amount an eighth of the way: a jump from 0 to 1 goes 0.125,
    // 0.234 and so on.
    smoothedModulation += (value - smoothedModulation) * kModulationSmoothing;
    const float m = std::clamp(smoothedModulation, -1.0f, 1.0f);
    const float newAmount = 0.5f * m;
    // An m of -1..1 spans rows 0..50 in mode 1 and 0..127 in mode 2. The mode is handed on
    // unchanged, so no reset interrupts the sound.
    if (mode == 1 || mode == 2)
        TakeValues(mode, newAmount, mode == 1 ? 25.0f + 50.0f * newAmount : 63.5f + 127.0f * newAmount,
                   m <= -0.9999f);
    else
        TakeValues(mode, newAmount, rowTarget, std::fabs(m) <= 1e-4f);
}
