/*
 * Builds one Gaussian weight vector per semitone in the constructor; apply then takes the dot
 * product of each with a spectrum. Sparse bands store a short kernel and the position it starts
 * at, dense ones a weight for every bin. apply writes the shared output_ member, so one object
 * must not serve two threads at once.
 */
#include "tagging/SemitoneFilterbank.h"

#include "tagging/VectorOps.h"

#include <cmath>

namespace ov::dsp {

semitone_filterbank::semitone_filterbank(float binSpacing, uint64_t binCount, int64_t firstNote, int64_t lastNote,
                                         float referencePitch, bool sparse, bool normalise, float width)
    : bands_(uint64_t(lastNote - firstNote + 1))
    , sparse_(sparse)
    , kernels_(bands_)
    , starts_(sparse ? bands_ : 0, 0)
    , output_(bands_, 0.0f)
{
    // Note 21 lies at 27.5 Hz, so a first note of 33 gives 55 Hz; referencePitch then scales every
    // centre by its ratio to 440.
    const float lowest = 27.5f * std::pow(2.0f, float(firstNote - 21) / 12.0f);
    for (uint64_t band = 0; band < bands_; ++band) {
        const float centre = lowest * std::pow(2.0f, float(band) / 12.0f) * (referencePitch / 440.0f);
        // The distance down to the next lower semitone, times width: about 24.7 Hz for a centre of
        // 440 Hz and width 1.
        const float sigma = (centre - centre * std::pow(2.0f, -0.083333336f)) * width;
        aligned_vector& kernel = kernels_[band];
        auto weight = [&](uint64_t j) {
            const float z = (float(j) * binSpacing - centre) / sigma;
            return std::exp(-0.5f * z * z);
        };
        if (sparse) {
            // The first position strictly inside three widths; a position at
            // exactly 3 sigma stays out on both sides.
            const float reach = 3.0f * sigma;
            int64_t first = int64_t(std::ceil((centre - reach) / binSpacing));
            if (first < 0)
                first = 0;
            // Steps past a position that the rounded-up division still leaves on or outside the
            // limit.
            while (uint64_t(first) < binCount && !(std::fabs(float(first) * binSpacing - centre) < reach))
                ++first;
            starts_[band] = int32_t(first);
            for (uint64_t j = uint64_t(first); j < binCount && std::fabs(float(j) * binSpacing - centre) < reach; ++j)
                kernel.push_back(weight(j));
        } else {
            kernel.resize(binCount);
            for (uint64_t j = 0; j < binCount; ++j)
                kernel[j] = weight(j);
        }
        // Weights that sum to 1 make a flat spectrum come out at its own level. A narrow band
        // between two bins has no weights and is skipped, which avoids a division by zero; apply
        // gives 0 for it.
        if (normalise && !kernel.empty())
            vec::mul_scalar(kernel.data(), 1.0f / vec::sum(kernel.data(), kernel.size()), kernel.data(), kernel.size());
    }
}

aligned_vector semitone_filterbank::apply(const float* spectrum)
{
    for (uint64_t band = 0; band < bands_; ++band) {
        const aligned_vector& kernel = kernels_[band];
        const float* from = sparse_ ? spectrum + starts_[band] : spectrum;
        float total = 0.0f;
        for (size_t j = 0; j < kernel.size(); ++j)
            total += from[j] * kernel[j];
        output_[band] = total;
    }
    return output_;
}

} // namespace ov::dsp
