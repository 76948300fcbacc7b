/*
 * Turns a zone's decoded channels into one answer: mixes them to mono, converts the mix to
 * kAnalysisRate and hands it to the pitch estimator or a classifier. analysePitch runs these steps
 * itself and lets exceptions through, while the three class requests share classifySample, which
 * catches them.
 */
#include "tagging/SampleAnalysis.h"

#include "ab/SampleRateConverter.h"
#include "tagging/DrumClassifier.h"
#include "tagging/InstrumentClassifier.h"
#include "tagging/PitchEstimate.h"
#include "tagging/TwoClassClassifier.h"
#include "tagging/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ov::tagging {

namespace {

// The quality of the arbitrary-ratio kernel the analyses were tuned with.
constexpr int kResampleQuality = 2;

} // namespace

ov::dsp::aligned_vector mixToMono(const ov::dsp::channel_buffers& channels)
{
    // Leaves before front() and the division by the channel count, which both need at least one
    // channel.
    if (channels.empty())
        return {};
    ov::dsp::aligned_vector mono(channels.front().size(), 0.0f);
    for (const ov::dsp::aligned_vector& channel : channels) {
        const size_t n = std::min(channel.size(), mono.size());
        ov::dsp::vec::add(mono.data(), channel.data(), mono.data(), n);
    }
    ov::dsp::vec::mul_scalar(mono.data(), 1.0f / float(channels.size()), mono.data(), mono.size());
    return mono;
}

ov::dsp::aligned_vector resampleTo(const ov::dsp::aligned_vector& mono, float sourceRate, float targetRate)
{
    // The converter takes its frame counts as int32_t, so a longer signal has to stop here, before
    // the casts below change its length.
    if (mono.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw std::length_error("resampleTo: signal longer than one converter block");
    OV::AB::SampleRateConverter converter;
    if (!converter.setRates(sourceRate, targetRate, 1, kResampleQuality))
        return {};
    if (converter.getMode() == OV::AB::SampleRateConverter::kCopy)
        return mono;
    // Rounding up leaves room for a partial last frame: 1001 samples from 44100 to 22050 Hz give
    // 500.5, hence 501.
    const double frames = std::ceil(double(mono.size()) * double(targetRate) / double(sourceRate));
    ov::dsp::aligned_vector out(size_t(frames), 0.0f);
    const float* input = mono.data();
    float* output = out.data();
    converter.process(&input, int32_t(mono.size()), &output, int32_t(out.size()), 1);
    return out;
}

float analysePitch(const ov::dsp::channel_buffers& channels, float sampleRate)
{
    const ov::dsp::aligned_vector resampled = resampleTo(mixToMono(channels), sampleRate, kAnalysisRate);
    return estimatePitch(resampled);
}

int32_t classifyInstrument(const ov::dsp::channel_buffers& channels, float sampleRate) noexcept
{
    // The lambda delays construction until classifySample's try block. Built here instead, a model
    // that fails to load would throw out of a noexcept function and end the program.
    return classifySample(channels, sampleRate, [] { return InstrumentClassifier(); });
}

int32_t classifyDrum(const ov::dsp::channel_buffers& channels, float sampleRate) noexcept
{
    return classifySample(channels, sampleRate, [] { return DrumClassifier(); });
}

int32_t classifyTwoClass(const ov::dsp::channel_buffers& channels, float sampleRate) noexcept
{
    return classifySample(channels, sampleRate, [] { return TwoClassClassifier(); });
}

} // namespace ov::tagging
