#pragma once
// What one build of the convolution makes and the audio thread runs with: the
// holders of the channel pairs, the rate converters, the latency line, the
// processing rate and the figures of the prepared response. A set is built
// whole off the audio thread; only its owner's render runs it, and only a
// thread other than the audio thread deletes it.

#include "engine/effects/reverbs/BConvolutionHolder.h"
#include "engine/effects/reverbs/BRateConverterPair.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BPath;

// What a build reads: the effect's settings at the time.
struct BConvolutionSettings {
    static constexpr int32_t kEnvelopePoints = 8;
    float engineRate = 44100.0f;
    int32_t channels = 2;
    float rateDivisor = -1.0f;
    bool keepFileRate = true;
    bool compensate = false;
    int32_t latency = 0;
    float preDelayMs = 0.0f;
    float earlySize = 1.0f, earlyLowPass = 20000.0f, earlyHighPass = 20.0f;
    float lateSize = 1.0f, lateLowPass = 20000.0f, lateHighPass = 20.0f;
    bool normalise = true;
    bool option105 = false;
    float lengthFraction = -1.0f;
    bool envelopeOn = false;
    float envelopePositions[kEnvelopePoints] = {};
    float envelopeLevels[kEnvelopePoints] = {};
};

class BConvolutionSet {
public:
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kPairs = 8;
    static constexpr int32_t kBlockFrames = 1024;
    // The longest response taken, in frames at either rate: the convolvers'
    // own limit.
    static constexpr int64_t kMaxFrames = 67108864;

    // The processing rate for a response at `fileRate`: the engine rate
    // divided by the divisor, or by the table's step below the file rate.
    static float ProcessingRate(float engineRate, float fileRate, float rateDivisor);
    // Reads the file and prepares a set; null with the reason in `message`
    // when the file cannot be used or a convolver refused the response (the
    // effect is then silent). An empty path gives a set without holders.
    static BConvolutionSet* Build(const BPath& path, const BConvolutionSettings& settings, std::string& message);

    void Reset();
    // The convolution of `frames` frames of `inputs` (`channels` of them)
    // into `wet`, through the converters when there are any, times the gain
    // when `normalise`; pairs without a holder are silent. Returns the frames
    // run at the processing rate.
    int32_t Process(const float* const* inputs, float* const* wet, int32_t channels, int32_t frames, bool direct,
                    bool normalise);

    BMultiChannelDelayBuffer* LatencyLine() { return latencyLine_ ? latencyLine_.get() : nullptr; }
    int32_t LatencyLineLength() const { return latencyLineLength_; }
    float ProcessingRateValue() const { return processingRate_; }
    int32_t PreparedChannels() const { return preparedChannels_; }
    int64_t PreparedLength() const { return preparedLength_; }
    int32_t BuiltChannels() const { return builtChannels_; }
    bool ChannelMismatch() const { return mismatch_; }
    float OutputGain() const { return outputGain_; }
    float LengthFractionReadBack() const { return lengthFractionReadBack_; }
    const BConvolutionHolder* Holder(int32_t pair) const { return holders_[pair].get(); }
    bool HasConverters() const { return converters_ != nullptr; }
    // The prepared response averaged over its channels, handed over once for
    // the panel's picture.
    std::vector<float> TakeShape() { return std::move(shape_); }

private:
    std::unique_ptr<BConvolutionHolder> holders_[kPairs];
    std::unique_ptr<BRateConverterPair> converters_;
    std::unique_ptr<BMultiChannelDelayBuffer> latencyLine_;
    int32_t latencyLineLength_ = 0;
    float processingRate_ = 0.0f;
    int32_t preparedChannels_ = 0;
    int64_t preparedLength_ = 0;
    int32_t builtChannels_ = 0;
    bool mismatch_ = false;
    float outputGain_ = 1.0f;
    float lengthFractionReadBack_ = -1.0f;
    // The holders' inputs: what the block brings, copied, and a silent row
    // for the missing second channel of a pair.
    std::vector<float> inputCopy_;
    std::vector<float> silentRow_;
    std::vector<float> spareRow_;
    std::vector<float> shape_;
};
