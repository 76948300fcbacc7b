#pragma once
// Gaussian bands, one per semitone, over a magnitude spectrum whose position j
// lies at j times the bin spacing. Sparse bands keep only the weights within
// three widths of their centre.

#include "tagging/AlignedVector.h"

#include <cstdint>
#include <vector>

namespace ov::dsp {

class semitone_filterbank {
public:
    semitone_filterbank(float binSpacing, uint64_t binCount, int64_t firstNote, int64_t lastNote, float referencePitch,
                        bool sparse, bool normalise, float width);

    // `spectrum` holds at least the bin count of values.
    aligned_vector apply(const float* spectrum);

    uint64_t bandCount() const { return bands_; }
    const aligned_vector& kernel(size_t band) const { return kernels_[band]; }
    // The spectrum position of a sparse band's first weight.
    int32_t start(size_t band) const { return starts_[band]; }

private:
    uint64_t bands_;
    bool sparse_;
    std::vector<aligned_vector> kernels_;
    std::vector<int32_t> starts_;
    aligned_vector output_;
};

} // namespace ov::dsp
