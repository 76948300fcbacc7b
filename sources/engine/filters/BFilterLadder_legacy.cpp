/*
 * Converts note cutoffs to and from Hz and runs a four-stage ladder twice per input sample.
 * ComputeCoefficients stores the stage coefficient and feedback amount, which ProcessSpan and
 * GetMagnitudeResponse then share. Each channel's record keeps the stage states, the previous
 * input and the last feedback value between spans, so a signal split into several spans continues
 * without a break.
 */
#include "engine/filters/BFilterLadder_legacy.h"

#include "engine/filters/LegacyChannelRecords.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// Parabolic, flat at +-25 beyond +-50.
float LadderSaturate(float y)
{
    // Both parts meet smoothly: at 50 the parabola gives 50 * 0.5 = 25 with slope 0.
    const float a = std::fabs(y);
    if (a <= 50.0f)
        return y * (1.0f - 0.01f * a);
    return y > 0.0f ? 25.0f : -25.0f;
}

struct LadderPasses {
    float g;
    float gain;
    float k;

    // One stage: one-pole low-pass G (1 + 0.3 z^-1) / (1 - (1 - g) z^-1) and its saturator.
    float Stage(float u, float& s) const
    {
        const float v = gain * u;
        const float y = v + s;
        // The state takes y before saturation, so the saturator bends only what the next stage
        // receives. The added 1e-12 keeps a decaying state out of the denormal range.
        s = 0.3f * v - (g - 1.0f) * y + 1e-12f;
        return LadderSaturate(y);
    }

    float Pass(float u, float* s) const
    {
        float y = Stage(u, s[0]);
        y = Stage(y, s[1]);
        y = Stage(y, s[2]);
        y = Stage(y, s[3]);
        // What comes back is the feedback signal, already scaled by k; the audible output is read
        // from the states instead.
        return y * k + 1e-12f;
    }
};

} // namespace

void BFilterLadder_legacy::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    radiansPerHz = legacy_records::RadiansPerHz(sampleRate);
}

void BFilterLadder_legacy::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    radiansPerHz = legacy_records::RadiansPerHz(sampleRate);
    // Needs the new radiansPerHz, so it comes last; a negative lastCutoff skips it.
    if (lastCutoff >= 0.0f)
        ComputeCoefficients(lastCutoff, lastResonance);
}

void BFilterLadder_legacy::Reset()
{
    legacy_records::Clear(ladderState);
    BFilterBase_MF::Reset();
}

bool BFilterLadder_legacy::IsSounding() const
{
    if (BFilterBase_MF::IsSounding())
        return true;
    // The state, not the last output block: a resonant ladder can ring on
    // after a block whose output happened to stay small.
    return legacy_records::AnyAbove(*this, ladderState, kTailThreshold);
}

float BFilterLadder_legacy::NoteCutoffToHz(float cutoff)
{
    // Five table steps per note: cutoff 0.49 is note 69, so the table is read at 345 + 1381.8816 =
    // 1726.8816.
    return OV::DSP::Exp2Table::lookup((filter_state::Clamp01(cutoff) * 100.0f + 20.0f) * 5.0f + 1381.8816f);
}

float BFilterLadder_legacy::NoteCutoffFromHz(float hz)
{
    // Written as a negation so that NaN also returns 0 and never reaches the logarithm.
    if (!(hz > 0.0f))
        return 0.0f;
    // For 440 Hz this gives 105.376 - 36.376 = 69, which the next line turns into cutoff 0.49.
    const double note = 12.0 * std::log2(static_cast<double>(hz)) - 36.376316;
    return filter_state::Clamp01(static_cast<float>((note - 20.0) * 0.01));
}

float BFilterLadder_legacy::CutoffFromHz(float hz)
{
    return NoteCutoffFromHz(hz);
}

void BFilterLadder_legacy::UpdateCoefficients(float cutoff, float resonance)
{
    if (legacy_records::TakeSetting(*this, cutoff, resonance))
        ComputeCoefficients(cutoff, resonance);
}

