/*
 * Fills three equal-length tables in one pass over a shared phase; each starts at 0, peaks near
 * the middle and ends at about 0.
 */
#include "dsp/GrainWindows.h"

#include <cmath>
#include <numbers>

namespace OV::DSP {

GrainWindows::GrainWindows()
    : triangle(kLength), halfSine(kLength), hann(kLength)
{
    constexpr double pi = std::numbers::pi;
    for (int32_t i = 0; i < kLength; ++i) {
        // i / 32767 as the single-precision product the windows are defined on.
        const float x = static_cast<float>(i) * 3.0518509e-5f;
        triangle[i] = 2.0f * (x < 0.5f ? x : 1.0f - x);
        halfSine[i] = static_cast<float>(std::sin(pi * x));
        // The half-cycle offset puts the cosine's trough at x = 0.
        hann[i] = static_cast<float>((std::cos(2.0 * pi * (x + 0.5)) + 1.0) * 0.5);
    }
}

const GrainWindows& GrainWindows::get()
{
    static const GrainWindows windows;
    return windows;
}

} // namespace OV::DSP
