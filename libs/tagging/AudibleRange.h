#pragma once
// The part of a sample that the instrument and two-class vectors analyse: from
// the first to the last index of its envelope within 40 dB of the maximum, at
// most 2 s at 22050 Hz. Both vectors bound it alike, so their frame lists stay
// short whatever the sample's length.

#include "tagging/ClassificationFeatures.h"

#include <algorithm>

namespace ov::tagging {

inline constexpr float kAudibleLevelDb = -40.0f;
inline constexpr size_t kLongestAudibleRange = 44100;

// (first, last): the segment runs from first up to but not including last.
inline ov::dsp::index_range audibleRange(const ov::dsp::aligned_vector& envelope)
{
    ov::dsp::index_range range = ov::dsp::active_range(envelope, kAudibleLevelDb);
    if (range.second - range.first + 1 > kLongestAudibleRange)
        range.second = range.first + kLongestAudibleRange;
    return range;
}

} // namespace ov::tagging
