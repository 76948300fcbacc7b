#pragma once
// The two-class classifier's 16 features of a mono sample at 22050 Hz: log
// attack time, temporal centroid, and the mean and deviation over time of the
// second mel-cepstral coefficient and of six octave-band contrasts. The order
// and count are a contract with the trained model.

#include "tagging/BandFilterbank.h"
#include "tagging/ClassificationFeatures.h"
#include "tagging/DctMatrix.h"
#include "tagging/MagnitudeBins.h"
#include "tagging/BandContrast.h"

namespace ov::tagging {

inline constexpr size_t kTwoClassFeatureCount = 16;

struct TwoClassFeatureContext {
    TwoClassFeatureContext();

    ov::dsp::magnitude_spectrum spectrum;
    ov::dsp::band_filterbank mel;
    ov::dsp::dct_matrix dct;
    ov::dsp::spectral_contrast contrast;
};

// 16 values, or none for an empty or silent sample or a pure offset. The
// audible part is bounded to 2 s as for the instrument vector.
ov::dsp::aligned_vector twoClassFeatures(const ov::dsp::aligned_vector& signal);

ov::dsp::frame_list twoClassSpectra(TwoClassFeatureContext& context, const ov::dsp::aligned_vector& segment);
ov::dsp::frame_list melDbFrames(TwoClassFeatureContext& context, const ov::dsp::frame_list& spectra);
ov::dsp::frame_list cepstrumFrames(const TwoClassFeatureContext& context, const ov::dsp::frame_list& mel);
ov::dsp::frame_list contrastFrames(const TwoClassFeatureContext& context, const ov::dsp::frame_list& spectra);

} // namespace ov::tagging
