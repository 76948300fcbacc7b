/*
 * Describes a sound by a fixed-order vector built largely from semitone salience, the local peaks
 * of a cube-root band spectrum. instrumentFeatures normalises the signal, takes the audible range
 * from its envelope and sends that stretch through instrumentSpectra and salienceFrames. The mean
 * salience frame gives rootBand the root that the region, cepstrum, profile and attack features
 * take as input, so it must be found before them.
 */
#include "tagging/InstrumentFeatures.h"

#include "tagging/AudibleRange.h"
#include "tagging/Correlation.h"
#include "tagging/SalienceStatistics.h"
#include "tagging/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace ov::tagging {

using ov::dsp::aligned_vector;
using ov::dsp::kFeatureEpsilon;

namespace {

constexpr size_t kInstrumentFrameSize = 4096;
constexpr size_t kInstrumentFftSize = 8192;
constexpr size_t kInstrumentHop = 512;
constexpr float kInstrumentBinSpacing = 2.6916504f; // 22050 / 8192
constexpr float kEnvelopeAttackMs = 0.01f;
constexpr float kEnvelopeReleaseMs = 20.0f;

} // namespace

InstrumentFeatureContext::InstrumentFeatureContext()
    : spectrum(kInstrumentFrameSize, kInstrumentFftSize, ov::dsp::window::hann_gen{}, ov::dsp::bin_range::no_nyquist)
    , semitones(kInstrumentBinSpacing, kInstrumentFftSize / 2, 33, 124, 440.0f, true, true, 0.25f)
    , dct(kRootWindow, 5, true)
{
}

// Works on envelope values [first, last) in log10, floored at -2 and rescaled to 0..1: between a
// minimum of 0.01 and a maximum of 1, the value 0.1 becomes 0.5. An empty or flat stretch has no
// range to divide by and yields the shortest attack, two samples or about -1.04.
float envelopeLogAttackTime(const aligned_vector& envelope, size_t first, size_t last)
{
    aligned_vector y;
    for (size_t i = first; i < last; ++i)
        y.push_back(std::log10(std::max(0.01f, envelope[i])));
    if (y.empty())
        return ov::dsp::log_attack_time(0, 0);
    const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
    const float low = *lo;
    const float high = *hi;
    if (high == low)
        return ov::dsp::log_attack_time(0, 0);
    for (float& v : y)
        v = (v - low) / (high - low);
    const ov::dsp::index_range attack = ov::dsp::attack_range(y);
    return ov::dsp::log_attack_time(attack.first, attack.second);
}

ov::dsp::frame_list instrumentSpectra(InstrumentFeatureContext& context, const aligned_vector& segment)
{
    ov::dsp::frame_list spectra;
    // A segment of 22050 samples gives 22050 / 512 + 1 = 44 frames; an empty one still gives one
    // frame, so the result is not empty.
    for (const aligned_vector& frame : ov::dsp::frame_signal(segment, kInstrumentFrameSize, kInstrumentHop)) {
        context.spectrum.process(frame.data());
        aligned_vector magnitudes = context.spectrum.spectrum();
        ov::dsp::vec::mul_scalar(magnitudes.data(), 2.0f / float(kInstrumentFftSize), magnitudes.data(),
                                 magnitudes.size());
        spectra.push_back(std::move(magnitudes));
    }
    return spectra;
}

// Subtracts from each band's cube root the mean of its two neighbours and keeps what is positive.
// Bands 1, 8, 1 are padded to 1, 1, 2, 1, 1 and become 0, 1, 0, 0.5. Only the first padding entry
// is dropped, so a frame holds one value more than there are bands, the last being half the top
// band's cube root.
ov::dsp::frame_list salienceFrames(InstrumentFeatureContext& context, const ov::dsp::frame_list& spectra)
{
    const aligned_vector kernel = {-0.5f, 1.0f, -0.5f};
    ov::dsp::frame_list sal;
    for (const aligned_vector& spectrum : spectra) {
        const aligned_vector bands = context.semitones.apply(spectrum.data());
        // The edge bands repeated on either side.
        aligned_vector padded;
        padded.reserve(bands.size() + 2);
        padded.push_back(std::pow(bands.front(), 1.0f / 3.0f));
        for (float b : bands)
            padded.push_back(std::pow(b, 1.0f / 3.0f));
        padded.push_back(padded.back());
        aligned_vector peaks = ov::dsp::convolve_same(padded, kernel);
        for (float& v : peaks)
            v = std::max(v, 0.0f);
        sal.emplace_back(peaks.begin() + 1, peaks.end());
    }
    return sal;
}

