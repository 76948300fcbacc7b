/*
 * Measures one drum hit as a fixed-order feature vector. The signal is normalised and high-passed,
 * its envelope marks the active stretch, and the signal is cut and padded around that onset. Each
 * frame then yields a compressed spectrum, band levels, cepstrum, contrast and shape values, which
 * are averaged over the early frames and over all of them. The kept spectra and levels are scaled
 * to unit length in place, so that step must follow the per-frame statistics and precede the flux
 * and sub-band features.
 */
#include "tagging/DrumFeatures.h"

#include "tagging/BandFilterbank.h"
#include "tagging/ClassificationFeatures.h"
#include "tagging/DctMatrix.h"
#include "tagging/FastDb.h"
#include "tagging/MagnitudeBins.h"
#include "tagging/BandContrast.h"
#include "tagging/VectorOps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ov::tagging {

using ov::dsp::aligned_vector;
using ov::dsp::kFeatureEpsilon;

namespace {

constexpr size_t kDrumFrameSize = 512;
constexpr size_t kDrumFftSize = 1024;
constexpr size_t kDrumHop = 128;
constexpr size_t kOnsetMargin = 256;
constexpr size_t kEarlyFrames = 8;
constexpr size_t kDrumBands = 14;
constexpr float kDrumBinWidth = 21.533203f; // 22050 / 1024

// -25 dB of a maximum.
float activeThresholdFactor()
{
    static const float factor = std::pow(10.0f, -1.25f);
    return factor;
}

// One set of analysis objects per drumFeatures call. The filterbank and the transform must agree
// on the band count, because the transform answers a wrong input length with zeros.
struct DrumContext {
    ov::dsp::band_filterbank bands{kDrumBinWidth, kDrumFrameSize, kDrumBands, 61.0f, 11008.0f, true,
                                   ov::dsp::band_filterbank::logarithmic};
    ov::dsp::dct_matrix dct{kDrumBands, kDrumBands, true};
    ov::dsp::spectral_contrast contrast{11000.0f, 7, kDrumBinWidth, 0.05f};
};

float largestMagnitude(const aligned_vector& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

float maxOf(const aligned_vector& x)
{
    return *std::max_element(x.begin(), x.end());
}

float meanOf(const aligned_vector& x)
{
    return ov::dsp::vec::mean(x.data(), x.size());
}

float meanToPeak(const aligned_vector& x)
{
    // With maximum 4 and mean 1 the crest is 4 and the result 0.25. The floors keep both divisors
    // above zero; an all-zero vector gives 1 / epsilon, about 8.4 million, not 0.
    const float crest = maxOf(x) / std::max(meanOf(x), kFeatureEpsilon);
    return 1.0f / std::max(crest, kFeatureEpsilon);
}

float norm(const aligned_vector& x)
{
    float squares = 0.0f;
    for (float v : x)
        squares += v * v;
    return std::sqrt(squares);
}

float distance(const aligned_vector& a, const aligned_vector& b)
{
    float squares = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(squares);
}

// Mean of rows [0, count) of per-frame values, column by column.
template <size_t Width>
std::array<float, Width> meanOfFrames(const std::vector<std::array<float, Width>>& rows, size_t count)
{
    // count is the divisor and the rows are read unchecked, so it must lie between 1 and
    // rows.size().
    std::array<float, Width> mean{};
    for (size_t k = 0; k < count; ++k)
        for (size_t i = 0; i < Width; ++i)
            mean[i] += rows[k][i];
    for (float& v : mean)
        v /= float(count);
    return mean;
}

// The prepared signal: peak-normalised, offset removed, high-passed at 50 Hz
// and normalised again; empty when nothing is left.
aligned_vector prepareHit(std::span<const float> samples)
{
    aligned_vector x(samples.begin(), samples.end());
    if (x.empty())
        return {};
    float peak = largestMagnitude(x);
    if (peak <= kFeatureEpsilon)
        return {};
    ov::dsp::vec::mul_scalar(x.data(), 1.0f / peak, x.data(), x.size());
    ov::dsp::vec::sub_scalar(x.data(), meanOf(x), x.data(), x.size());
    // A one-pole high-pass for a fixed rate of 22050 Hz: w is about 0.01425, k 0.98585 and g
    // 0.99293. Taking g as (1 + k) / 2 gives gain 0 for a constant input and 1 at the Nyquist
    // frequency.
    const float w = 50.0f / (22050.0f * 0.5f) * 3.1415927f;
    const float k = (1.0f - std::sin(w)) / std::cos(w);
    const float g = (1.0f + k) * 0.5f;
    float previousIn = 0.0f, previousOut = 0.0f;
    for (float& v : x) {
        const float in = v;
        v = g * in - g * previousIn + k * previousOut;
        previousIn = in;
        previousOut = v;
    }
    // Removing the offset and filtering change the peak, so it is measured again; a constant input
    // is down to about zero here and returns empty.
    peak = largestMagnitude(x);
    if (peak <= kFeatureEpsilon)
        return {};
    ov::dsp::vec::mul_scalar(x.data(), 1.0f / peak, x.data(), x.size());
    return x;
}

// Bins 1-9, 10-28, 29-93, 94-279 and 280-511: 20, 200, 600, 2000, 6000 and 11000 Hz.
constexpr std::array<size_t, 6> kSubBandEdges = {1, 10, 29, 94, 280, 512};

} // namespace

aligned_vector drumFeatures(std::span<const float> samples)
{
    aligned_vector x = prepareHit(samples);
    if (x.empty())
        return {};
    const size_t n = x.size();
    DrumContext context;

    // The envelope and the active region above -25 dB.
    const aligned_vector env = ov::dsp::follow_envelope(x, 22050.0f, 0.01f, 20.0f);
    const float threshold = activeThresholdFactor() * maxOf(env);
    size_t start = 0;
    while (start < n && !(env[start] > threshold))
        ++start;
    size_t end = n - 1;
    // If no sample exceeds the threshold, the whole signal counts as active. Otherwise env[start]
    // itself stops the backward search, so end cannot pass below start.
    if (start == n)
        start = 0;
    else
        while (!(env[end] > threshold))
            --end;
    const size_t length = end - start + 1;
    const aligned_vector seg(env.begin() + ptrdiff_t(start), env.begin() + ptrdiff_t(end) + 1);
    const ov::dsp::index_range attack = ov::dsp::attack_range(seg);
    aligned_vector features;
    features.reserve(kDrumFeatureCount);
    features.push_back(std::log(std::max(0.01f, float(length) / 22050.0f)));
    // The floor is two samples in milliseconds, 2000 / 22050, so a one-sample attack of 0.045 ms
    // counts as 0.0907 ms. Only the difference of the indexes matters, not that they count from
    // start.
    features.push_back(std::log(std::max(0.09070295f, float(attack.second - attack.first + 1) * 1000.0f / 22050.0f)));
    features.push_back(ov::dsp::moments(seg)[0]);
    features.push_back(std::max(meanOf(seg), kFeatureEpsilon) / maxOf(seg));

    // The region from 256 samples before the onset, at least 512 after it.
    if (length < kDrumFrameSize)
        x.resize(n + kDrumFrameSize - length, 0.0f);
    else
        x.resize(start + length);
    // After this the onset sits at index 256 whatever start was. With start 300 and length 1000, x
    // was cut to 1300 samples and now loses its first 44, leaving 1256.
    if (start < kOnsetMargin)
        x.insert(x.begin(), kOnsetMargin - start, 0.0f);
    else
        x.erase(x.begin(), x.begin() + ptrdiff_t(start - kOnsetMargin));
    // x now holds at least 256 + 512 samples, so there are at least 3 frames and the frame and
    // flux counts used as divisors below are not zero. 1256 samples give 744 / 128 + 1 = 6 frames.
    const size_t frames = (x.size() - kDrumFrameSize) / kDrumHop + 1;
    // With eight frames or fewer, the early and the overall averages coincide.
    const size_t early = std::min(frames, kEarlyFrames);

    ov::dsp::magnitude_spectrum spectrum(kDrumFrameSize, kDrumFftSize, ov::dsp::window::hann_gen{},
                                         ov::dsp::bin_range::no_nyquist);
    ov::dsp::frame_list spectra, levels;
    std::vector<std::array<float, kDrumBands>> cepstra;
    std::vector<std::array<float, 7>> contrasts;
    std::vector<std::array<float, 8>> shapes;
    for (size_t k = 0; k < frames; ++k) {
        spectrum.process(x.data() + k * kDrumHop);
        aligned_vector s = spectrum.spectrum();
        const float top = maxOf(s);
        // Bins 30 dB or more below the frame's top are squeezed into the range from -50 to -30 dB.
        // For a top of 1, upper is 0.0316, lower 0.00316 and slope 0.9: a zero bin becomes 0.00316
        // and a bin at upper keeps its value, so the curve has no jump.
        const float upper = std::pow(10.0f, -1.5f) * top;
        const float lower = std::pow(10.0f, -2.5f) * top;
        const float slope = (upper - lower) / std::max(upper, kFeatureEpsilon);
        for (float& v : s)
            if (v <= upper)
                v = v * slope + lower;
        aligned_vector level = context.bands.apply(s.data());
        // Adding 1 makes a level of 0 come out as 0 dB and keeps zero, which fast_db does not
        // cover, out of the logarithm.
        for (float& v : level)
            v = ov::dsp::fast_db(1.0f + 10.0f * v);
        const aligned_vector c = context.dct.apply(level);
        std::array<float, kDrumBands> cepstrum{};
        std::copy(c.begin(), c.end(), cepstrum.begin());
        cepstra.push_back(cepstrum);
        const aligned_vector p = context.contrast.apply(s);
        std::array<float, 7> contrast{};
        std::copy(p.begin(), p.end(), contrast.begin());
        contrasts.push_back(contrast);
        const ov::dsp::moments_result m = ov::dsp::moments(s);
        // The first four entries and the last four are appended as separate groups further down,
        // so their positions here decide the feature order.
        shapes.push_back({m[0], m[1], m[2], m[3], ov::dsp::spectral_flatness(s), ov::dsp::spectral_flatness(level),
                          meanToPeak(level), meanToPeak(s)});
        spectra.push_back(std::move(s));
        levels.push_back(std::move(level));
    }

    const std::array<float, kDrumBands> earlyCepstrum = meanOfFrames(cepstra, early);
    const std::array<float, kDrumBands> allCepstrum = meanOfFrames(cepstra, frames);
    // Coefficient 0, which follows the overall level, is left out: 6 early values and 13 overall
    // ones remain.
    features.insert(features.end(), earlyCepstrum.begin() + 1, earlyCepstrum.begin() + 7);
    features.insert(features.end(), allCepstrum.begin() + 1, allCepstrum.end());
    const std::array<float, 7> earlyContrast = meanOfFrames(contrasts, early);
    const std::array<float, 7> allContrast = meanOfFrames(contrasts, frames);
    features.insert(features.end(), earlyContrast.begin(), earlyContrast.end());
    features.insert(features.end(), allContrast.begin(), allContrast.end());
    const std::array<float, 8> earlyShape = meanOfFrames(shapes, early);
    const std::array<float, 8> allShape = meanOfFrames(shapes, frames);
    features.insert(features.end(), earlyShape.begin(), earlyShape.begin() + 4);
    features.insert(features.end(), allShape.begin(), allShape.begin() + 4);
    features.insert(features.end(), earlyShape.begin() + 4, earlyShape.end());
    features.insert(features.end(), allShape.begin() + 4, allShape.end());

    // Flux between unit-length frames; the spectra stay unit-length for the sub-bands.
    for (ov::dsp::frame_list* list : {&spectra, &levels})
        for (aligned_vector& v : *list)
            ov::dsp::vec::mul_scalar(v.data(), 1.0f / std::max(norm(v), kFeatureEpsilon), v.data(), v.size());
    const size_t fluxes = frames - 1;
    // Flux k compares frames k and k - 1: 20 frames give 19 fluxes, the first 8 of them early; 6
    // frames give 5, all early.
    const size_t earlyFluxes = std::min(fluxes, early);
    float spectralEarly = 0.0f, levelEarly = 0.0f, spectralAll = 0.0f, levelAll = 0.0f;
    for (size_t k = 1; k < frames; ++k) {
        const float spectral = distance(spectra[k], spectra[k - 1]);
        const float level = distance(levels[k], levels[k - 1]) / float(kDrumBands);
        if (k <= earlyFluxes) {
            spectralEarly += spectral;
            levelEarly += level;
        }
        spectralAll += spectral;
        levelAll += level;
    }
    features.push_back(spectralEarly / float(earlyFluxes));
    features.push_back(levelEarly / float(earlyFluxes));
    features.push_back(spectralAll / float(fluxes));
    features.push_back(levelAll / float(fluxes));

    std::array<aligned_vector, 5> trajectories;
    float loudest = 0.0f;
    for (const aligned_vector& s : spectra) {
        for (size_t b = 0; b < trajectories.size(); ++b) {
            const size_t from = kSubBandEdges[b];
            const size_t to = kSubBandEdges[b + 1];
            const float mean = ov::dsp::vec::mean(s.data() + from, to - from);
            trajectories[b].push_back(mean);
            loudest = std::max(loudest, mean);
        }
    }
    // One threshold serves all five bands and comes from the loudest band mean, so a weak band may
    // have no active frame.
    const float bandThreshold = activeThresholdFactor() * loudest;
    std::array<float, 5> centroids{}, meanToPeaks{}, activeFractions{};
    for (size_t b = 0; b < trajectories.size(); ++b) {
        const aligned_vector& t = trajectories[b];
        centroids[b] = ov::dsp::moments(t)[0];
        meanToPeaks[b] = std::max(meanOf(t), kFeatureEpsilon) / maxOf(t);
        const size_t peakAt = size_t(std::max_element(t.begin(), t.end()) - t.begin());
        size_t last = 0;
        for (size_t k = peakAt; k < frames; ++k)
            if (t[k] > bandThreshold)
                last = k;
        size_t first = 0;
        for (size_t k = 0; k <= peakAt; ++k) {
            if (t[k] > bandThreshold) {
                first = k;
                break;
            }
        }
        // Activity from frame 2 to 6 out of 10 gives 5 / 10 = 0.5. Both indexes are 0 when nothing
        // exceeded the threshold or when frame 0 alone did; either gives 0.
        activeFractions[b] = first == 0 && last == 0 ? 0.0f : float(last - first + 1) / float(frames);
    }
    // These 15 values complete the 72, after 4 envelope, 19 cepstral, 14 contrast, 16 shape and 4
    // flux values.
    features.insert(features.end(), centroids.begin(), centroids.end());
    features.insert(features.end(), meanToPeaks.begin(), meanToPeaks.end());
    features.insert(features.end(), activeFractions.begin(), activeFractions.end());
    return features;
}

} // namespace ov::tagging
