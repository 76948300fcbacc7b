/*
 * Reduces salience frames and spectra to the small fixed sets of numbers the classifier reads.
 * Some statistics run over the frames in time, others over the bands of one frame or of the mean
 * profile, and several look only at the window of bands that starts at the root. The caller must
 * supply a root whose window fits inside each frame, since the band reads are unchecked. The
 * result of profileShape is also an input of attackRatios, so that call comes first. A small
 * epsilon floors many of the divisors, so that flat or silent input does not divide by zero.
 */
#include "tagging/SalienceStatistics.h"

#include "tagging/MagnitudeBins.h"
#include "tagging/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace ov::tagging {

using ov::dsp::aligned_vector;
using ov::dsp::kFeatureEpsilon;

namespace {

constexpr size_t kModulationFftSize = 128;
constexpr size_t kShortestTrimmedSums = 24;
constexpr int kMostTrims = 4;

aligned_vector rootWindow(const aligned_vector& frame, size_t root)
{
    return aligned_vector(frame.begin() + ptrdiff_t(root), frame.begin() + ptrdiff_t(root + kRootWindow));
}

} // namespace

// Drops one value from each end up to four times while more than 24 remain: 100 sums become 92, 30
// stop at 24, 25 become 23, and 24 or fewer stay whole.
aligned_vector trimmedSums(const aligned_vector& sums)
{
    size_t first = 0;
    size_t end = sums.size();
    for (int trim = 0; trim < kMostTrims && end - first > kShortestTrimmedSums; ++trim) {
        ++first;
        --end;
    }
    return aligned_vector(sums.begin() + ptrdiff_t(first), sums.begin() + ptrdiff_t(end));
}

// Treats the total salience per frame as a signal in time, standardises it and returns the 64
// scaled magnitudes of its spectrum without DC.
aligned_vector modulationSpectrum(const ov::dsp::frame_list& sal)
{
    aligned_vector sums;
    for (const aligned_vector& frame : sal)
        sums.push_back(ov::dsp::vec::sum(frame.data(), frame.size()));
    aligned_vector s = trimmedSums(sums);
    const float mean = ov::dsp::vec::mean(s.data(), s.size());
    float squares = 0.0f;
    for (float v : s)
        squares += (v - mean) * (v - mean);
    // Sample variance with n - 1. The floors here and on the deviation turn a single or constant
    // sum into zeros instead of NaN.
    const float variance = squares / std::max(kFeatureEpsilon, float(s.size()) - 1.0f);
    const float deviation = std::max(kFeatureEpsilon, std::sqrt(variance));
    for (float& v : s)
        v = (v - mean) / deviation;
    // The window is as long as the trimmed sums, so the object is built anew for each call. The
    // sums must not outnumber the FFT size, because they are written into a buffer of that length.
    ov::dsp::magnitude_spectrum spectrum(s.size(), kModulationFftSize, ov::dsp::window::hann_gen{},
                                         ov::dsp::bin_range::no_dc);
    spectrum.process(s.data());
    aligned_vector magnitudes = spectrum.spectrum();
    ov::dsp::vec::mul_scalar(magnitudes.data(), 2.0f / float(kModulationFftSize), magnitudes.data(),
                             magnitudes.size());
    return magnitudes;
}

// Gives the spread between largest and smallest value in four ranges that widen towards the top.
// For 64 values the edges are 0, 8, 16, 32 and 64. Fewer than 8 values would leave a range empty,
// and its minimum and maximum could not be read.
std::array<float, 4> modulationRanges(const aligned_vector& modulation)
{
    const size_t n = modulation.size();
    std::array<size_t, 5> edges{};
    edges[4] = n;
    edges[3] = n - n / 2;
    edges[2] = edges[3] - n / 4;
    edges[1] = edges[2] - n / 8;
    edges[0] = 0;
    std::array<float, 4> ranges{};
    for (size_t i = 0; i < 4; ++i) {
        const auto [low, high] =
            std::minmax_element(modulation.begin() + ptrdiff_t(edges[i]), modulation.begin() + ptrdiff_t(edges[i + 1]));
        ranges[i] = *high - *low;
    }
    return ranges;
}

std::array<float, 4> regionCentroids(const ov::dsp::frame_list& sal, size_t root)
{
    // Centres at 0, 13, 26 and 39, so the spacing is 13 bands.
    const aligned_vector centres = ov::dsp::linspace(0.0f, 39.0f, 4);
    const float spacing = centres[1] - centres[0];
    std::array<float, 4> regions{};
    for (size_t r = 0; r < regions.size(); ++r) {
        // With fewer than two frames there is no course over time, and the regions stay 0.
        if (sal.size() < 2)
            continue;
        aligned_vector weights(kRootWindow);
        for (size_t j = 0; j < kRootWindow; ++j) {
            const float l = 1.0f - std::fabs(centres[r] - float(j)) / spacing;
            // The logistic curve turns the triangle into a soft-edged region: about 0.993 at the
            // centre, 0.5 at 6.5 bands away and 0.007 from 13 bands on, so distant bands still
            // count a little.
            weights[j] = 1.0f / (1.0f + std::exp(-10.0f * (std::max(0.0f, l) - 0.5f)));
        }
        aligned_vector v(sal.size());
        for (size_t k = 0; k < sal.size(); ++k) {
            float total = 0.0f;
            for (size_t j = 0; j < kRootWindow; ++j)
                total += weights[j] * sal[k][root + j];
            v[k] = total;
        }
        // v holds one weighted sum per frame, so this moment runs over time and not over bands.
        regions[r] = ov::dsp::moments(v)[0];
    }
    return regions;
}

