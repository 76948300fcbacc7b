#pragma once
// The statistics the instrument feature vector is assembled from, over the
// salience frames (93-band peak-enhanced semitone profiles, band i at MIDI
// note 33 + i) and the root band E of the fundamental.

#include "tagging/ClassificationFeatures.h"
#include "tagging/DctMatrix.h"

#include <array>
#include <cstddef>

namespace ov::tagging {

inline constexpr size_t kSalienceBands = 93;
// The bands E .. E + 39 above the fundamental.
inline constexpr size_t kRootWindow = 40;

// The frame sums without up to four values at each end while more than 24 remain.
ov::dsp::aligned_vector trimmedSums(const ov::dsp::aligned_vector& sums);
// How the frames' total salience fluctuates: 64 magnitudes, bins 1..64 of 128.
ov::dsp::aligned_vector modulationSpectrum(const ov::dsp::frame_list& sal);
// Largest minus smallest over the octave bands 0-8, 8-16, 16-32, 32-64.
std::array<float, 4> modulationRanges(const ov::dsp::aligned_vector& modulation);
// When in time four regions of the root window are strongest, 0..1.
std::array<float, 4> regionCentroids(const ov::dsp::frame_list& sal, size_t root);
std::array<float, 4> rootCepstrumMedians(const ov::dsp::frame_list& sal, size_t root, const ov::dsp::dct_matrix& dct);
// Centroid and spread of the mean profile and of its root window, the centroid
// relative to the fundamental, the strongest band and the peak share.
std::array<float, 7> profileShape(const ov::dsp::aligned_vector& mean, size_t root);
float salienceFlux(const ov::dsp::frame_list& sal);
// ln of the 99.5th over the 10th percentile between 100 Hz and 5 kHz, per frame.
ov::dsp::aligned_vector peakToFloorRatios(const ov::dsp::frame_list& spectra);
std::array<float, 5> attackRatios(const ov::dsp::frame_list& sal, size_t root, const std::array<float, 7>& shape);

} // namespace ov::tagging
