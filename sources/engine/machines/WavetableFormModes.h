#pragma once
// The fourteen form modes of the wavetable oscillator: how each bends the
// phase into the read phase, how much faster it reads the cycle (for the
// level choice) and the window two of them lay over the cycle. Every mode
// maps p and form in 0..1 to a read phase in 0..1.

#include <cmath>
#include <cstdint>

namespace wavetable {

enum FormMode : int32_t {
    kLinear = 0,
    kSync1,
    kSync2,
    kSync3,
    kBendUp,
    kBendDown,
    kBendBoth,
    kPwm,
    kAsymUp,
    kAsymDown,
    kAsymBoth,
    kFlip,
    kMirror,
    kQuantize,
    kFormModeCount
};

inline constexpr float kPi = 3.1415927f;
inline constexpr float kInversePi = 0.31830987f;

// A bell: 0 at the ends, 1 in the middle, 0.5 at a quarter.
inline float SmoothStepWindow(float x)
{
    if (x > 0.5f)
        x = 1.0f - x;
    if (x <= 0.25f)
        return 32.0f * x * x * x;
    const float y = 0.5f - x;
    return 1.0f - 32.0f * y * y * y;
}

template <int32_t Mode>
inline float FormReadPhase(float p, float a)
{
    if constexpr (Mode == kLinear) {
        return p;
    } else if constexpr (Mode == kSync1 || Mode == kSync2 || Mode == kSync3) {
        return std::fmod((1.0f + 15.0f * (a * a * a)) * p, 1.0f);
    } else if constexpr (Mode == kBendUp) {
        return ((1.0f - std::cos(kPi * p)) * 0.5f - p) * a + p;
    } else if constexpr (Mode == kBendDown) {
        return (std::asin((p - 0.5f) + p - 0.5f) * kInversePi + 0.5f - p) * a + p;
    } else if constexpr (Mode == kBendBoth) {
        const float g = a < 0.5f ? (1.0f - std::cos(kPi * p)) * 0.5f
                                 : std::asin((p - 0.5f) + p - 0.5f) * kInversePi + 0.5f;
        return std::fabs(2.0f * a - 1.0f) * (g - p) + p;
    } else if constexpr (Mode == kPwm) {
        const float r = p / (1.0f - 0.9375f * a);
        return r >= 1.0f ? 0.0f : r;
    } else if constexpr (Mode == kAsymUp) {
        const float b = 0.9f * a;
        return double(p) >= 0.5 - double(b / 2.0f) ? (p - 1.0f) / (1.0f + b) + 1.0f : p / (1.0f - b);
    } else if constexpr (Mode == kAsymDown || Mode == kAsymBoth) {
        const float b = Mode == kAsymDown ? 0.9f * a : 1.8f * (a - 0.5f);
        return double(p) >= 0.5 + double(b / 2.0f) ? (p - 1.0f) / (1.0f - b) + 1.0f : p / (1.0f + b);
    } else if constexpr (Mode == kFlip) {
        if (a < 0.5f)
            return p < 2.0f * a ? 1.0f - p : p;
        return double(p) >= 2.0 * double(a) - 1.0 ? 1.0f - p : p;
    } else if constexpr (Mode == kMirror) {
        const float m = p <= 0.5f ? p : 1.0f - p;
        const float c = 0.8182f * a + 0.08182f;
        return m >= c / 2.0f ? (m - 0.500001f) / (1.0f - c) + 1.0f : m / c;
    } else {
        static_assert(Mode == kQuantize);
        const float exponent = (1.0f - a) * 15.0f + 1.0f;
        const auto n = float(int64_t(std::pow(2.0, double(exponent))));
        const float r = std::round(n * p) / n - 0.00001f;
        return r > 0.0f ? r : 0.0f;
    }
}

// How many times faster than the increment the mode reads the cycle, for
// the level choice.
template <int32_t Mode>
inline float FormLevelRatio(float a)
{
    if constexpr (Mode == kSync1 || Mode == kSync2 || Mode == kSync3 || Mode == kPwm)
        return 1.0f + 15.0f * a;
    else
        return 1.0f;
}

inline constexpr bool HasFormWindow(int32_t mode) { return mode == kSync2 || mode == kSync3; }

// The window over the unbent phase.
template <int32_t Mode>
inline float FormWindow(float p)
{
    if constexpr (Mode == kSync2) {
        if (p < 0.25f)
            return SmoothStepWindow(2.0f * p);
        if (p > 0.75f)
            return SmoothStepWindow(2.0f * p - 1.0f);
        return 1.0f;
    } else {
        static_assert(Mode == kSync3);
        return SmoothStepWindow(p);
    }
}

} // namespace wavetable
