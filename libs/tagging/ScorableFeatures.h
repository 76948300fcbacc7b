#pragma once
// A feature vector the models may score: not empty (a silent sample) and every
// value finite. An infinite or NaN value would leave the class to the bias
// alone, so such a vector gives no class.

#include "tagging/AlignedVector.h"

#include <algorithm>
#include <cmath>

namespace ov::tagging {

inline bool isScorable(const ov::dsp::aligned_vector& features)
{
    return !features.empty() && std::all_of(features.begin(), features.end(), [](float v) { return std::isfinite(v); });
}

} // namespace ov::tagging
