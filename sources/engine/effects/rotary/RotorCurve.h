#pragma once
// One revolution of a speaker rotor in 128 steps, -1 (entry 31) to 1 (entry
// 95); read with linear interpolation, entry 127 wrapping to entry 0.
// Generated constant data (tools/curves/rotor_curve.py).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

inline constexpr int32_t kRotorCurveSize = 128;
extern const std::array<float, kRotorCurveSize> kRotorCurve;


// The curve at a phase in 0..128; any other phase wraps into it, NaN reads entry 0.
inline float RotorCurveAt(float phase)
{
    float p = std::fmod(phase, 128.0f);
    if (p < 0.0f)
        p += 128.0f;
    if (!(p >= 0.0f && p < 128.0f))
        p = 0.0f;
    const int32_t i = std::min(static_cast<int32_t>(p), kRotorCurveSize - 1);
    const float fraction = p - static_cast<float>(i);
    const float a = kRotorCurve[static_cast<size_t>(i)];
    const float b = kRotorCurve[static_cast<size_t>((i + 1) & (kRotorCurveSize - 1))];
    return a + (b - a) * fraction;
}
