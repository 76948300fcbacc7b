/*
 * Runs two biquads per channel, in series for the low-pass, high-pass and band-pass classes and
 * side by side for the band-reject. An update shapes the resonance into c, turns the cutoff into
 * omega, builds both sections from fixed low-pass prototypes and scales their numerators to a
 * passband target. The order matters, since the builders depend on omega and the scaling reads the
 * finished sections. The series path can also bend samples with a knee, which SetFixedHighPass
 * switches off in the low-pass and high-pass classes.
 */
#include "engine/filters/BFilter4Pole.h"

#include "engine/filters/LegacyChannelRecords.h"
#include "engine/filters/LegacyPoleSupport.h"
#include "engine/filters/LowpassSectionDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

using namespace LegacyPoleSupport;

namespace LegacyFourPole {

Shape ShapeInputs(const BFilterBase_MF& filter, float cutoff, float resonance, double classFactor)
{
    Shape shape;
    // The resonance is not clamped before the square: values above 1 fold back.
    const double r = 1.0 - static_cast<double>(Finite(resonance));
    // Resonance 0.5 and 1.5 both give c = 0.75. Below 0 or above 2 the difference is negative and
    // the clamp makes c 0.
    shape.c = std::clamp(1.0 - r * r, 0.0, 1.0);
    shape.halfAngle = ClassAngle(filter, cutoff, classFactor);
    return shape;
}

} // namespace LegacyFourPole

template <class T>
BFilter4Pole<T>::BFilter4Pole()
{
    // The design takes no sample rate, so it can run here already, and an update that comes before
    // SetValue works from finished prototypes.
    DesignLowpassSection(0, 4, 0.0, this->prototypes[0]);
    DesignLowpassSection(1, 4, 0.0, this->prototypes[1]);
}

template <class T>
void BFilter4Pole<T>::SetValueDirect(float sampleRate)
{
    BFilterBase_MF::SetValueDirect(sampleRate);
    Retune(*this);
}

template <class T>
void BFilter4Pole<T>::SetValue(float sampleRate)
{
    BFilterBase_MF::SetValue(sampleRate);
    DesignLowpassSection(0, 4, 0.0, this->prototypes[0]);
    DesignLowpassSection(1, 4, 0.0, this->prototypes[1]);
}

template <class T>
void BFilter4Pole<T>::Reset()
{
    std::fill(&this->channelState[0][0], &this->channelState[0][0] + Chebychev::kChannels * Chebychev::kStateValues,
              0.0f);
    BFilterBase_MF::Reset();
}

template <class T>
bool BFilter4Pole<T>::IsSounding() const
{
    return BFilterBase_MF::IsSounding() ||
           IsRinging(&this->channelState[0][0], UsedChannels(*this) * Chebychev::kStateValues);
}

template <class T>
void BFilter4Pole<T>::GetMagnitudeResponse(double* values, int32_t count)
{
    double numerator[5];
    double denominator[5];
    // Two biquads multiply out to fourth order, hence five terms each. outputGain is passed along
    // because ProcessSeries applies it outside the sections; the knee is nonlinear and has no part
    // in this curve.
    LegacyFilterMath::CascadeSectionsToPolynomial(this->sections, 2, numerator, denominator);
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 4, outputGain, values, count, true);
}

template <class T>
void BFilter4Pole<T>::GetParallelResponse(double* values, int32_t count) const
{
    double numerator[5];
    double denominator[5];
    // Adding two fractions needs their common denominator, so this also ends in fourth-order
    // polynomials. The gain is 1 because ProcessParallel applies no outputGain.
    LegacyFilterMath::ParallelSectionsToPolynomial(SectionA(), SectionB(), numerator, denominator);
    LegacyFilterMath::EvaluateMagnitudeResponse(numerator, denominator, 4, 1.0, values, count, true);
}

template <class T>
void BFilter4Pole<T>::SetFixedHighPass(float hz)
{
    // The low-pass and high-pass classes read this flag in ProcessSpan and skip the knee. It holds
    // until an update with new inputs clears it.
    fixedFrequency = 1;
    // This is pi * hz / rate: 80 Hz at a rate of 48000 gives about 0.00524. The rate must be
    // stored beforehand.
    const auto half = static_cast<float>(2.0 / rate * hz * std::numbers::pi / 2.0);
    const double K = LegacyFilterMath::HighPassFactor(static_cast<float>(half * kHighPassCorrection));
    // With p, q and c at zero the prototypes' feedback stays unscaled, so the fixed design has no
    // added resonance.
    BuildSection(0, K, true, 0.0, 0.0, 0.0);
    BuildSection(1, K, true, 0.0, 0.0, 0.0);
    const BBiquadCoefficients<T>& a = SectionA();
    const BBiquadCoefficients<T>& b = SectionB();
    const double N = ((1.0 + a.a1 - a.a2) + (1.0 + b.a1 - b.a2)) / ((a.b0 - a.b1 + a.b2) + (b.b0 - b.b1 + b.b2));
    ScaleNumerator(0, N);
    ScaleNumerator(1, N);
    outputGain = 1.0f;
}

