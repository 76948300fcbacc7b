#pragma once
// The instrument classifier's 30 features of a mono sample at 22050 Hz: the
// attack, and statistics of the salience frames of its audible part (at most
// 2 s). The order and count are a contract with the trained models.

#include "tagging/ClassificationFeatures.h"
#include "tagging/DctMatrix.h"
#include "tagging/MagnitudeBins.h"
#include "tagging/SemitoneFilterbank.h"

namespace ov::tagging {

inline constexpr size_t kInstrumentFeatureCount = 30;

struct InstrumentFeatureContext {
    InstrumentFeatureContext();

    ov::dsp::magnitude_spectrum spectrum;
    ov::dsp::semitone_filterbank semitones;
    ov::dsp::dct_matrix dct;
};

// 30 values, or none for an empty or silent sample or a pure offset.
ov::dsp::aligned_vector instrumentFeatures(ov::dsp::aligned_vector signal);

ov::dsp::frame_list instrumentSpectra(InstrumentFeatureContext& context, const ov::dsp::aligned_vector& segment);
ov::dsp::frame_list salienceFrames(InstrumentFeatureContext& context, const ov::dsp::frame_list& spectra);
size_t rootBand(ov::dsp::aligned_vector meanSalience);
float envelopeLogAttackTime(const ov::dsp::aligned_vector& envelope, size_t first, size_t last);

} // namespace ov::tagging
