#pragma once
// Octave-band contrast of a magnitude spectrum: per band, the log ratio of the
// mean of its largest values to the mean of its smallest.

#include "tagging/AlignedVector.h"

#include <cstdint>
#include <vector>

namespace ov::dsp {

class spectral_contrast {
public:
    spectral_contrast(float topHz, int32_t bandCount, float binWidth, float quantile);

    // Zeros when `x` is shorter than the top frequency's bin.
    aligned_vector apply(const aligned_vector& x) const;

    // Bin indexes, band count + 1 of them.
    const std::vector<float>& edges() const { return edges_; }
    const std::vector<int32_t>& counts() const { return counts_; }

private:
    int32_t bands_;
    size_t needed_;
    std::vector<int32_t> counts_;
    std::vector<float> edges_;
};

} // namespace ov::dsp
