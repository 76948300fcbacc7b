/*
 * Runs first-order low-pass and high-pass recursions, alone or in series, with coefficients
 * derived from one fixed prototype. An update turns the cutoff into an angle, the angle into an
 * all-pass factor, and the factor into coefficients through Transform and a gain correction.
 * ProcessSpan combines them with the history kept per channel. The coefficients start at zero, so
 * a span that runs before the first update yields silence.
 */
#include "engine/filters/BFilter1Pole.h"

#include "engine/filters/BFilterChebychev.h"
#include "engine/filters/LegacyChannelRecords.h"
#include "engine/filters/LegacyPoleSupport.h"

#include <algorithm>
#include <cmath>

using namespace LegacyPoleSupport;

void BFilter1Pole::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    // Equal feedforward terms put the prototype's zero at half the sample rate. Its DC gain is
    // 0.5237 / (1 - 0.2934), about 0.74, which the design methods correct.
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
    // K = 0 gives the prototype back. The substitution maps DC to DC, so the gain there stays
    // about 0.74 for any usable K.
    const double d = 1.0 / (static_cast<double>(b1) * K + 1.0);
    c0 = static_cast<float>((a0 - a1 * K) * d);
    c1 = static_cast<float>((a1 - a0 * K) * d);
    c2 = static_cast<float>((b1 + K) * d);
}

void BFilter1Pole::DesignLowPass(float halfAngle, double factorScale, float& c0, float& c1, float& c2) const
{
    Transform(LegacyFilterMath::LowPassFactor(halfAngle) * factorScale, c0, c1, c2);
    // The moved section's DC gain is (c0 + c1) / (1 - c2), and g is its inverse, about 1.35
    // whatever K is. K must stay below 1: at 1 both sums are zero.
    const float g = (1.0f - c2) / (c0 + c1);
    c0 *= g;
    c1 *= g;
}

void BFilter1Pole::DesignHighPass(float halfAngle, double factorScale, float& c0, float& c1, float& c2) const
{
    float p = 0.0f;
    float q = 0.0f;
    Transform(LegacyFilterMath::HighPassFactor(halfAngle) * factorScale, c0, p, q);
    // Negating the z^-1 terms mirrors the low-pass, so what was DC lands on half the sample rate.
    // That is why g is taken from p and q before their signs change.
    c2 = -q;
    const float g = (1.0f - q) / (c0 + p);
    c0 *= g;
    c1 = -p * g;
}

bool BFilter1Pole::CutoffUnchanged(float cutoff)
{
    // The comparison is with the cutoff last designed for, so tiny steps add up until they pass
    // 1e-6. A NaN fails the test and counts as moved.
    if (std::fabs(lastCutoff - cutoff) < 1e-6f)
        return true;
    lastCutoff = cutoff;
    return false;
}

void BFilter1Pole_1stage::Reset()
{
    legacy_records::Clear(channelState);
    BFilterBase_MF::Reset();
}

bool BFilter1Pole_1stage::IsSounding() const
{
    // The records of the used channels lie one after another, two floats each, so two channels
    // mean the first four floats.
    return BFilterBase_MF::IsSounding() || IsRinging(&channelState[0][0], UsedChannels(*this) * 2);
}

void BFilter1Pole_1stage::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    const float k0 = c0, k1 = c1, k2 = c2;
    // One channel at a time, as the class always ran.
    RunChannels(*this, context, channelState, offset, count, overwrite, false,
                [&](auto lanes, float* const* records, const float* src, float* dst, int32_t n, bool replace) {
                    constexpr int32_t L = decltype(lanes)::value;
                    // st: x1, y1.
                    float st[2][L];
                    LoadRecords(records, st);
                    for (int32_t i = 0; i < n; ++i)
                        for (int32_t l = 0; l < L; ++l)
                        {
                            const float x = src[L * i + l];
                            const float y = k0 * x + k1 * st[0][l] + k2 * st[1][l];
                            st[0][l] = x;
                            st[1][l] = y;
                            dst[L * i + l] = replace ? y : dst[L * i + l] + y;
                        }
                    StoreRecords(st, records);
                });
}

