#pragma once
// Synthetic sounds that the classifiers' models are trained on and checked
// against: harmonic tones with family-like spectra and envelopes, drum hits
// from filtered noise and pitched decays, and tonal or noisy sounds for the
// two-class model. Mono at 22050 Hz; the same class and seed give the same
// samples on every run.

#include "tagging/AlignedVector.h"

#include <cstddef>
#include <cstdint>

namespace ov::tagging::training {

inline constexpr double kSyntheticRate = 22050.0;
// The two-class labels: a harmonic tone or a noise.
inline constexpr int kTonalLabel = 1;
inline constexpr int kNoisyLabel = 0;

// A tone of instrument family 0..11 (the instrument classifier's class order).
ov::dsp::aligned_vector instrumentTone(size_t family, uint32_t seed);
// A hit of drum type 0..9 (the drum classifier's class order).
ov::dsp::aligned_vector drumHit(size_t type, uint32_t seed);
// A tone of any family for kTonalLabel, a filtered noise for kNoisyLabel.
ov::dsp::aligned_vector twoClassSound(int label, uint32_t seed);

} // namespace ov::tagging::training
