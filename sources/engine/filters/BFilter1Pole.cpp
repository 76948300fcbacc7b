#include "engine/filters/BFilter1Pole.h"

#include "engine/filters/BFilterChebychev.h"
#include "engine/filters/LegacyPoleSupport.h"

#include <algorithm>
#include <cmath>

using namespace LegacyPoleSupport;

void BFilter1Pole::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    a0 = 0.2618715167045593f;
    a1 = 0.2618715167045593f;
    b1 = 0.29340800642967224f;
}

void BFilter1Pole::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    Retune(*this);
}

void BFilter1Pole::Transform(double K, float& c0, float& c1, float& c2) const
{
    const double d = 1.0 / (static_cast<double>(b1) * K + 1.0);
    c0 = static_cast<float>((a0 - a1 * K) * d);
    c1 = static_cast<float>((a1 - a0 * K) * d);
    c2 = static_cast<float>((b1 + K) * d);
}

void BFilter1Pole::DesignLowPass(float halfAngle, double factorScale, float& c0, float& c1, float& c2) const
{
    Transform(LegacyFilterMath::LowPassFactor(halfAngle) * factorScale, c0, c1, c2);
    const float g = (1.0f - c2) / (c0 + c1);
    c0 *= g;
    c1 *= g;
}

void BFilter1Pole::DesignHighPass(float halfAngle, double factorScale, float& c0, float& c1, float& c2) const
{
    float p = 0.0f;
    float q = 0.0f;
    Transform(LegacyFilterMath::HighPassFactor(halfAngle) * factorScale, c0, p, q);
    c2 = -q;
    const float g = (1.0f - q) / (c0 + p);
    c0 *= g;
    c1 = -p * g;
}

bool BFilter1Pole::CutoffUnchanged(float cutoff)
{
    if (std::fabs(lastCutoff - cutoff) < 1e-6f)
        return true;
    lastCutoff = cutoff;
    return false;
}

void BFilter1Pole_1stage::Reset()
{
    std::fill(&channelState[0][0], &channelState[0][0] + 16 * 2, 0.0f);
    BFilterBase_MF::Reset();
}

bool BFilter1Pole_1stage::IsSounding() const
{
    return BFilterBase_MF::IsSounding() || IsRinging(&channelState[0][0], UsedChannels(*this) * 2);
}

void BFilter1Pole_1stage::ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite)
{
    const int32_t channels = SpanChannels(*this, offset, count);
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        const float* in = inputs[ch];
        float* out = outputs[ch];
        if (in == nullptr || out == nullptr)
            continue;
        float x1 = channelState[ch][0];
        float y1 = channelState[ch][1];
        for (int32_t i = offset; i < offset + count; ++i)
        {
            const float x = in[i];
            const float y = c0 * x + c1 * x1 + c2 * y1;
            x1 = x;
            y1 = y;
            out[i] = overwrite ? y : out[i] + y;
        }
        channelState[ch][0] = x1;
        channelState[ch][1] = y1;
        LegacyFilterMath::SanitizeState(channelState[ch], 2);
    }
}

void BFilter1Pole_1stage::GetMagnitudeResponse(double* values, int32_t count)
{
    const double numerator[2] = {c0, c1};
    const double denominator[2] = {1.0, c2};
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 1, 1.0, values, count, true);
}

void BFilter1Pole_2stage::Reset()
{
    std::fill(&channelState[0][0], &channelState[0][0] + 16 * 4, 0.0f);
    BFilterBase_MF::Reset();
}

bool BFilter1Pole_2stage::IsSounding() const
{
    return BFilterBase_MF::IsSounding() || IsRinging(&channelState[0][0], UsedChannels(*this) * 4);
}

void BFilter1Pole_2stage::ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite)
{
    const int32_t channels = SpanChannels(*this, offset, count);
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        const float* in = inputs[ch];
        float* out = outputs[ch];
        if (in == nullptr || out == nullptr)
            continue;
        float xl = channelState[ch][0];
        float ul = channelState[ch][2];
        float yh = channelState[ch][3];
        for (int32_t i = offset; i < offset + count; ++i)
        {
            const float x = in[i];
            const float u = l0 * x + l1 * xl + l2 * ul;
            const float y = h0 * u + h1 * ul + h2 * yh;
            xl = x;
            ul = u;
            yh = y;
            out[i] = overwrite ? y : out[i] + y;
        }
        channelState[ch][0] = xl;
        channelState[ch][1] = ul;
        channelState[ch][2] = ul;
        channelState[ch][3] = yh;
        LegacyFilterMath::SanitizeState(channelState[ch], 4);
    }
}

void BFilter1Pole_2stage::GetMagnitudeResponse(double* values, int32_t count)
{
    const double numerator[3] = {static_cast<double>(l0) * h0, static_cast<double>(l1) * h0 + static_cast<double>(l0) * h1,
                                 static_cast<double>(l1) * h1};
    const double denominator[3] = {1.0, static_cast<double>(l2) + h2, -(static_cast<double>(l2) * h2)};
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 2, 1.0, values, count, true);
}

void BFilter1PoleLP::UpdateCoefficients(float cutoff, float)
{
    if (CutoffUnchanged(cutoff))
        return;
    const float w = CurveAngle(std::clamp(Finite(cutoff), 0.0f, 1.0f));
    const auto W = static_cast<float>(static_cast<double>(w) * 0.99);
    omega = W;
    DesignLowPass(static_cast<float>(W * kLowPassCorrection), 1.0, c0, c1, c2);
}

float BFilter1PoleLP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessLowPass, 0.99f, 1.0f);
}

void BFilter1PoleHP::UpdateCoefficients(float cutoff, float)
{
    if (CutoffUnchanged(cutoff))
        return;
    const float w = CurveAngle(std::clamp(Finite(cutoff), 0.0f, 1.0f));
    const auto W = static_cast<float>(static_cast<double>(w) * 0.82);
    omega = W;
    DesignHighPass(static_cast<float>(W * kHighPassCorrection), 1.0, c0, c1, c2);
}

float BFilter1PoleHP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessHighPass, 0.82f, 1.0f);
}

void BFilter2PoleBP::UpdateCoefficients(float cutoff, float)
{
    if (CutoffUnchanged(cutoff))
        return;
    const float w = CurveAngle(std::clamp(Finite(cutoff), 0.0f, 1.0f));
    omega = static_cast<float>(static_cast<double>(w) * 0.82);
    DesignLowPass(static_cast<float>(omega * kLowPassCorrection), 1.0, l0, l1, l2);
    DesignHighPass(static_cast<float>(omega * kHighPassCorrection), 0.99, h0, h1, h2);
}

float BFilter2PoleBP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessHighPass, 0.82f, 1.0f);
}
