/*
 * Builds overlapping triangular bands, evenly spaced on a mel or logarithmic scale, and sums a
 * spectrum through them. The constructor turns edges in Hz into bin ranges and weights; apply then
 * touches just those bins.
 */
#include "tagging/BandFilterbank.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ov::dsp {

namespace {

float hzToMel(float hz)
{
    return 2595.0f * std::log10(1.0f + hz / 700.0f);
}

float melToHz(float mel)
{
    return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f);
}

} // namespace

band_filterbank::band_filterbank(float binWidth, size_t binCount, size_t bandCount, float lowestHz, float highestHz,
                                 bool normalise, int kind)
{
    // Without bands, apply returns an empty vector.
    if (kind != mel && kind != logarithmic) {
        return;
    }
    const float top = float(binCount - 1) * binWidth;
    const float lowEdge = kind == mel ? hzToMel(lowestHz) : std::log(lowestHz);
    const float highEdge = kind == mel ? hzToMel(highestHz) : std::log(highestHz);
    // Each band uses three consecutive edges and shares two with its neighbour, so bandCount bands
    // need bandCount + 2 edges, or bandCount + 1 steps. The logarithmic scale needs a lowest
    // frequency above 0.
    const float step = (highEdge - lowEdge) / float(bandCount + 1);
    auto edge = [&](size_t k) {
        const float at = lowEdge + float(k) * step;
        return std::clamp(kind == mel ? melToHz(at) : std::exp(at), 0.0f, top);
    };
    for (size_t band = 0; band < bandCount; ++band) {
        const float lower = edge(band);
        const float centre = edge(band + 1);
        const float upper = edge(band + 2);
        // With 10 Hz bins and edges 25, 40, 60, bins 3 to 6 weigh 1/3, 1, 1/2 and 0. Edges 12 and
        // 18 enclose no bin: first is 2, last is 1 and the weights stay empty.
        const size_t first = size_t(std::ceil(lower / binWidth));
        const size_t last = size_t(std::floor(upper / binWidth));
        aligned_vector weights;
        for (size_t b = first; b <= last; ++b) {
            const float f = float(b) * binWidth;
            // A side that the clamp at the top squeezed to nothing weighs its one bin fully.
            if (f <= centre)
                weights.push_back(centre > lower ? (f - lower) / (centre - lower) : 1.0f);
            else
                weights.push_back(upper > centre ? (upper - f) / (upper - centre) : 1.0f);
        }
        if (normalise) {
            float total = 0.0f;
            for (float w : weights)
                total += w;
            // A band without bins or weight sums to 0 and is left as it is.
            if (total > 0.0f)
                for (float& w : weights)
                    w /= total;
        }
        weights_.push_back(std::move(weights));
        bins_.emplace_back(first, last);
    }
    output_.assign(weights_.size(), 0.0f);
}

aligned_vector band_filterbank::apply(const float* spectrum)
{
    for (size_t band = 0; band < weights_.size(); ++band) {
        const aligned_vector& weights = weights_[band];
        // Weights start at the band's first bin, so both run from k = 0.
        const float* from = spectrum + bins_[band].first;
        float total = 0.0f;
        for (size_t k = 0; k < weights.size(); ++k)
            total += weights[k] * from[k];
        output_[band] = total;
    }
    // Returns a copy; output_ is overwritten by the next call, so concurrent calls on one object
    // would collide.
    return output_;
}

} // namespace ov::dsp