std::array<float, 4> rootCepstrumMedians(const ov::dsp::frame_list& sal, size_t root, const ov::dsp::dct_matrix& dct)
{
    std::array<aligned_vector, 4> coefficients;
    for (const aligned_vector& frame : sal) {
        const aligned_vector c = dct.apply(frame.data() + root, kRootWindow);
        // Coefficient 0 is left out; the lists take coefficients 1 to 4, so the transform must
        // yield at least five.
        for (size_t i = 0; i < coefficients.size(); ++i)
            coefficients[i].push_back(c[i + 1]);
    }
    std::array<float, 4> medians{};
    for (size_t i = 0; i < medians.size(); ++i)
        medians[i] = ov::dsp::percentile(coefficients[i], 0.5f);
    return medians;
}

std::array<float, 7> profileShape(const aligned_vector& mean, size_t root)
{
    const ov::dsp::moments_result all = ov::dsp::moments(mean);
    const ov::dsp::moments_result window = ov::dsp::moments(rootWindow(mean, root));
    const float n = float(mean.size());
    const auto strongest = std::max_element(mean.begin(), mean.end());
    // Starting at epsilon makes an all-zero profile give a share of 0 instead of 0 / 0.
    float total = kFeatureEpsilon;
    for (float v : mean)
        total += v;
    // The first four entries must keep this order: attackRatios divides its own medians by them
    // index by index. The sixth is the index of the strongest band, the lowest one on a tie.
    return {all[0],
            all[1],
            window[0],
            window[1],
            n * all[0] / float(root + 33),
            float(strongest - mean.begin()),
            *strongest / total};
}

// The median distance between neighbouring frames after each is scaled to unit length, so a change
// of loudness alone counts as none: a frame and its double are 0 apart. Two frames with no band in
// common are about 1.41 apart.
float salienceFlux(const ov::dsp::frame_list& sal)
{
    // Also keeps size() - 1 below from wrapping around for an empty list.
    if (sal.size() < 2)
        return 0.0f;
    ov::dsp::frame_list unit = sal;
    for (aligned_vector& frame : unit) {
        float squares = 0.0f;
        for (float v : frame)
            squares += v * v;
        const float scale = 1.0f / std::max(kFeatureEpsilon, std::sqrt(squares));
        for (float& v : frame)
            v *= scale;
    }
    aligned_vector distances(sal.size() - 1);
    for (size_t k = 1; k < unit.size(); ++k) {
        float squares = 0.0f;
        for (size_t i = 0; i < unit[k].size(); ++i)
            squares += (unit[k][i] - unit[k - 1][i]) * (unit[k][i] - unit[k - 1][i]);
        distances[k - 1] = std::sqrt(squares);
    }
    return ov::dsp::percentile(distances, 0.5f);
}

aligned_vector peakToFloorRatios(const ov::dsp::frame_list& spectra)
{
    // 100 Hz and 5 kHz in bins of 22050 / 8192 Hz.
    constexpr size_t kFirstBin = 38;
    constexpr size_t kEndBin = 1857;
    aligned_vector ratios;
    for (const aligned_vector& spectrum : spectra) {
        // Each spectrum must hold at least 1857 values; the copy takes 1819 of them.
        const aligned_vector range(spectrum.begin() + kFirstBin, spectrum.begin() + kEndBin);
        // A high percentile instead of the maximum: about nine of the 1819 values lie above it, so
        // a lone spike does not set the result.
        const float high = ov::dsp::percentile(range, 0.995f);
        const float low = ov::dsp::percentile(range, 0.1f);
        // A natural logarithm: a high of 1 over a low of 0.01 gives about 4.6.
        ratios.push_back(std::log(high / std::max(low, kFeatureEpsilon)));
    }
    return ratios;
}

// Compares the first frames, six at most, with the whole sound. Each of the first four values is
// the median of a moment over those frames, divided by the same moment of the mean profile, so 1
// means the onset is like the rest.
std::array<float, 5> attackRatios(const ov::dsp::frame_list& sal, size_t root, const std::array<float, 7>& shape)
{
    const size_t onset = std::min<size_t>(sal.size(), 6);
    std::array<aligned_vector, 4> lists;
    for (size_t k = 0; k < onset; ++k) {
        const ov::dsp::moments_result all = ov::dsp::moments(sal[k]);
        const ov::dsp::moments_result window = ov::dsp::moments(rootWindow(sal[k], root));
        // The lists follow the order of the first four shape entries; changing one side alone
        // would pair unlike moments.
        lists[0].push_back(all[0]);
        lists[1].push_back(all[1]);
        lists[2].push_back(window[0]);
        lists[3].push_back(window[1]);
    }
    std::array<float, 5> ratios{};
    for (size_t i = 0; i < 4; ++i)
        ratios[i] = ov::dsp::percentile(lists[i], 0.5f) / std::max(shape[i], kFeatureEpsilon);
    // Not a ratio to the profile: this scales the onset median by the root just as the fifth entry
    // of profileShape scales the whole profile's value.
    ratios[4] = float(kSalienceBands) * ov::dsp::percentile(lists[0], 0.5f) / float(root + 33);
    return ratios;
}

} // namespace ov::tagging
