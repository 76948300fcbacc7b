#pragma once
// The shared statistics of the three classifiers' feature vectors: peak
// normalisation, the envelope and its active and attack ranges, centred
// framing, moments, flatness, percentiles and per-frame means.

#include "tagging/AlignedVector.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace ov::dsp {

// The single-precision machine epsilon, 2^-23.
inline constexpr float kFeatureEpsilon = 1.1920929e-7f;

using frame_list = std::vector<aligned_vector>;
using index_range = std::pair<size_t, size_t>;

// Centroid, spread, skewness, kurtosis.
using moments_result = std::array<float, 4>;

// Divides by the largest magnitude; false (unchanged) when empty or below epsilon.
bool normalize_peak(aligned_vector& signal);
// One-pole peak follower; attack and release in milliseconds.
aligned_vector follow_envelope(const aligned_vector& signal, float sampleRate, float attackMs, float releaseMs);
// First and last index at or above `levelDb` below the maximum; (0, 0) when empty.
index_range active_range(const aligned_vector& envelope, float levelDb);
// The attack by the threshold-effort method: (start, end) indexes of the curve.
index_range attack_range(const aligned_vector& curve);
// log10 of the attack's duration in ms at 22050 Hz, at least two samples long.
float log_attack_time(size_t start, size_t end);
// N / H + 1 frames of F values, centred: F / 2 zeros stand in before and after.
frame_list frame_signal(const aligned_vector& signal, size_t frameLength, size_t hop);
// The vector read as weights over positions 0..1; NaN for one element.
moments_result moments(const aligned_vector& x);
float spectral_flatness(const aligned_vector& x);
// The element an ascending sort puts at index n * q; needs n > 0, 0 <= q < 1.
float percentile(aligned_vector x, float q);
aligned_vector frame_mean(const frame_list& frames);
aligned_vector frame_stddev(const frame_list& frames);
aligned_vector linspace(float start, float stop, size_t count);

} // namespace ov::dsp
