#pragma once
// Triangular bands on the mel or a logarithmic scale over a spectrum's bins,
// stored sparsely: each band's weights with its first and last bin.

#include "tagging/AlignedVector.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace ov::dsp {

class band_filterbank {
public:
    enum kind : int { mel = 0, logarithmic = 1 };

    // Any other kind builds no band.
    band_filterbank(float binWidth, size_t binCount, size_t bandCount, float lowestHz, float highestHz, bool normalise,
                    int kind);

    // `spectrum` holds the bin count of values.
    aligned_vector apply(const float* spectrum);

    size_t bandCount() const { return weights_.size(); }
    const aligned_vector& weights(size_t band) const { return weights_[band]; }
    // (first bin, last bin), both inclusive.
    std::pair<size_t, size_t> bins(size_t band) const { return bins_[band]; }

private:
    std::vector<aligned_vector> weights_;
    std::vector<std::pair<size_t, size_t>> bins_;
    aligned_vector output_;
};

} // namespace ov::dsp
