/*
 * Measures how far the strong bins of each octave-wide band stand above the weak ones. The
 * constructor works out bin edges and counts once, and apply just reads them, so one object serves
 * many spectra of the same bin width.
 */
#include "tagging/BandContrast.h"

#include "tagging/ClassificationFeatures.h"

#include <algorithm>
#include <cmath>

namespace ov::dsp {

spectral_contrast::spectral_contrast(float topHz, int32_t bandCount, float binWidth, float quantile)
    : bands_(bandCount)
    , needed_(size_t(std::ceil(topHz / binWidth)))
    , counts_(size_t(bandCount), 0)
    , edges_(size_t(bandCount) + 1, 0.0f)
{
    // Halves downwards from the top: 8000 Hz with 4 bands gives 0, 1000, 2000, 4000, 8000. The
    // lowest edge is 0, so the first band is as wide as the second.
    edges_[size_t(bandCount)] = topHz;
    for (int32_t k = bandCount; k >= 2; --k)
        edges_[size_t(k - 1)] = edges_[size_t(k)] / 2.0f;
    edges_[0] = 0.0f;
    for (float& edge : edges_)
        edge = std::round(edge / binWidth);
    quantile = std::min(quantile, 1.0f);
    for (int32_t b = 0; b < bandCount; ++b) {
        // Ten bins at a quantile of 0.25 give 3. A band whose edges round to the same bin gets 0
        // and keeps a contrast of zero.
        const float count = std::ceil((edges_[size_t(b) + 1] - edges_[size_t(b)]) * quantile);
        counts_[size_t(b)] = count < 1.0f ? 0 : int32_t(count);
    }
}

aligned_vector spectral_contrast::apply(const aligned_vector& x) const
{
    aligned_vector contrast(size_t(bands_), 0.0f);
    if (x.size() < needed_)
        return contrast;
    aligned_vector band;
    for (int32_t b = 0; b < bands_; ++b) {
        const size_t count = size_t(counts_[size_t(b)]);
        if (count == 0)
            continue;
        // Copied because sorting must not disturb the spectrum; the upper edge is exclusive.
        band.assign(x.begin() + ptrdiff_t(edges_[size_t(b)]), x.begin() + ptrdiff_t(edges_[size_t(b) + 1]));
        std::sort(band.begin(), band.end());
        const size_t c = std::min(count, band.size());
        float valley = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < c; ++i) {
            valley += band[i];
            peak += band[band.size() - 1 - i];
        }
        valley /= float(c);
        peak /= float(c);
        // Both means are floored, so a silent band gives log(1) = 0.
        contrast[size_t(b)] = std::log(std::max(peak, kFeatureEpsilon) / std::max(valley, kFeatureEpsilon));
    }
    return contrast;
}

} // namespace ov::dsp