template <class T>
bool BFilter4Pole<T>::InputsUnchanged(float cutoff, float resonance)
{
    // A false from TakeSetting counts as unchanged. fixedFrequency is then left alone, so a fixed
    // high-pass survives repeated updates with the same inputs.
    if (!legacy_records::TakeSetting(*this, cutoff, resonance))
        return true;
    fixedFrequency = 0;
    return false;
}

template <class T>
void BFilter4Pole<T>::BuildSection(int32_t index, double K, bool highPass, double p, double q, double c)
{
    const BBiquadPrototype<T>& proto = this->prototypes[index];
    BBiquadCoefficients<T>& s = this->sections[index];
    // With c = 0.75, section 0 of a resonant design gets Y1 times about 1.485 and Y2 times about
    // 5.72. Each factor is rounded to T before the product, which affects the last bits of a float
    // section.
    const auto y1 = static_cast<T>(proto.Y1 * static_cast<T>(1.0 + p * c));
    const auto y2 = static_cast<T>(proto.Y2 * static_cast<T>(1.0 + q * c));
    Chebychev::FrequencyTransformBiquad(proto.X0, proto.X1, proto.X2, y1, y2, s, K);
    if (highPass)
    {
        // The prototype is a low-pass, and flipping the z^-1 terms mirrors it into a high-pass.
        // Gains measured afterwards need the alternating signs of z = -1, as in the Nyquist sums
        // of the callers.
        s.b1 = -s.b1;
        s.a1 = -s.a1;
    }
}

template <class T>
void BFilter4Pole<T>::ScaleNumerator(int32_t index, double N)
{
    BBiquadCoefficients<T>& s = this->sections[index];
    // Only the feedforward terms change, so the poles, and with them the resonance, stay where
    // BuildSection put them.
    s.b0 = static_cast<T>(s.b0 * N);
    s.b1 = static_cast<T>(s.b1 * N);
    s.b2 = static_cast<T>(s.b2 * N);
}

template <class T>
void BFilter4Pole<T>::ProcessSeries(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite,
                                    Knee knee)
{
    const BBiquadCoefficients<T> A = SectionA();
    const BBiquadCoefficients<T> B = SectionB();
    const float gain = outputGain;
    RunChannels(*this, context, this->channelState, offset, count, overwrite, true,
                [&](auto lanes, float* const* records, const float* src, float* dst, int32_t n, bool replace) {
                    constexpr int32_t L = decltype(lanes)::value;
                    float st[8][L];
                    LoadRecords(records, st);
                    // st: A x1, x2; B x1, x2; A y1, y2; B y1, y2.
                    for (int32_t i = 0; i < n; ++i)
                        for (int32_t l = 0; l < L; ++l)
                        {
                            float x = src[L * i + l];
                            if (knee == Knee::OnInput)
                                x = LegacyFilterMath::Knee(x, 0.6f);
                            float u = A.b0 * x + A.b1 * st[0][l] + A.b2 * st[1][l] + A.a1 * st[4][l] + A.a2 * st[5][l];
                            // Inside section A's feedback loop: the kneed value is its history.
                            if (knee == Knee::AfterFirst)
                                u = LegacyFilterMath::Knee(u, 0.6f);
                            st[1][l] = st[0][l];
                            st[0][l] = x;
                            st[5][l] = st[4][l];
                            st[4][l] = u;
                            const float y =
                                B.b0 * u + B.b1 * st[2][l] + B.b2 * st[3][l] + B.a1 * st[6][l] + B.a2 * st[7][l];
                            st[3][l] = st[2][l];
                            st[2][l] = u;
                            st[7][l] = st[6][l];
                            st[6][l] = y;
                            // The gain touches the output alone. st[6] keeps the unscaled y, so
                            // section B's feedback does not depend on outputGain.
                            dst[L * i + l] = replace ? y * gain : dst[L * i + l] + y * gain;
                        }
                    StoreRecords(st, records);
                });
}

