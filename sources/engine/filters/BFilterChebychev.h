#pragma once
// Data base of the legacy biquad filters: per-channel section histories for
// 16 channels, the working coefficients of each second-order section and the
// prototype sections they are moved from. The prototypes are low-pass
// sections designed once at 1 radian per sample (LowpassSectionDesign.h); every coefficient
// update moves them to the cutoff with an all-pass substitution whose factor
// comes from short sine and cosine series, so no library call runs there.
// Also the display response shared by the legacy filters.

#include <cstdint>

// b1, b2, a1, a2, b0 of y = b0 x + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2]:
// the feedback terms carry the sign they are added with.
template <class T>
struct BBiquadCoefficients {
    T b1 = 0;
    T b2 = 0;
    T a1 = 0;
    T a2 = 0;
    T b0 = 0;
};

// X1, X2, Y1, Y2, X0 of a prototype section, in the recursion's shape.
template <class T>
struct BBiquadPrototype {
    T X1 = 0;
    T X2 = 0;
    T Y1 = 0;
    T Y2 = 0;
    T X0 = 0;
};

// Sections: the second-order sections of one filter (1, 2 or 3). Each
// channel's record holds x[n-1], x[n-2] of every section, then y[n-1], y[n-2]
// of every section.
template <class T, int32_t Sections>
class BFilterChebychev {
public:
    static constexpr int32_t kChannels = 16;
    static constexpr int32_t kSections = Sections;
    static constexpr int32_t kStateValues = 4 * Sections;

    // Moves a prototype section by z^-1 -> (z^-1 - K) / (1 - K z^-1). In single
    // precision each numerator is rounded to float before the division.
    static void FrequencyTransformBiquad(T X0, T X1, T X2, T Y1, T Y2, BBiquadCoefficients<T>& out, double K);

    float channelState[kChannels][kStateValues] = {};
    BBiquadCoefficients<T> sections[Sections] = {};
    BBiquadPrototype<T> prototypes[Sections] = {};
};

namespace LegacyFilterMath {

// t - t^3/6 + t^5/120 - t^7/5040, 0 within 1e-4 of zero.
float Sine7(float t);
// 1 - t^2/2 + t^4/24 - t^6/720, 1 within 1e-4 of zero.
float Cosine6(float t);
// Low-pass to low-pass factor for the half-angle L: S(0.5 - L) / S(0.5 + L).
double LowPassFactor(float halfAngle);
// Low-pass to high-pass factor: -C(L + 0.5) / C(L - 0.5).
double HighPassFactor(float halfAngle);

// Numerator and denominator of sections multiplied out, in double precision.
// The denominator is returned in the recursion's sign: D = 1 - sum d[k] z^-k.
template <class T>
void CascadeSectionsToPolynomial(const BBiquadCoefficients<T>* sections, int32_t count, double* numerator,
                                 double* denominator);
// Two sections in parallel: N_A D_B + N_B D_A over D_A D_B, same sign rule.
template <class T>
void ParallelSectionsToPolynomial(const BBiquadCoefficients<T>& a, const BBiquadCoefficients<T>& b,
                                  double* numerator, double* denominator);

// |N / D| x gain on the display grid, at the 44100 Hz reference rate whatever
// the filter's rate: point k lies at 2^(4.4285 + 10 k / count) Hz.
// denominator[0] is 1; the others are feedback terms (D = 1 - sum d[k] z^-k).
// Overwrite clear multiplies into the values.
void EvaluateMagnitudeResponse(const double* numerator, const double* denominator, int32_t order, double gain,
                               double* values, int32_t count, bool overwrite);

// The channels `channels[0 .. lanes)` of frames offset .. offset + count - 1,
// four values per frame into `scratch` (lanes past `lanes` are zero), and back
// into the outputs, replacing or adding. The four-lane span loops run between.
void GatherChannelsInterleaved(float* scratch, float* const* inputs, const int32_t* channels, int32_t lanes,
                               int32_t offset, int32_t count);
void ScatterChannelsInterleaved(const float* scratch, float* const* outputs, const int32_t* channels, int32_t lanes,
                                int32_t offset, int32_t count, bool overwrite);

// After a span: a channel whose state went non-finite starts from silence, and
// values too small to hear are cleared before they decay into denormals.
void SanitizeState(float* values, int32_t count);

// knee_k(v): v within +-1, beyond it the excess scaled by k.
inline float Knee(float v, float slope)
{
    if (v > 1.0f)
        return 1.0f + slope * (v - 1.0f);
    if (v < -1.0f)
        return -1.0f + slope * (v + 1.0f);
    return v;
}

} // namespace LegacyFilterMath
