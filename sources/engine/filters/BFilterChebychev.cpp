/*
 * Moves prototype biquad sections to a cutoff and supplies the arithmetic the legacy filters
 * share. LowPassFactor or HighPassFactor turns a half angle into the all-pass factor K, and
 * FrequencyTransformBiquad applies it to one section. For the display, sections are multiplied out
 * into polynomials, which EvaluateMagnitudeResponse samples over frequency. The gather and scatter
 * pair brackets a four-lane render. The functions keep no state of their own; callers own the
 * buffers and must size them.
 */
#include "engine/filters/BFilterChebychev.h"

#include "engine/filters/AllpassWarp.h"
#include "engine/filters/FilterStateGuard.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

// Below this a state value is inaudible (-400 dB) yet still far above the
// denormal range, so a decaying tail reaches exact zero instead of creeping
// through denormals.
constexpr float kChebychevStateFloor = 1e-20f;

} // namespace

template <class T, int32_t Sections>
void BFilterChebychev<T, Sections>::FrequencyTransformBiquad(T X0, T X1, T X2, T Y1, T Y2,
                                                              BBiquadCoefficients<T>& out, double K)
{
    // The warp returns b0 last, the member order of BBiquadCoefficients.
    T warped[5];
    if constexpr (sizeof(T) == sizeof(float))
        AllpassWarpBiquad(X0, X1, X2, Y1, Y2, warped, K);
    else
        AllpassWarpBiquadDouble(X0, X1, X2, Y1, Y2, warped, K);
    out.b1 = warped[0];
    out.b2 = warped[1];
    out.a1 = warped[2];
    out.a2 = warped[3];
    out.b0 = warped[4];
    // A numerator X0 (1, 2, 1) keeps its double zero at half the sample rate
    // (at DC once a high-pass negates b1) exactly: rounded separately, the
    // three terms need not cancel, and at low cutoffs a residue leaks DC.
    if (X1 == X0 + X0 && X2 == X0)
    {
        out.b1 = out.b0 + out.b0;
        out.b2 = out.b0;
    }
}

// The member template is defined in this source file, so another type or section count needs its
// own line here or it fails to link.
template class BFilterChebychev<float, 1>;
template class BFilterChebychev<float, 2>;
template class BFilterChebychev<float, 3>;
template class BFilterChebychev<double, 2>;

