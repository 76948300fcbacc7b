/*
 * Computes the two-class feature vector from a peak-normalised copy of the signal. An envelope
 * yields the audible range, the attack time and the centroid; the same range of the waveform is
 * cut into spectra. These feed two branches, mel decibels to cepstrum and band contrasts, each
 * reduced to a mean and deviation over the frames. The context holds the transforms the steps
 * share and is built anew for each call.
 */
#include "tagging/TwoClassFeatures.h"

#include "tagging/AudibleRange.h"
#include "tagging/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace ov::tagging {

using ov::dsp::aligned_vector;

namespace {

constexpr size_t kTwoClassFrameSize = 1024;
// A quarter of a frame, so neighbouring frames overlap by 768 samples; one step is about 11.6 ms.
constexpr size_t kTwoClassHop = 256;
constexpr float kTwoClassBinWidth = 21.533203f; // 22050 / 1024

} // namespace

// The sizes depend on each other: the mel bank reads half a frame of bins, and its 64 bands must
// equal the DCT's input length, since the DCT answers a wrong length with zeros.
TwoClassFeatureContext::TwoClassFeatureContext()
    : spectrum(kTwoClassFrameSize, kTwoClassFrameSize, ov::dsp::window::hann_gen{}, ov::dsp::bin_range::no_nyquist)
    , mel(kTwoClassBinWidth, kTwoClassFrameSize / 2, 64, 50.0f, 11000.0f, true, ov::dsp::band_filterbank::mel)
    , dct(64, 2, true)
    , contrast(11000.0f, 6, kTwoClassBinWidth, 0.05f)
{
}

// Scales the magnitudes by 2 / 1024 and lifts the quiet ones off zero. The two pieces meet at
// 0.01, so the curve has no jump: 0 becomes about 0.000316, 0.005 about 0.00516, and 0.01 and
// above stay put.
ov::dsp::frame_list twoClassSpectra(TwoClassFeatureContext& context, const aligned_vector& segment)
{
    // 0 .. 10^-2 maps linearly onto 10^-3.5 .. 10^-2.
    const float upper = 0.01f;
    const float lower = std::pow(10.0f, -3.5f);
    const float slope = (upper - lower) / std::max(upper, ov::dsp::kFeatureEpsilon);
    ov::dsp::frame_list spectra;
    for (const aligned_vector& frame : ov::dsp::frame_signal(segment, kTwoClassFrameSize, kTwoClassHop)) {
        context.spectrum.process(frame.data());
        // A copy, so the scaling below leaves the context's own buffer alone.
        aligned_vector magnitudes = context.spectrum.spectrum();
        for (float& m : magnitudes) {
            m *= 2.0f / float(kTwoClassFrameSize);
            if (m <= upper)
                m = m * slope + lower;
        }
        spectra.push_back(std::move(magnitudes));
    }
    return spectra;
}

ov::dsp::frame_list melDbFrames(TwoClassFeatureContext& context, const ov::dsp::frame_list& spectra)
{
    ov::dsp::frame_list frames;
    aligned_vector power;
    for (const aligned_vector& spectrum : spectra) {
        power.resize(spectrum.size());
        ov::dsp::vec::mul(spectrum.data(), spectrum.data(), power.data(), spectrum.size());
        aligned_vector bands = context.mel.apply(power.data());
        // The floor of 1e-8 is -80 dB, so the offset puts the lowest result at 0; a power of 1e-4
        // gives 40 and a power of 1 gives 80.
        for (float& p : bands)
            p = 10.0f * std::log10(std::max(1e-8f, p)) + 80.0f;
        frames.push_back(std::move(bands));
    }
    return frames;
}

ov::dsp::frame_list cepstrumFrames(const TwoClassFeatureContext& context, const ov::dsp::frame_list& mel)
{
    ov::dsp::frame_list frames;
    for (const aligned_vector& bands : mel)
        frames.push_back(context.dct.apply(bands));
    return frames;
}

ov::dsp::frame_list contrastFrames(const TwoClassFeatureContext& context, const ov::dsp::frame_list& spectra)
{
    ov::dsp::frame_list frames;
    for (const aligned_vector& spectrum : spectra)
        frames.push_back(context.contrast.apply(spectrum));
    return frames;
}

aligned_vector twoClassFeatures(const aligned_vector& signal)
{
    aligned_vector copy = signal;
    // The empty vector fails isScorable, so a signal that cannot be normalised gets no class.
    if (!ov::dsp::normalize_peak(copy))
        return {};
    TwoClassFeatureContext context;
    const aligned_vector envelope = ov::dsp::follow_envelope(copy, 22050.0f, 0.01f, 20.0f);
    const auto [first, last] = audibleRange(envelope);
    // Attack time and centroid are measured on the envelope within the audible range, so leading
    // silence does not shift them.
    const aligned_vector y(envelope.begin() + ptrdiff_t(first), envelope.begin() + ptrdiff_t(last));
    const ov::dsp::index_range attack = ov::dsp::attack_range(y);
    const float attackTime = ov::dsp::log_attack_time(attack.first, attack.second);
    const float centroid = ov::dsp::moments(y)[0];
    const aligned_vector segment(copy.begin() + ptrdiff_t(first), copy.begin() + ptrdiff_t(last));
    const ov::dsp::frame_list spectra = twoClassSpectra(context, segment);
    const ov::dsp::frame_list cepstra = cepstrumFrames(context, melDbFrames(context, spectra));
    const ov::dsp::frame_list contrasts = contrastFrames(context, spectra);
    // frame_signal returns a frame even for an empty signal, so these vectors hold values and
    // index 1 below exists.
    const aligned_vector cepstrumMean = ov::dsp::frame_mean(cepstra);
    const aligned_vector cepstrumDeviation = ov::dsp::frame_stddev(cepstra);
    const aligned_vector contrastMean = ov::dsp::frame_mean(contrasts);
    const aligned_vector contrastDeviation = ov::dsp::frame_stddev(contrasts);

    // Two scalars, two cepstral values, six contrast means and six deviations make 16. Coefficient
    // 0 is left out; it carries the overall level of the bands.
    aligned_vector features = {attackTime, centroid, cepstrumMean[1], cepstrumDeviation[1]};
    features.insert(features.end(), contrastMean.begin(), contrastMean.end());
    features.insert(features.end(), contrastDeviation.begin(), contrastDeviation.end());
    return features;
}

} // namespace ov::tagging
