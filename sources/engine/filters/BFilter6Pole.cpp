#include "engine/filters/BFilter6Pole.h"

#include "engine/filters/BFilter4Pole.h"
#include "engine/filters/LegacyPoleSupport.h"

#include <algorithm>
#include <cmath>

using namespace LegacyPoleSupport;

BFilter6Pole::BFilter6Pole()
{
    for (int32_t s = 0; s < kSections; ++s)
        DesignSection(s, 6, 0.0, prototypes[s]);
}

void BFilter6Pole::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    Retune(*this);
}

void BFilter6Pole::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    for (int32_t s = 0; s < kSections; ++s)
        DesignSection(s, 6, 0.0, prototypes[s]);
}

void BFilter6Pole::Reset()
{
    std::fill(&channelState[0][0], &channelState[0][0] + kChannels * kStateValues, 0.0f);
    BFilterBase_MF::Reset();
}

bool BFilter6Pole::IsSounding() const
{
    return BFilterBase_MF::IsSounding() || IsRinging(&channelState[0][0], UsedChannels(*this) * kStateValues);
}

void BFilter6Pole::GetMagnitudeResponse(double* values, int32_t count)
{
    double numerator[7];
    double denominator[7];
    LegacyFilterMath::CascadeSectionsToPolynomial(sections, kSections, numerator, denominator);
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 6, outputGain, values, count, true);
}

void BFilter6PoleLP::ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite)
{
    const int32_t channels = SpanChannels(*this, offset, count);
    const BBiquadCoefficients<float> A = sections[0];
    const BBiquadCoefficients<float> B = sections[1];
    const BBiquadCoefficients<float> C = sections[2];
    const float gain = outputGain;
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        const float* in = inputs[ch];
        float* out = outputs[ch];
        if (in == nullptr || out == nullptr)
            continue;
        float* st = channelState[ch];
        float xa1 = st[0], xa2 = st[1], xb1 = st[2], xb2 = st[3], xc1 = st[4], xc2 = st[5];
        float ya1 = st[6], ya2 = st[7], yb1 = st[8], yb2 = st[9], yc1 = st[10], yc2 = st[11];
        for (int32_t i = offset; i < offset + count; ++i)
        {
            const float x = in[i];
            const float u = A.b0 * x + A.b1 * xa1 + A.b2 * xa2 + A.a1 * ya1 + A.a2 * ya2;
            xa2 = xa1;
            xa1 = x;
            ya2 = ya1;
            ya1 = u;
            // The kneed value is section B's history and section C's input.
            const float v = LegacyFilterMath::Knee(B.b0 * u + B.b1 * xb1 + B.b2 * xb2 + B.a1 * yb1 + B.a2 * yb2, 0.7f);
            xb2 = xb1;
            xb1 = u;
            yb2 = yb1;
            yb1 = v;
            const float y = C.b0 * v + C.b1 * xc1 + C.b2 * xc2 + C.a1 * yc1 + C.a2 * yc2;
            xc2 = xc1;
            xc1 = v;
            yc2 = yc1;
            yc1 = y;
            out[i] = overwrite ? y * gain : out[i] + y * gain;
        }
        st[0] = xa1, st[1] = xa2, st[2] = xb1, st[3] = xb2, st[4] = xc1, st[5] = xc2;
        st[6] = ya1, st[7] = ya2, st[8] = yb1, st[9] = yb2, st[10] = yc1, st[11] = yc2;
        LegacyFilterMath::SanitizeState(st, kStateValues);
    }
}

void BFilter6PoleLP::UpdateCoefficients(float cutoff, float resonance)
{
    if (std::fabs(static_cast<double>(cutoff) - lastCutoff) < 1e-6 &&
        std::fabs(static_cast<double>(resonance) - lastResonance) < 1e-6)
        return;
    lastCutoff = cutoff;
    lastResonance = resonance;
    const auto shape = LegacyFourPole::ShapeInputs(*this, cutoff, resonance, 0.99);
    const double c2 = shape.c * shape.c;
    outputGain = static_cast<float>(0.25 * (1.0 - c2) + 0.75);
    const double e = 0.55 * (1.0 - c2) + 0.45;
    omega = shape.halfAngle;
    const double K = LegacyFilterMath::LowPassFactor(static_cast<float>(omega * kLowPassCorrection));
    // Resonance factors (p, q) of the three prototype sections.
    constexpr double kP[3] = {0.771, 0.572, 0.149};
    constexpr double kQ[3] = {7.786, 2.388, 0.473};
    double feedback = 0.0;
    double forward = 0.0;
    for (int32_t s = 0; s < kSections; ++s)
    {
        const BBiquadPrototype<float>& p = prototypes[s];
        const auto y1 = p.Y1 * static_cast<float>(1.0 + kP[s] * shape.c);
        const auto y2 = p.Y2 * static_cast<float>(1.0 + kQ[s] * shape.c);
        FrequencyTransformBiquad(p.X0, p.X1, p.X2, y1, y2, sections[s], K);
        feedback += static_cast<double>(sections[s].a1) + sections[s].a2;
        forward += static_cast<double>(sections[s].b0) + sections[s].b1 + sections[s].b2;
    }
    // One factor from the summed DC terms of the three sections.
    const double N = e * (3.0 - feedback) / forward;
    for (BBiquadCoefficients<float>& s : sections)
    {
        s.b0 = static_cast<float>(s.b0 * N);
        s.b1 = static_cast<float>(s.b1 * N);
        s.b2 = static_cast<float>(s.b2 * N);
    }
}

float BFilter6PoleLP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessLowPass, 0.99f, 1.0f);
}