namespace LegacyFilterMath {

// For half angles from 0 to pi / 2, LowPassFactor passes arguments from about -1.07 to 2.07, where
// the first dropped term, t^9 / 362880, stays below 0.002.
float Sine7(float t)
{
    if (t > -0.0001f && t < 0.0001f)
        return 0.0f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float t5 = t3 * t2;
    return t - t3 / 6.0f + t5 / 120.0f - t5 * t2 / 5040.0f;
}

float Cosine6(float t)
{
    if (t > -0.0001f && t < 0.0001f)
        return 1.0f;
    const float t2 = t * t;
    const float t4 = t2 * t2;
    return 1.0f - t2 / 2.0f + t4 / 24.0f - t4 * t2 / 720.0f;
}

double LowPassFactor(float halfAngle)
{
    // 0.5 is half the prototype's edge of 1 radian per sample. A halfAngle of 0.5 gives K = 0,
    // which leaves the section unchanged; lower cutoffs push K towards 1.
    return static_cast<double>(Sine7(0.5f - halfAngle) / Sine7(0.5f + halfAngle));
}

double HighPassFactor(float halfAngle)
{
    // At halfAngle 0 the factor is -1. It passes near 0 at about 1.07, where the cutoff is pi - 1,
    // the mirror image of the prototype's edge.
    return static_cast<double>(-Cosine6(halfAngle + 0.5f) / Cosine6(halfAngle - 0.5f));
}

template <class T>
void CascadeSectionsToPolynomial(const BBiquadCoefficients<T>* sections, int32_t count, double* numerator,
                                 double* denominator)
{
    // Multiplied as plain polynomials (1 - a1 z^-1 - a2 z^-2), converted to the
    // recursion's sign at the end.
    double den[7] = {1.0};
    double num[7] = {1.0};
    int32_t order = 0;
    // Three sections reach order 6 and fill the seven entries of the work arrays. The caller's
    // arrays need 2 x sections + 1 values.
    for (int32_t s = 0; s < count && s < 3; ++s)
    {
        const double b[3] = {sections[s].b0, sections[s].b1, sections[s].b2};
        const double a[3] = {1.0, -static_cast<double>(sections[s].a1), -static_cast<double>(sections[s].a2)};
        // Products go to fresh arrays because num and den are still being read for the higher
        // powers.
        double nextNum[7] = {};
        double nextDen[7] = {};
        for (int32_t i = 0; i <= order; ++i)
            for (int32_t j = 0; j < 3; ++j)
            {
                nextNum[i + j] += num[i] * b[j];
                nextDen[i + j] += den[i] * a[j];
            }
        order += 2;
        for (int32_t i = 0; i <= order; ++i)
        {
            num[i] = nextNum[i];
            den[i] = nextDen[i];
        }
    }
    for (int32_t i = 0; i <= order; ++i)
    {
        numerator[i] = num[i];
        // Two sections with a1 = 0.5 and a2 = 0 multiply to 1 - z^-1 + 0.25 z^-2, returned as 1,
        // 1, -0.25, 0, 0.
        denominator[i] = i == 0 ? 1.0 : -den[i];
    }
}

template <class T>
void ParallelSectionsToPolynomial(const BBiquadCoefficients<T>& a, const BBiquadCoefficients<T>& b,
                                  double* numerator, double* denominator)
{
    const double na[3] = {a.b0, a.b1, a.b2};
    const double nb[3] = {b.b0, b.b1, b.b2};
    const double da[3] = {1.0, -static_cast<double>(a.a1), -static_cast<double>(a.a2)};
    const double db[3] = {1.0, -static_cast<double>(b.a1), -static_cast<double>(b.a2)};
    double num[5] = {};
    double den[5] = {};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
        {
            // Cross-multiplying puts both sections over the common denominator, so their outputs
            // add. Five values are written to each output array.
            num[i + j] += na[i] * db[j] + nb[i] * da[j];
            den[i + j] += da[i] * db[j];
        }
    for (int32_t i = 0; i < 5; ++i)
    {
        numerator[i] = num[i];
        denominator[i] = i == 0 ? 1.0 : -den[i];
    }
}

template void CascadeSectionsToPolynomial<float>(const BBiquadCoefficients<float>*, int32_t, double*, double*);
template void CascadeSectionsToPolynomial<double>(const BBiquadCoefficients<double>*, int32_t, double*, double*);
template void ParallelSectionsToPolynomial<float>(const BBiquadCoefficients<float>&,
                                                  const BBiquadCoefficients<float>&, double*, double*);
template void ParallelSectionsToPolynomial<double>(const BBiquadCoefficients<double>&,
                                                   const BBiquadCoefficients<double>&, double*, double*);

void EvaluateMagnitudeResponse(const double* numerator, const double* denominator, int32_t order, double gain,
                               double* values, int32_t count, bool overwrite)
{
    // 2 pi / 44100: the display always assumes the reference rate.
    constexpr double kRadiansPerHz = 0.00014247497198705838;
    for (int32_t k = 0; k < count; ++k)
    {
        // The grid spans ten octaves, from about 21.5 Hz at k = 0 to just below 22050 Hz at the
        // last point.
        const double hz = std::exp2(4.4285 + 10.0 * k / count);
        const std::complex<double> zInverse = std::polar(1.0, -hz * kRadiansPerHz);
        std::complex<double> n = 0.0;
        std::complex<double> d = 0.0;
        std::complex<double> power = 1.0;
        for (int32_t i = 0; i <= order; ++i)
        {
            n += numerator[i] * power;
            // Feedback terms are stored with the sign they are added with, so all but the leading
            // 1 are negated to form D.
            d += (i == 0 ? denominator[0] : -denominator[i]) * power;
            power *= zInverse;
        }
        const double magnitude = std::abs(n / d) * gain;
        // Multiplying puts this response in series with the one already in values, so the first
        // filter of a chain has to overwrite.
        values[k] = overwrite ? magnitude : values[k] * magnitude;
    }
}

void GatherChannelsInterleaved(float* scratch, float* const* inputs, const int32_t* channels, int32_t lanes,
                               int32_t offset, int32_t count)
{
    for (int32_t lane = 0; lane < 4; ++lane)
    {
        // Unused lanes are written as zeros, otherwise the four-lane loop would filter leftovers
        // from an earlier span. Lane 2 of frame 5 lies at index 22; scratch starts at 0 whatever
        // the offset and holds 4 x count values.
        const float* in = lane < lanes ? inputs[channels[lane]] + offset : nullptr;
        for (int32_t i = 0; i < count; ++i)
            scratch[4 * i + lane] = in != nullptr ? in[i] : 0.0f;
    }
}

void ScatterChannelsInterleaved(const float* scratch, float* const* outputs, const int32_t* channels, int32_t lanes,
                                int32_t offset, int32_t count, bool overwrite)
{
    // Only the used lanes are written back, so lanes must not exceed 4 and the padding never
    // reaches an output.
    for (int32_t lane = 0; lane < lanes; ++lane)
    {
        float* out = outputs[channels[lane]] + offset;
        for (int32_t i = 0; i < count; ++i)
            out[i] = overwrite ? scratch[4 * i + lane] : out[i] + scratch[4 * i + lane];
    }
}

void SanitizeState(float* values, int32_t count)
{
    filter_state::Sanitize(values, count, kChebychevStateFloor);
}

} // namespace LegacyFilterMath
