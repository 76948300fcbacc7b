/*
 * Sends the input through four equal all-pass stages with feedback around them and mixes the
 * result half and half with the dry input, which cuts notches where the two cancel.
 * ComputeCoefficients derives the shared stage coefficient and the feedback from cutoff and
 * resonance; ProcessSpan and GetMagnitudeResponse read both. Each channel's record holds the last
 * input and output of every stage between spans.
 */
#include "engine/filters/BFilterPhaser.h"

#include "engine/filters/LegacyChannelRecords.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

BFilterPhaser::BFilterPhaser()
{
    const float factorials[7] = {2.0f, 6.0f, 24.0f, 120.0f, 720.0f, 5040.0f, 40320.0f};
    for (int32_t i = 0; i < 7; ++i)
        seriesCoefficients[i] = 1.0f / factorials[i];
    seriesCoefficients[7] = static_cast<float>(std::numbers::ln2);
    seriesCoefficients[8] = static_cast<float>(2.0 * std::numbers::ln2);
}

void BFilterPhaser::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    // The coefficient depends on the rate, so it is computed again once the base has taken the new
    // one.
    if (lastCutoff >= 0.0f)
        ComputeCoefficients(lastCutoff, lastResonance);
}

void BFilterPhaser::Reset()
{
    legacy_records::Clear(allpassState);
    BFilterBase_MF::Reset();
}

bool BFilterPhaser::IsSounding() const
{
    if (BFilterBase_MF::IsSounding())
        return true;
    return legacy_records::AnyAbove(*this, allpassState, kRingingThreshold);
}

float BFilterPhaser::CutoffFromHz(float hz)
{
    return filter_state::Clamp01(hz * 0.01f);
}

void BFilterPhaser::UpdateCoefficients(float cutoff, float resonance)
{
    if (legacy_records::TakeSetting(*this, cutoff, resonance))
        ComputeCoefficients(cutoff, resonance);
}

void BFilterPhaser::ComputeCoefficients(float cutoff, float resonance)
{
    const float x = 3.0f * filter_state::Clamp01(cutoff);
    float e = 1.0f;
    if (!(x > -1e-5f && x < 1e-5f))
    {
        const float x2 = x * x;
        const float x3 = x2 * x;
        const float* c = seriesCoefficients;
        // The exponential series up to x^6. At x = 3 it gives 19.4125, and the scale below is 1 /
        // 18.4125, so the curve ends at exactly 1. It is fitted to this shortened series; using
        // std::exp would overshoot the top of the range.
        e = 1.0f + x + x2 * c[0] + x3 * c[1] + x2 * x2 * c[2] + x3 * x2 * c[3] + x3 * x3 * c[4];
    }
    // 0.02 .. 0.35: tan of half the stages' centre angle at the design rate.
    double t = static_cast<float>((e - 1.0f) * 0.05431093007467753) * 0.32999999999999996 + 0.02;
    // The curve was laid out for 44.1 kHz; the same half-angle in Hz at this
    // rate keeps the notches where they are heard there. Coefficient ticks
    // only, and only when the cutoff moved.
    if (rate > 0.0f && static_cast<double>(rate) != kDesignRate)
        t = std::tan(std::min(std::atan(t) * kDesignRate / rate, 1.55));
    const float tf = static_cast<float>(t);
    // Runs from about 0.961 at t = 0.02 to 0.481 at t = 0.35. Any positive t keeps it between -1
    // and 1, which the stages need to be stable.
    allpassCoefficient = (1.0f - tf) / (1.0f + tf);
    // The all-pass chain has gain 1 at every frequency, so a feedback of at most 0.85 keeps the
    // loop gain below 1.
    phaserFeedback = filter_state::Clamp01(resonance) * 0.85f;
}

void BFilterPhaser::ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite)
{
    const float a = allpassCoefficient;
    const float feedback = phaserFeedback;
    legacy_records::ForEachChannel(*this, [&](int32_t ch, const float* in, float* out) {
        float* record = allpassState[ch];
        float previousIn[4] = {record[kInput1], record[kInput2], record[kInput3], record[kInput4]};
        float previousOut[4] = {record[kOutput1], record[kOutput2], record[kOutput3], record[kOutput4]};
        for (int32_t i = offset; i < offset + count; ++i)
        {
            const float x = in[i];
            // previousOut[3] still holds the last stage's output from the previous sample, which
            // gives the loop its one-sample delay.
            float v = x + feedback * previousOut[3];
            for (int32_t k = 0; k < 4; ++k)
            {
                // (A - z^-1) / (1 - A z^-1)
                const float y = a * (v + previousOut[k]) - previousIn[k];
                previousIn[k] = v;
                previousOut[k] = y;
                v = y;
            }
            // The dry part is x itself, without the feedback added above.
            const float y = (v + x) * 0.5f;
            out[i] = overwrite ? y : out[i] + y;
        }
        // Copies as a block, so the four input slots must be consecutive in the record, and
        // likewise the four output slots.
        std::copy(previousIn, previousIn + 4, record + kInput1);
        std::copy(previousOut, previousOut + 4, record + kOutput1);
        filter_state::Sanitize(record, kStateSize, filter_state::kFlushThreshold);
    });
}

void BFilterPhaser::GetMagnitudeResponse(double* values, int32_t count)
{
    if (values == nullptr || count <= 0)
        return;
    if (!(rate > 0.0f))
    {
        std::fill(values, values + count, 0.0);
        return;
    }
    // The response that sounds, on the filter's own rate, in place of a
    // stylised curve: the editor draws magnitudes for every filter.
    const double a = allpassCoefficient;
    const double feedback = phaserFeedback;
    for (int32_t i = 0; i < count; ++i)
    {
        const double hz = std::exp2(4.4285 + 10.0 * i / count);
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        const std::complex<double> stage = (a - z1) / (1.0 - a * z1);
        const std::complex<double> chain = stage * stage * stage * stage;
        // Without feedback the notches lie where the chain equals -1, that is where each stage
        // turns the phase by 45 or 135 degrees: one on either side of the centre.
        values[i] = std::abs(0.5 * (1.0 + chain / (1.0 - feedback * z1 * chain)));
    }
}
