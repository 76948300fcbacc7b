#pragma once
// The drum classifier's 72 features of a mono sample at 22050 Hz: the hit's
// envelope, and cepstral, contrast, shape, flux and sub-band statistics of the
// short spectra from 256 samples before its onset, over the first eight frames
// and over all. The order and count are a contract with the trained models.

#include "tagging/AlignedVector.h"

#include <span>

namespace ov::tagging {

inline constexpr size_t kDrumFeatureCount = 72;

// 72 values, or none for an empty sample, a silent one, or a pure offset.
ov::dsp::aligned_vector drumFeatures(std::span<const float> samples);

} // namespace ov::tagging
