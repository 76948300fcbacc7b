/*
 * Turns a note cutoff and a resonance into section coefficients, then filters spans with them
 * channel by channel. UpdateCoefficients computes only when TakeSetting accepts the pair;
 * ProcessSpan and GetMagnitudeResponse both read the stored results, so the drawn curve follows
 * the settings in use. A rate has to come first: radiansPerHz starts at 0, which makes both
 * section frequencies 0 and lets no input through.
 */
#include "engine/filters/BFilterDuvane4.h"

#include "engine/filters/BFilterLadder_legacy.h"
#include "engine/filters/LegacyChannelRecords.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// Slope of the saturator at 0, shared with the magnitude response, which treats the feedback as
// linear.
constexpr float kDuvaneFeedbackSlope = 0.13335f;

// Flat at +-0.2667 beyond +-4.
float SaturateFeedback(float c)
{
    // The parabola meets the flat part without a step or a kink: at c = 4 it gives 0.5334 - 0.2667
    // = 0.2667, and its slope there is 0.
    if (c >= 4.0f)
        return 0.2667f;
    if (c <= -4.0f)
        return -0.2667f;
    return kDuvaneFeedbackSlope * c - 0.01666875f * c * std::fabs(c);
}

// One section's low-pass output over its input at z^-1.
std::complex<double> DuvaneSection(double w, double q, std::complex<double> z1)
{
    return w * w / (1.0 + (w * w + w * q - 2.0) * z1 + (1.0 - w * q) * z1 * z1);
}

} // namespace

void BFilterDuvane4::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    radiansPerHz = legacy_records::RadiansPerHz(sampleRate);
}

void BFilterDuvane4::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    radiansPerHz = legacy_records::RadiansPerHz(sampleRate);
    // Runs after radiansPerHz is renewed, as the coefficients depend on it. A negative lastCutoff
    // skips the step.
    if (lastCutoff >= 0.0f)
        ComputeCoefficients(lastCutoff, lastResonance);
}

void BFilterDuvane4::Reset()
{
    legacy_records::Clear(svfState);
    BFilterBase_MF::Reset();
}

bool BFilterDuvane4::IsSounding() const
{
    if (BFilterBase_MF::IsSounding())
        return true;
    return legacy_records::AnyAbove(*this, svfState, kTailThreshold);
}

float BFilterDuvane4::CutoffFromHz(float hz)
{
    return BFilterLadder_legacy::NoteCutoffFromHz(hz);
}

void BFilterDuvane4::UpdateCoefficients(float cutoff, float resonance)
{
    if (legacy_records::TakeSetting(*this, cutoff, resonance))
        ComputeCoefficients(cutoff, resonance);
}

void BFilterDuvane4::ComputeCoefficients(float cutoff, float resonance)
{
    const float r = filter_state::Clamp01(resonance);
    cutoffHz = BFilterLadder_legacy::NoteCutoffToHz(cutoff);
    omega = rate > 0.0f ? static_cast<float>(cutoffHz / static_cast<double>(rate) * std::numbers::pi) : 0.0f;
    // Two lines that meet at r = 0.5, where both give 0.70. From r = 0 to 1, q rises from 0.12 to
    // 0.94, so damping1 falls from 1.76 to 0.12 and damping2 from 1.808 to 0.496.
    const float q = r >= 0.5f ? 0.48f * r + 0.46f : 1.16f * r + 0.12f;
    damping1 = 2.0f - 2.0f * q;
    damping2 = 2.0f - 1.6f * q;
    // Upper bound for the section frequency, growing with resonance from 0.7352 at r = 0 to about
    // 1.411 at r = 1.
    frequencyLimit1 = frequencyLimit2 = 0.293f * r * (r + 1.3075f) + 0.7352f;
    const float w = cutoffHz * radiansPerHz;
    // Also sends NaN to 0.
    const float limited = !(w >= 0.0f) ? 0.0f : std::min(w, frequencyLimit1);
    frequency1 = frequency2 = limited;
}

void BFilterDuvane4::ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite)
{
    const float w1 = frequency1;
    const float w2 = frequency2;
    const float q1 = damping1;
    const float q2 = damping2;
    legacy_records::ForEachChannel(*this, [&](int32_t ch, const float* in, float* out) {
        float* record = svfState[ch];
        float l1 = record[kLow1], l2 = record[kLow2], b1 = record[kBand1], b2 = record[kBand2];
        float f = record[kFeedback];
        for (int32_t i = offset; i < offset + count; ++i)
        {
            const float x = in[i];
            // No constant offset against denormals here: it left a DC floor
            // above the tail threshold at low cutoffs; the state is flushed
            // after the span instead.
            b1 = b1 + w1 * (x - f - (q1 * b1 + l1));
            l1 = l1 + w1 * b1;
            // Here the input is scaled by q2 as well, unlike in the first section, hence the extra
            // damping2 factor in the magnitude response.
            b2 = b2 + w2 * ((l1 - b2) * q2 - l2);
            l2 = l2 + w2 * b2;
            // Used by the next sample's first section, so the loop has one sample of delay.
            f = SaturateFeedback(l2);
            out[i] = overwrite ? l2 : out[i] + l2;
        }
        record[kLow1] = l1;
        record[kLow2] = l2;
        record[kBand1] = b1;
        record[kBand2] = b2;
        record[kFeedback] = f;
        filter_state::Sanitize(record, kStateSize, filter_state::kFlushThreshold);
    });
}

void BFilterDuvane4::GetMagnitudeResponse(double* values, int32_t count)
{
    if (values == nullptr || count <= 0)
        return;
    // Before a rate the filter is silent.
    if (!(rate > 0.0f) || !(frequency1 > 0.0f))
    {
        std::fill(values, values + count, 0.0);
        return;
    }
    // Small-signal response with the feedback path (one sample late), on the
    // filter's own rate.
    for (int32_t i = 0; i < count; ++i)
    {
        // Ten octaves spaced evenly in pitch, from about 21.5 Hz at i = 0 to just below 22050 Hz.
        const double hz = std::exp2(4.4285 + 10.0 * i / count);
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        const std::complex<double> first = DuvaneSection(frequency1, damping1, z1);
        const std::complex<double> chain = first * static_cast<double>(damping2) * DuvaneSection(frequency2, damping2, z1);
        values[i] = std::abs(chain / (1.0 + static_cast<double>(kDuvaneFeedbackSlope) * z1 * chain));
    }
}
