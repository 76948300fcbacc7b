#pragma once
// What the curve effects take of an input sample: a non-finite one as
// silence, so one bad block leaves no state behind, and nothing beyond
// +-65536, where the curves' products would overflow.

#include <algorithm>
#include <cmath>

namespace curve_input {

inline constexpr float kLargestInput = 65536.0f;

inline float Bounded(float x)
{
    return std::isfinite(x) ? std::clamp(x, -kLargestInput, kLargestInput) : 0.0f;
}

// A decayed state, cleared before it turns denormal.
inline constexpr double kFlushedState = 1e-15;

} // namespace curve_input
