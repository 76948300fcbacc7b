#pragma once
// The entry points behind the script's sample-analysis requests: each takes the
// zone's decoded channels and its rate and answers one number. Pitch and the
// classes work on a mono mix at kAnalysisRate, the levels on the channels
// themselves. Nothing is kept between calls; any thread may call.

#include "tagging/AlignedVector.h"

#include <cstdint>

namespace ov::tagging {

enum class SampleAnalysisRequest : int32_t {
    AnalysePitch = 513,
    MeasureRms = 514,
    MeasurePeak = 515,
    MeasureLoudness = 516,
    ClassifyInstrument = 517,
    ClassifyDrum = 518,
    ClassifyTwoClass = 519,
};

inline constexpr float kAnalysisRate = 22050.0f;
// Stored for a pitch or level request on a zone without a sample.
inline constexpr float kNoSampleValue = 1000000.0f;
// Stored for a class request that gives no class.
inline constexpr int32_t kNoClass = -1;
// The level requests' window and hop in seconds.
inline constexpr float kLevelWindowSeconds = 0.4f;
inline constexpr float kLevelHopSeconds = 0.1f;

// The length of the first channel; each channel is added over the shorter of
// the two lengths, then the sum is divided by the channel count.
ov::dsp::aligned_vector mixToMono(const ov::dsp::channel_buffers& channels);

// ceil(n * target / source) samples through the host's rate converter in one
// block; equal rates copy. Empty for a rate the converter refuses (below
// 1 kHz or not a number, say), so the analyses see no signal.
ov::dsp::aligned_vector resampleTo(const ov::dsp::aligned_vector& mono, float sourceRate, float targetRate);

// A fractional MIDI note, 0 when none. Throws std::bad_alloc.
float analysePitch(const ov::dsp::channel_buffers& channels, float sampleRate);

// The class index of requests 517, 518 and 519, kNoClass when the sample gives
// none. Nothing escapes: a model that fails to load or score, or memory that
// runs out, answers kNoClass too.
int32_t classifyInstrument(const ov::dsp::channel_buffers& channels, float sampleRate) noexcept;
int32_t classifyDrum(const ov::dsp::channel_buffers& channels, float sampleRate) noexcept;
int32_t classifyTwoClass(const ov::dsp::channel_buffers& channels, float sampleRate) noexcept;

// The classification entry points' steps with the classifier that make()
// builds: the mono mix at kAnalysisRate, one classify, its class index.
template <class MakeClassifier>
int32_t classifySample(const ov::dsp::channel_buffers& channels, float sampleRate, MakeClassifier&& make) noexcept
{
    try {
        const ov::dsp::aligned_vector signal = resampleTo(mixToMono(channels), sampleRate, kAnalysisRate);
        auto classifier = make();
        classifier.classify(signal);
        return classifier.classIndex();
    } catch (...) {
        return kNoClass;
    }
}

} // namespace ov::tagging
