#pragma once
// The level requests' measures in dB of full scale over every channel at the
// sample's own rate: the loudest short-term RMS, the sample peak, or the
// loudest short-term K-weighted loudness. The louder channel wins.

#include "tagging/AlignedVector.h"

namespace ov::tagging {

enum class LevelMode : int {
    Rms = 0,
    Peak = 1,
    Loudness = 2,
};

// Window and hop in seconds; throws std::runtime_error for a window or hop
// that is not positive (NaN included) before anything is computed. A silent
// channel, or one without samples, measures -infinity. Another mode gives 0.
float measureLevel(const ov::dsp::channel_buffers& channels, float sampleRate, int mode, float window, float hop);

} // namespace ov::tagging

namespace ov::dsp {

void check_frame_hop(float window, float hop);

// The BS.1770 pre-filter: a high shelf, then a second-order high-pass as two
// first-order sections. Same length as the signal.
aligned_vector k_weighting(const aligned_vector& signal, float sampleRate);

} // namespace ov::dsp