// Slides a harmonic template along the profile and returns the band where its start fits best, the
// lowest one on a tie. x must hold at least kRootWindow values, or there is no position to search.
size_t rootBand(aligned_vector x)
{
    const float floor = ov::dsp::percentile(x, 0.9f);
    for (float& v : x)
        v = std::max(0.0f, v - floor);
    const aligned_vector ramp = ov::dsp::linspace(1.0f, 0.0f, kRootWindow);
    // 2^(40 / 12) is 10.08, hence ten harmonics, at 0, 12, 19.02 and so on up to 39.86 semitones.
    const int harmonics = int(std::floor(std::pow(2.0f, 40.0f / 12.0f)));
    aligned_vector kernel(kRootWindow, 0.0f);
    for (int h = 0; h < harmonics; ++h) {
        const float offset = 12.0f * std::log2(float(h + 1));
        for (size_t j = 0; j < kRootWindow; ++j) {
            const float d = float(j) - offset;
            kernel[j] = std::max(kernel[j], std::pow(0.97f, float(h)) * std::exp(-(d * d) / (2.0f * 0.5f * 0.5f)));
        }
    }
    for (size_t j = 0; j < kRootWindow; ++j)
        kernel[j] = 0.1f * ramp[j] + 0.3f + kernel[j];
    // The convolution flips its kernel; reversing it first makes the template run upward from the
    // candidate root.
    std::reverse(kernel.begin(), kernel.end());
    const aligned_vector c = ov::dsp::convolve_same(x, kernel);
    // For an even window, output index half belongs to a template starting at band 0, hence the
    // subtraction below. The search bounds keep the template wholly inside x.
    const size_t half = kRootWindow / 2 - 1;
    const auto best = std::max_element(c.begin() + ptrdiff_t(half), c.end() - ptrdiff_t(kRootWindow / 2));
    return size_t(best - c.begin()) - half;
}

aligned_vector instrumentFeatures(aligned_vector signal)
{
    if (!ov::dsp::normalize_peak(signal))
        return {};
    InstrumentFeatureContext context;
    const aligned_vector envelope = ov::dsp::follow_envelope(signal, 22050.0f, kEnvelopeAttackMs, kEnvelopeReleaseMs);
    const auto [first, last] = audibleRange(envelope);
    const float attack = envelopeLogAttackTime(envelope, first, last);
    const aligned_vector segment(signal.begin() + ptrdiff_t(first), signal.begin() + ptrdiff_t(last));
    const ov::dsp::frame_list spectra = instrumentSpectra(context, segment);
    const ov::dsp::frame_list sal = salienceFrames(context, spectra);
    const aligned_vector mean = ov::dsp::frame_mean(sal);

    std::array<float, 4> modulation = modulationRanges(modulationSpectrum(sal));
    const size_t root = rootBand(mean);
    std::array<float, 4> regions = regionCentroids(sal, root);
    // Regions 2, 4, 4, 6 have mean 4 and become -0.5, 0, 0, 0.5.
    const float regionMean = std::max((regions[0] + regions[1] + regions[2] + regions[3]) / 4.0f, kFeatureEpsilon);
    for (float& v : regions)
        v = (v - regionMean) / regionMean;
    const std::array<float, 4> cepstrum = rootCepstrumMedians(sal, root, context.dct);
    std::array<float, 7> shape = profileShape(mean, root);
    float flux = salienceFlux(sal);
    aligned_vector ratios = peakToFloorRatios(spectra);
    // percentile works on its own copy, so ratios is still in frame order when the partial sort
    // below takes its first entries. Six of them give the element of rank 3, counted from 0.
    const float ratioMedian = ov::dsp::percentile(ratios, 0.5f);
    const size_t onset = std::min<size_t>(sal.size(), 6);
    const auto onsetMiddle = ratios.begin() + ptrdiff_t(onset / 2);
    std::nth_element(ratios.begin(), onsetMiddle, ratios.begin() + ptrdiff_t(onset));
    const float onsetRatioMedian = *onsetMiddle;
    // attackRatios is given shape before its last entry is square-rooted; swapping the two steps
    // would change its input.
    const std::array<float, 5> onsetShape = attackRatios(sal, root, shape);
    flux = std::sqrt(flux);
    shape[6] = std::sqrt(shape[6]);
    for (size_t i = 1; i < modulation.size(); ++i)
        modulation[i] = std::pow(modulation[i], 1.0f / 3.0f);

    // The vector holds 30 values told apart by position alone, so their order must stay the one
    // the models expect.
    aligned_vector features;
    features.reserve(kInstrumentFeatureCount);
    features.push_back(attack);
    features.insert(features.end(), cepstrum.begin(), cepstrum.end());
    features.insert(features.end(), shape.begin(), shape.end());
    features.push_back(float(root));
    features.push_back(flux);
    features.push_back(ratioMedian);
    features.insert(features.end(), regions.begin(), regions.end());
    features.push_back(regionMean);
    features.insert(features.end(), onsetShape.begin(), onsetShape.end());
    features.push_back(onsetRatioMedian);
    features.insert(features.end(), modulation.begin(), modulation.end());
    return features;
}

} // namespace ov::tagging