void BFilter1Pole_1stage::GetMagnitudeResponse(double* values, int32_t count)
{
    const double numerator[2] = {c0, c1};
    const double denominator[2] = {1.0, c2};
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 1, 1.0, values, count, true);
}

void BFilter1Pole_2stage::Reset()
{
    legacy_records::Clear(channelState);
    BFilterBase_MF::Reset();
}

bool BFilter1Pole_2stage::IsSounding() const
{
    return BFilterBase_MF::IsSounding() || IsRinging(&channelState[0][0], UsedChannels(*this) * 4);
}

void BFilter1Pole_2stage::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    const float k[6] = {l0, l1, l2, h0, h1, h2};
    // One channel at a time, as the class always ran.
    RunChannels(*this, context, channelState, offset, count, overwrite, false,
                [&](auto lanes, float* const* records, const float* src, float* dst, int32_t n, bool replace) {
                    constexpr int32_t L = decltype(lanes)::value;
                    // st: low-pass input, low-pass output (twice), high-pass output.
                    float st[4][L];
                    LoadRecords(records, st);
                    for (int32_t i = 0; i < n; ++i)
                        for (int32_t l = 0; l < L; ++l)
                        {
                            const float x = src[L * i + l];
                            // Last sample's u is both the low-pass feedback and the high-pass's
                            // previous input, so st[2] enters both sums and may be overwritten
                            // only after y is done.
                            const float u = k[0] * x + k[1] * st[0][l] + k[2] * st[2][l];
                            const float y = k[3] * u + k[4] * st[2][l] + k[5] * st[3][l];
                            st[0][l] = x;
                            st[1][l] = u;
                            st[2][l] = u;
                            st[3][l] = y;
                            dst[L * i + l] = replace ? y : dst[L * i + l] + y;
                        }
                    StoreRecords(st, records);
                });
}

void BFilter1Pole_2stage::GetMagnitudeResponse(double* values, int32_t count)
{
    // The two sections multiplied out, with feedback in the added form: l2 = 0.5 and h2 = -0.25
    // give the terms 0.25 and 0.125.
    const double numerator[3] = {static_cast<double>(l0) * h0, static_cast<double>(l1) * h0 + static_cast<double>(l0) * h1,
                                 static_cast<double>(l1) * h1};
    const double denominator[3] = {1.0, static_cast<double>(l2) + h2, -(static_cast<double>(l2) * h2)};
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 2, 1.0, values, count, true);
}

void BFilter1PoleLP::UpdateCoefficients(float cutoff, float)
{
    if (CutoffUnchanged(cutoff))
        return;
    const float W = ClassAngle(*this, cutoff, 0.99);
    // omega keeps the class angle; the correction goes into the design alone.
    omega = W;
    DesignLowPass(static_cast<float>(W * kLowPassCorrection), 1.0, c0, c1, c2);
}

float BFilter1PoleLP::CutoffFromHz(float hz)
{
    // 0.99 is the class factor that UpdateCoefficients gives to ClassAngle, so the two have to
    // change together.
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessLowPass, 0.99f, 1.0f);
}

void BFilter1PoleHP::UpdateCoefficients(float cutoff, float)
{
    if (CutoffUnchanged(cutoff))
        return;
    const float W = ClassAngle(*this, cutoff, 0.82);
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
    omega = ClassAngle(*this, cutoff, 0.82);
    // Both halves start from the same omega, but the high-pass factor is scaled by 0.99 while the
    // low-pass factor is used in full.
    DesignLowPass(static_cast<float>(omega * kLowPassCorrection), 1.0, l0, l1, l2);
    DesignHighPass(static_cast<float>(omega * kHighPassCorrection), 0.99, h0, h1, h2);
}

float BFilter2PoleBP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessHighPass, 0.82f, 1.0f);
}