template <class T>
void BFilter4Pole<T>::ProcessParallel(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    const BBiquadCoefficients<T> A = SectionA();
    const BBiquadCoefficients<T> B = SectionB();
    RunChannels(*this, context, this->channelState, offset, count, overwrite, std::is_same_v<T, float>,
                [&](auto lanes, float* const* records, const float* src, float* dst, int32_t n, bool replace) {
                    constexpr int32_t L = decltype(lanes)::value;
                    // Arithmetic in T, history kept as float.
                    T st[8][L];
                    LoadRecords(records, st);
                    for (int32_t i = 0; i < n; ++i)
                        for (int32_t l = 0; l < L; ++l)
                        {
                            const T x = src[L * i + l];
                            const T a = A.b0 * x + A.b1 * st[0][l] + A.b2 * st[1][l] + A.a1 * st[4][l] + A.a2 * st[5][l];
                            const T b = B.b0 * x + B.b1 * st[2][l] + B.b2 * st[3][l] + B.a1 * st[6][l] + B.a2 * st[7][l];
                            st[1][l] = st[0][l];
                            st[0][l] = x;
                            st[3][l] = st[2][l];
                            st[2][l] = x;
                            st[5][l] = st[4][l];
                            // Rounding to float here, although st holds T, makes the history equal
                            // to what the float records would return, so the output does not
                            // depend on where spans are split.
                            st[4][l] = static_cast<float>(a);
                            st[7][l] = st[6][l];
                            st[6][l] = static_cast<float>(b);
                            const auto y = static_cast<float>(a + b);
                            dst[L * i + l] = replace ? y : dst[L * i + l] + y;
                        }
                    StoreRecords(st, records);
                });
}

namespace {

// Resonance factors (p, q) of the two prototype sections.
constexpr double kFourPoleP[2] = {0.647, 0.3};
constexpr double kFourPoleQ[2] = {6.294, 0.796};

// The series types' passband target and output gain.
void SeriesGains(double c, double& e, float& outputGain)
{
    // c = 0 gives a gain of 1 and a target of about 1, c = 0.75 gives about 0.859 and 0.803, and c
    // = 1 gives 0.75 and 0.65.
    const double c2 = c * c;
    outputGain = static_cast<float>(0.25 * (1.0 - c2) + 0.75);
    e = 0.35000002 * (1.0 - c2) + 0.65;
}

} // namespace

template <class T>
LegacyFourPole::Shape BFilter4Pole<T>::StartUpdate(float cutoff, float resonance, double classFactor, double& e)
{
    const auto shape = LegacyFourPole::ShapeInputs(*this, cutoff, resonance, classFactor);
    SeriesGains(shape.c, e, outputGain);
    // BuildBand and the callers' factor calculations read omega, so it has to be set before a
    // section is built.
    omega = shape.halfAngle;
    return shape;
}

template <class T>
void BFilter4Pole<T>::BuildPair(double K, bool highPass, double c)
{
    // Both sections share K but not the resonance factors: at c = 1 section 0 has its Y2
    // multiplied by 7.294, section 1 by only 1.796.
    for (int32_t s = 0; s < 2; ++s)
        BuildSection(s, K, highPass, kFourPoleP[s], kFourPoleQ[s], c);
}

template <class T>
void BFilter4Pole<T>::BuildBand(double c)
{
    // Section 0 becomes the low-pass and section 1 the high-pass. The callers rely on this order
    // when they normalise section 0 at DC and section 1 at half the sample rate.
    BuildSection(0, LegacyFilterMath::LowPassFactor(static_cast<float>(omega * kLowPassCorrection)), false,
                 kFourPoleP[0], kFourPoleQ[0], c);
    BuildSection(1, LegacyFilterMath::HighPassFactor(static_cast<float>(omega * kHighPassCorrection)), true,
                 kFourPoleP[1], kFourPoleQ[1], c);
}

// The member definitions sit in this source file, so other sources can link only against these two
// instantiations.
template class BFilter4Pole<float>;
template class BFilter4Pole<double>;

void BFilter4PoleLP::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    // A design from SetFixedHighPass runs linear; a cutoff design puts the knee inside the first
    // section's feedback.
    ProcessSeries(context, offset, count, overwrite, fixedFrequency != 0 ? Knee::None : Knee::AfterFirst);
}