void BFilterLadder_legacy::ComputeCoefficients(float cutoff, float resonance)
{
    const float hz = NoteCutoffToHz(cutoff);
    omega = rate > 0.0f ? static_cast<float>(hz / static_cast<double>(rate) * std::numbers::pi) : 0.0f;
    feedbackAmount = 4.0f * filter_state::Clamp01(resonance);
    // Halved because each sample runs two passes, each covering half a sample period. The clamp
    // limits the coefficient to 0.785.
    stageCoefficient = 0.5f * std::clamp(hz * radiansPerHz, 0.0f, 1.57f);
}

void BFilterLadder_legacy::ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite)
{
    // The factor is 1 / 1.3, which cancels the 1 + 0.3 of the stage's numerator and leaves each
    // stage with gain 1 at DC for small signals.
    const LadderPasses ladder{stageCoefficient, stageCoefficient * 0.7692308f, feedbackAmount};
    legacy_records::ForEachChannel(*this, [&](int32_t ch, const float* in, float* out) {
        float* record = ladderState[ch];
        float s[4] = {record[kStage0], record[kStage1], record[kStage2], record[kStage3]};
        float previous = record[kPreviousInput];
        float feedback = record[kFeedback];
        for (int32_t i = offset; i < offset + count; ++i)
        {
            const float x = in[i];
            // The first pass stands for the moment halfway between two samples and uses the
            // feedback of the previous sample's second pass. Its own feedback goes into the second
            // pass, so the loop delay is half a sample.
            const float firstFeedback = ladder.Pass((previous + x) * 0.5f - feedback, s);
            feedback = ladder.Pass(x - firstFeedback, s);
            previous = x;
            out[i] = overwrite ? s[3] : out[i] + s[3];
        }
        record[kPreviousInput] = previous;
        record[kStage0] = s[0];
        record[kStage1] = s[1];
        record[kStage2] = s[2];
        record[kStage3] = s[3];
        record[kFeedback] = feedback;
        filter_state::Sanitize(record, kStateSize, filter_state::kFlushThreshold);
    });
}

void BFilterLadder_legacy::GetMagnitudeResponse(double* values, int32_t count)
{
    if (values == nullptr || count <= 0)
        return;
    const double g = stageCoefficient;
    // Also catches a stage coefficient of 0, with which the stages take in no input.
    if (!(rate > 0.0f) || !(g > 0.0))
    {
        std::fill(values, values + count, 0.0);
        return;
    }
    // The small-signal response of what ProcessSpan runs: the loop at twice
    // the rate, fed the interpolated input and read every second step, so
    // the two images of a frequency fold back onto it.
    const double gain = static_cast<double>(stageCoefficient * 0.7692308f);
    const double k = feedbackAmount;
    const auto loop = [&](double theta) {
        const std::complex<double> z1 = std::polar(1.0, -theta);
        const std::complex<double> stage = gain * (1.0 + 0.3 * z1) / (1.0 - (1.0 - g) * z1);
        const std::complex<double> chain = stage * stage * stage * stage;
        const std::complex<double> last = chain / (1.0 + k * z1 * chain);
        // The output is the last stage's state, not its saturated output.
        const std::complex<double> state = 0.3 * (1.0 - (1.0 - g) * z1) / (1.0 + 0.3 * z1) + (1.0 - g);
        // The factor 1 + cos(theta) is the averaging of neighbouring inputs seen at the doubled
        // rate: 2 at theta = 0 and 0 at pi, where the image of DC would lie.
        return (1.0 + std::cos(theta)) * last * state;
    };
    for (int32_t i = 0; i < count; ++i)
    {
        const double hz = std::exp2(4.4285 + 10.0 * i / count);
        const double w = 2.0 * std::numbers::pi * hz / rate;
        // At the doubled rate a frequency has half its angle, and its image lies pi further on.
        // Keeping one pass in two adds both with weight 0.5; the sum is taken before the magnitude
        // because their phases matter.
        values[i] = std::abs(0.5 * (loop(0.5 * w) + loop(0.5 * w + std::numbers::pi)));
    }
}
