/*
 * Filters each channel with one biquad whose resonance comes from a stronger second feedback term,
 * with a lower passband to match. An update checks its inputs, turns the cutoff into an angle,
 * moves the prototype there and scales the numerator; the high-pass also flips signs. ProcessSpan
 * runs the finished section on four history floats per channel. A high-pass section handed in by
 * the owner replaces this design until SetValue.
 */
#include "engine/filters/BFilter2Pole.h"

#include "engine/filters/LegacyPoleSupport.h"
#include "engine/filters/LowpassSectionDesign.h"

#include <algorithm>
#include <cmath>

using namespace LegacyPoleSupport;

BFilter2Pole::BFilter2Pole()
{
    DesignLowpassSection(0, 2, 0.0, prototypes[0]);
}

void BFilter2Pole::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    Retune(*this);
}

void BFilter2Pole::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    DesignLowpassSection(0, 2, 0.0, prototypes[0]);
}

void BFilter2Pole::Reset()
{
    std::fill(&channelState[0][0], &channelState[0][0] + kChannels * kStateValues, 0.0f);
    BFilterBase_MF::Reset();
}

bool BFilter2Pole::IsSounding() const
{
    return BFilterBase_MF::IsSounding() || IsRinging(&channelState[0][0], UsedChannels(*this) * kStateValues);
}

void BFilter2Pole::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    const BBiquadCoefficients<float> s = sections[0];
    RunChannels(*this, context, channelState, offset, count, overwrite, true,
                [&s](auto lanes, float* const* records, const float* src, float* dst, int32_t n, bool replace) {
                    constexpr int32_t L = decltype(lanes)::value;
                    float x1[L], x2[L], y1[L], y2[L];
                    for (int32_t l = 0; l < L; ++l)
                        x1[l] = records[l][0], x2[l] = records[l][1], y1[l] = records[l][2], y2[l] = records[l][3];
                    for (int32_t i = 0; i < n; ++i)
                        for (int32_t l = 0; l < L; ++l)
                        {
                            const float x = src[L * i + l];
                            const float y = s.b0 * x + s.b1 * x1[l] + s.b2 * x2[l] + s.a1 * y1[l] + s.a2 * y2[l];
                            // The older values shift first: x2 must take x1 before x1 takes the
                            // new sample, and likewise for y.
                            x2[l] = x1[l];
                            x1[l] = x;
                            y2[l] = y1[l];
                            y1[l] = y;
                            dst[L * i + l] = replace ? y : dst[L * i + l] + y;
                        }
                    for (int32_t l = 0; l < L; ++l)
                        records[l][0] = x1[l], records[l][1] = x2[l], records[l][2] = y1[l], records[l][3] = y2[l];
                });
}

void BFilter2Pole::GetMagnitudeResponse(double* values, int32_t count)
{
    const BBiquadCoefficients<float>& s = sections[0];
    const double numerator[3] = {s.b0, s.b1, s.b2};
    // a1 and a2 go in with the sign they have in the recursion, where feedback is added.
    const double denominator[3] = {1.0, s.a1, s.a2};
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 2, 1.0, values, count, true);
}

bool BFilter2Pole::InputsUnchanged(float cutoff, float resonance)
{
    if (std::fabs(lastCutoff - cutoff) < 1e-6f && std::fabs(lastResonance - resonance) < 1e-6f)
        return true;
    lastCutoff = cutoff;
    lastResonance = resonance;
    return false;
}

void BFilter2Pole::Design(float resonance, double K, float& compensation)
{
    // Resonance 0 gives q = 0 and a compensation of 1. Resonance 0.5 gives r = 0.5, q = 0.75, a
    // compensation of 0.5875 and a second feedback term about 3.02 times the prototype's. The
    // square makes 1.5 act like 0.5, and the clamp turns values below 0 or above 2 into q = 0.
    const float r = 1.0f - Finite(resonance);
    const float q = std::clamp(1.0f - r * r, 0.0f, 1.0f);
    compensation = 0.45f + 0.55f * (1.0f - q);
    const BBiquadPrototype<float>& p = prototypes[0];
    FrequencyTransformBiquad(p.X0, p.X1, p.X2, p.Y1, p.Y2 * (1.0f + 2.687f * q), sections[0], K);
}

namespace two_pole {

// The numerator factor for unity gain at z = 1 of the section as designed,
// times the resonance's compensation g.
double UnityScale(const BBiquadCoefficients<float>& s, float g)
{
    // The gain at z = 1 is (b0 + b1 + b2) / (1 - a1 - a2), so a numerator multiplied by this
    // factor leaves a gain of g there.
    return (1.0 - (static_cast<double>(s.a1) + s.a2)) / (static_cast<double>(s.b0) + s.b1 + s.b2) * g;
}

} // namespace two_pole

void BFilter2PoleLP::UpdateCoefficients(float cutoff, float resonance)
{
    if (InputsUnchanged(cutoff, resonance))
        return;
    const float W = ClassAngle(*this, cutoff, 0.99);
    omega = W;
    float g = 1.0f;
    Design(resonance, LegacyFilterMath::LowPassFactor(static_cast<float>(W * kLowPassCorrection)), g);
    BBiquadCoefficients<float>& s = sections[0];
    // Unity at DC, times the resonance's gain compensation.
    const double scale = two_pole::UnityScale(s, g);
    s.b0 = static_cast<float>(s.b0 * scale);
    s.b1 = static_cast<float>(s.b1 * scale);
    s.b2 = static_cast<float>(s.b2 * scale);
}

float BFilter2PoleLP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessLowPass, 0.99f, 1.0f);
}

void BFilter2PoleHP::SetValue(float sampleRate)
{
    // Clearing the flag gives the coefficients back to the cutoff design. SetValueDirect does not
    // clear it, so a given section outlasts a rate change made that way.
    sectionGiven = 0;
    BFilter2Pole::SetValue(sampleRate);
}

void BFilter2PoleHP::ApplyCoefficients(const BBiquadCoefficients<float>& section)
{
    sections[0] = section;
    sectionGiven = 1;
}

void BFilter2PoleHP::UpdateCoefficients(float cutoff, float resonance)
{
    // The flag is tested first, so while a section is given this method does not store the inputs
    // either.
    if (sectionGiven != 0 || InputsUnchanged(cutoff, resonance))
        return;
    const float W = ClassAngle(*this, cutoff, 0.92);
    // The reported cutoff lies a further factor 0.92 below the one designed for.
    omega = static_cast<float>(static_cast<double>(W) * 0.92);
    float g = 1.0f;
    Design(resonance, LegacyFilterMath::HighPassFactor(static_cast<float>(W * kHighPassCorrection)), g);
    BBiquadCoefficients<float>& s = sections[0];
    // Unity at half the sample rate, from the values before the negation.
    const double scale = two_pole::UnityScale(s, g);
    s.b0 = static_cast<float>(s.b0 * scale);
    // Flipping b1 and a1 mirrors the response and moves the gain g from DC to half the sample
    // rate. b2 and a2 belong to z^-2, whose sign the mirror leaves alone.
    s.b1 = static_cast<float>(-(s.b1 * scale));
    s.b2 = static_cast<float>(s.b2 * scale);
    s.a1 = -s.a1;
}

float BFilter2PoleHP::CutoffFromHz(float hz)
{
    // The last argument repeats the extra 0.92 that UpdateCoefficients puts into omega; the
    // low-pass has no such factor and passes 1.
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessHighPass2, 0.92f, 0.92f);
}