void BFilter4PoleLP::UpdateCoefficients(float cutoff, float resonance)
{
    if (InputsUnchanged(cutoff, resonance))
        return;
    double e = 1.0;
    const auto shape = StartUpdate(cutoff, resonance, 0.99, e);
    BuildPair(LegacyFilterMath::LowPassFactor(static_cast<float>(omega * kLowPassCorrection)), false, shape.c);
    const auto& a = SectionA();
    const auto& b = SectionB();
    // One factor from the summed DC terms of both sections.
    const double N = e * (2.0 - (static_cast<double>(a.a1) + a.a2 + b.a1 + b.a2)) /
                     ((static_cast<double>(a.b0) + a.b1 + a.b2) + (static_cast<double>(b.b0) + b.b1 + b.b2));
    // Both numerators take the same N, which keeps the balance between the sections while their
    // summed DC numerators reach e times the summed denominators.
    ScaleNumerator(0, N);
    ScaleNumerator(1, N);
}

float BFilter4PoleLP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessLowPass, 0.99f, 1.0f);
}

void BFilter4PoleHP::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    // Unlike in the low-pass, the knee sits ahead of section A, outside both feedback loops.
    ProcessSeries(context, offset, count, overwrite, fixedFrequency != 0 ? Knee::None : Knee::OnInput);
}

void BFilter4PoleHP::UpdateCoefficients(float cutoff, float resonance)
{
    if (InputsUnchanged(cutoff, resonance))
        return;
    double e = 1.0;
    const auto shape = StartUpdate(cutoff, resonance, 0.82, e);
    BuildPair(LegacyFilterMath::HighPassFactor(static_cast<float>(omega * kHighPassCorrection)), true, shape.c);
    const auto& a = SectionA();
    const auto& b = SectionB();
    // One factor from the summed Nyquist terms of both sections.
    const double N = e * ((1.0 + a.a1 - a.a2) + (1.0 + b.a1 - b.a2)) /
                     ((static_cast<double>(a.b0) - a.b1 + a.b2) + (static_cast<double>(b.b0) - b.b1 + b.b2));
    ScaleNumerator(0, N);
    ScaleNumerator(1, N);
}

float BFilter4PoleHP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessHighPass, 0.82f, 1.0f);
}

void BFilter4PoleBP::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    // The knee applies here whatever fixedFrequency says.
    ProcessSeries(context, offset, count, overwrite, Knee::AfterFirst);
}

void BFilter4PoleBP::UpdateCoefficients(float cutoff, float resonance)
{
    if (InputsUnchanged(cutoff, resonance))
        return;
    double e = 1.0;
    const auto shape = StartUpdate(cutoff, resonance, 0.82, e);
    BuildBand(shape.c);
    const auto& a = SectionA();
    const auto& b = SectionB();
    // Each section is normalised by itself at the end of the band it passes: gain e at DC for the
    // low-pass, gain e at half the sample rate for the high-pass.
    ScaleNumerator(0, e * (1.0 - a.a1 - a.a2) / (static_cast<double>(a.b0) + a.b1 + a.b2));
    ScaleNumerator(1, e * (1.0 + b.a1 - b.a2) / (static_cast<double>(b.b0) - b.b1 + b.b2));
}

float BFilter4PoleBP::CutoffFromHz(float hz)
{
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessHighPass, 0.82f, 1.0f);
}

void BFilter4PoleBR::ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite)
{
    ProcessParallel(context, offset, count, overwrite);
}

void BFilter4PoleBR::UpdateCoefficients(float cutoff, float resonance)
{
    if (InputsUnchanged(cutoff, resonance))
        return;
    // StartUpdate would apply the series gains, so its steps are done here one by one, with omega
    // set before BuildBand reads it. The target e is 0.85 at c = 0.75 and 0.8 at c = 1.
    const auto shape = LegacyFourPole::ShapeInputs(*this, cutoff, resonance, 0.82);
    outputGain = 1.0f;
    // The band-reject lowers its target with c, not c squared.
    const double e = 0.19999999 * (1.0 - shape.c) + 0.8;
    omega = shape.halfAngle;
    BuildBand(shape.c);
    const auto& a = SectionA();
    const auto& b = SectionB();
    ScaleNumerator(0, e * (1.0 - a.a1 - a.a2) / (a.b0 + a.b1 + a.b2));
    ScaleNumerator(1, e * (1.0 + b.a1 - b.a2) / (b.b0 - b.b1 + b.b2));
}

void BFilter4PoleBR::GetMagnitudeResponse(double* values, int32_t count)
{
    // The inherited version multiplies the two sections, but this class adds their outputs.
    GetParallelResponse(values, count);
}

float BFilter4PoleBR::CutoffFromHz(float hz)
{
    // 0.82 is the class factor used in UpdateCoefficients, and the two have to change together.
    return LegacyPoleSupport::CutoffFromHz(*this, hz, kGuessHighPass, 0.82f, 1.0f);
}
