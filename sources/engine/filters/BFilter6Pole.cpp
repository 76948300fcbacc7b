/*
 * Turns a normalised cutoff and resonance into three low-pass biquad sections and runs audio
 * through them in series. The prototypes are designed apart from the tuning; UpdateCoefficients
 * scales their feedback terms for the resonance, transforms them to the cutoff and levels the
 * result. ProcessSpan, the tail test and Reset share the per-channel state, while ProcessSpan and
 * the response display share the sections and the output gain. A new rate therefore has to reach
 * the base class before the coefficients are tuned again.
 */
#include "engine/filters/BFilter6Pole.h"

#include "engine/filters/BFilter4Pole.h"
#include "engine/filters/LegacyChannelRecords.h"
#include "engine/filters/LegacyPoleSupport.h"
#include "engine/filters/LowpassSectionDesign.h"

#include <algorithm>
#include <cmath>

using namespace LegacyPoleSupport;

BFilter6Pole::BFilter6Pole()
{
    for (int32_t s = 0; s < kSections; ++s)
        DesignLowpassSection(s, 6, 0.0, prototypes[s]);
}

void BFilter6Pole::SetValueDirect(float sampleRate)
{
    // The base call comes first because the retune works from the rate it stores.
    BFilterBase_MF::SetValueDirect(sampleRate);
    Retune(*this);
}

void BFilter6Pole::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    for (int32_t s = 0; s < kSections; ++s)
        DesignLowpassSection(s, 6, 0.0, prototypes[s]);
}

void BFilter6Pole::Reset()
{
    // The two-dimensional state is cleared as one flat run of kChannels * kStateValues floats.
    std::fill(&channelState[0][0], &channelState[0][0] + kChannels * kStateValues, 0.0f);
    BFilterBase_MF::Reset();
}

bool BFilter6Pole::IsSounding() const
{
    // Covers the channels in use, so leftovers in other channels cannot hold the voice open.
    return BFilterBase_MF::IsSounding() || IsRinging(&channelState[0][0], UsedChannels(*this) * kStateValues);
}

void BFilter6Pole::GetMagnitudeResponse(double* values, int32_t count)
{
    // Three second-order sections multiply out to degree 6, hence seven coefficients on each side.
    double numerator[7];
    double denominator[7];
    LegacyFilterMath::CascadeSectionsToPolynomial(sections, kSections, numerator, denominator);
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 6, outputGain, values, count, true);
}

void BFilter6PoleLP::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    // Local copies keep the coefficients fixed for the span and spare the inner loop reads through
    // this.
    const BBiquadCoefficients<float> A = sections[0];
    const BBiquadCoefficients<float> B = sections[1];
    const BBiquadCoefficients<float> C = sections[2];
    const float gain = outputGain;
    RunChannels(*this, context, channelState, offset, count, overwrite, true,
                [&](auto lanes, float* const* records, const float* src, float* dst, int32_t n, bool replace) {
                    // L is the number of channels handled together; samples are interleaved, so
                    // frame i of lane l sits at L * i + l.
                    constexpr int32_t L = decltype(lanes)::value;
                    // st: x1, x2 of A, B, C, then y1, y2 of A, B, C.
                    float st[12][L];
                    LoadRecords(records, st);
                    for (int32_t i = 0; i < n; ++i)
                        for (int32_t l = 0; l < L; ++l)
                        {
                            const float x = src[L * i + l];
                            const float u = A.b0 * x + A.b1 * st[0][l] + A.b2 * st[1][l] + A.a1 * st[6][l] + A.a2 * st[7][l];
                            // The older value moves before the newer one is overwritten; swapping
                            // the two lines would put x in both history slots. The other sections
                            // follow the same order.
                            st[1][l] = st[0][l];
                            st[0][l] = x;
                            st[7][l] = st[6][l];
                            st[6][l] = u;
                            // The kneed value is section B's history and section C's input.
                            const float v = LegacyFilterMath::Knee(
                                B.b0 * u + B.b1 * st[2][l] + B.b2 * st[3][l] + B.a1 * st[8][l] + B.a2 * st[9][l], 0.7f);
                            st[3][l] = st[2][l];
                            st[2][l] = u;
                            st[9][l] = st[8][l];
                            st[8][l] = v;
                            // Section C has no knee after it, so its history keeps the linear
                            // output.
                            const float y =
                                C.b0 * v + C.b1 * st[4][l] + C.b2 * st[5][l] + C.a1 * st[10][l] + C.a2 * st[11][l];
                            st[5][l] = st[4][l];
                            st[4][l] = v;
                            st[11][l] = st[10][l];
                            st[10][l] = y;
                            // The gain touches the output and not st[10], so a change of resonance
                            // gain does not alter what section C feeds back.
                            dst[L * i + l] = replace ? y * gain : dst[L * i + l] + y * gain;
                        }
                    // The state lives in st during the run and reaches the channel records here,
                    // once per call.
                    StoreRecords(st, records);
                });
}

void BFilter6PoleLP::UpdateCoefficients(float cutoff, float resonance)
{
    // Nothing below runs unless the setting is taken, so the sections and gain stay as they were.
    if (!legacy_records::TakeSetting(*this, cutoff, resonance))
        return;
    const auto shape = LegacyFourPole::ShapeInputs(*this, cutoff, resonance, 0.99);
    const double c2 = shape.c * shape.c;
    // Runs from 1.0 at c = 0 to 0.75 at c = 1, while e falls from 1.0 to 0.45. With c = 0.75, c2
    // is 0.5625, the gain about 0.859 and e about 0.691.
    outputGain = static_cast<float>(0.25 * (1.0 - c2) + 0.75);
    const double e = 0.55 * (1.0 - c2) + 0.45;
    // The stored angle is the uncorrected one; the correction enters K alone.
    omega = shape.halfAngle;
    const double K = LegacyFilterMath::LowPassFactor(static_cast<float>(omega * kLowPassCorrection));
    // Resonance factors (p, q) of the three prototype sections.
    constexpr double kP[3] = {0.771, 0.572, 0.149};
    // At c = 1 the first section's Y1 grows by 1.771 and its Y2 by 8.786; at c = 0 the factors are
    // 1 and the plain prototype remains.
    constexpr double kQ[3] = {7.786, 2.388, 0.473};
    // A section's gain at DC is (b0 + b1 + b2) / (1 - a1 - a2), as the feedback terms are added.
    // These sums gather both parts over the sections; the 3.0 below is the three leading ones. If
    // each section had feedback 0.5 and forward 0.25, e = 1 would give N = 1.5 / 0.75 = 2.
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
    // Sharing one N keeps the sections' levels relative to each other; the feedback terms stay
    // untouched, so the poles do not move.
    for (BBiquadCoefficients<float>& s : sections)
    {
        s.b0 = static_cast<float>(s.b0 * N);
        s.b1 = static_cast<float>(s.b1 * N);
        s.b2 = static_cast<float>(s.b2 * N);
    }
}

float BFilter6PoleLP::CutoffFromHz(float hz)
{
    // The 0.99 is the class factor that UpdateCoefficients hands to ShapeInputs; change both
    // together.
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessLowPass, 0.99f, 1.0f);
}
