/*
 * Evaluates each section's transfer function on the unit circle and multiplies the magnitudes at
 * every grid point, so an empty chain stays flat at 1.
 */
#include "engine/filters/EqualizerResponse.h"

#include <cmath>
#include <numbers>

double ResponseGridFrequency(int32_t k, int32_t count)
{
    // Ten octaves with the top end excluded: for count 10, k = 5 gives 2^9.4285, about 689 Hz.
    return std::exp2(4.4285 + 10.0 * static_cast<double>(k) / static_cast<double>(count));
}

int32_t SectionMagnitudeResponse(const BiquadSection* sections, int32_t sectionCount, double sampleRate,
                                 double* values, int32_t count)
{
    if (sections == nullptr || sectionCount < 0)
        sectionCount = 0;
    // The section count is still returned when there is nowhere to write.
    if (values == nullptr || count <= 0)
        return sectionCount;
    for (int32_t k = 0; k < count; ++k)
        values[k] = 1.0;
    for (int32_t k = 0; k < count; ++k)
    {
        // The angle is negative, so c1 + j s1 is z^-1 and c2 + j s2 is z^-2.
        const double w = -2.0 * std::numbers::pi * ResponseGridFrequency(k, count) / sampleRate;
        const double c1 = std::cos(w);
        const double s1 = std::sin(w);
        const double c2 = std::cos(2.0 * w);
        const double s2 = std::sin(2.0 * w);
        for (int32_t s = 0; s < sectionCount; ++s)
        {
            const BiquadSection& q = sections[s];
            // hypot scales, so large coefficients do not overflow the squares.
            const double numerator = std::hypot(q.b0 + q.b1 * c1 + q.b2 * c2, q.b1 * s1 + q.b2 * s2);
            const double denominator = std::hypot(1.0 + q.a1 * c1 + q.a2 * c2, q.a1 * s1 + q.a2 * s2);
            values[k] *= numerator / denominator;
        }
    }
    return sectionCount;
}
