/*
 * Runs a core's processInternal at an internal rate a power of two away from the host's,
 * converting on the way in and out when the two differ. setSampleRate picks the rate,
 * configureRates sets up converters, work buffers and ramp lengths, and only then is
 * prepareInternal called. process cuts host calls into blocks and passes each to renderChunk.
 * While prepared_ is false, process outputs silence instead.
 */
#include "dsp/ModulatableDSPCoreBase.h"

#include "dsp/ModulationTexts.h"

#include <algorithm>
#include <cmath>

namespace ov::fxweave::dsp {

namespace {

// The converters' quality for every modulation core.
constexpr int kConverterQuality = 2;
constexpr int32_t kMaxChunkChannels = 2;

} // namespace

ModulatableDSPCoreBase::ModulatableDSPCoreBase(int32_t inputs, int32_t outputs, int32_t modulationInputs,
                                               int32_t oversampling)
    : ModulatableComponent(modulationInputs)
    , oversampling_(oversampling)
{
    numInputs = inputs;
    numOutputs = outputs;
}

void ModulatableDSPCoreBase::release()
{
    inputConverter.release();
    outputConverter.release();
}

bool ModulatableDSPCoreBase::setSampleRate(float sampleRate, int32_t blockSize)
{
    inputConverter.reset();
    outputConverter.reset();
    if (!(sampleRate > 0.0f && std::isfinite(sampleRate)) || blockSize < 1) {
        prepared_ = false;
        return false;
    }
    const double aim = std::ldexp(kTargetRate, oversampling_) / static_cast<double>(sampleRate);
    // Rounding the logarithm picks the nearest power of two: an aim of 0.46 has log2 -1.12, so the
    // factor is 0.5 and 96000 Hz runs at 48000.
    const double factor = std::exp2(std::round(std::log2(aim)));
    const float internal = std::round(static_cast<float>(factor) * sampleRate);
    const auto block = static_cast<int32_t>(std::round(static_cast<float>(blockSize) * static_cast<float>(factor)));
    // A host block of 1 at factor 0.25 rounds to 0, so the internal block is raised to 1.
    if (!configureRates(sampleRate, blockSize, internal, std::max(block, 1)))
        return false;
    return prepareInternal(internalRate_, resamplingFactor_, internalBlock_);
}

bool ModulatableDSPCoreBase::configureRates(float rate, int32_t hostBlock, float internal, int32_t internalBlock)
{
    // Cleared first, so a converter that refuses its rates leaves the core unprepared.
    prepared_ = false;
    hostRate_ = rate;
    hostBlock_ = hostBlock;
    internalRate_ = internal;
    internalBlock_ = internalBlock;
    resamplingFactor_ = internal / rate;
    resampling_ = internal != rate;
    if (resampling_) {
        if (!inputConverter.setRates(rate, internal, 2, kConverterQuality) ||
            !outputConverter.setRates(internal, rate, 2, kConverterQuality))
            return false;
        inputConverter.reset();
        outputConverter.reset();
        // A short host call can round up by a frame or two past the block.
        workCapacity_ = internalBlock + 4;
        for (std::vector<float>& channel : work_)
            channel.assign(static_cast<std::size_t>(workCapacity_), 0.0f);
    } else {
        workCapacity_ = 0;
        // Swapping with an empty vector gives the memory back, which clear would not.
        for (std::vector<float>& channel : work_)
            std::vector<float>().swap(channel);
    }
    // Rounds the ramp to whole blocks, at least one: 20 ms at 48000 Hz in blocks of 64 is 15
    // blocks, and rampStep_ is 1/960.
    const float blocks = std::trunc(static_cast<float>(kRampMilliseconds) * 0.001f * internal /
                                        static_cast<float>(internalBlock) +
                                    0.5f);
    rampBlocks_ = blocks >= 1.0f ? static_cast<int32_t>(std::min(blocks, 1.0e9f)) : 1;
    rampStep_ = 1.0f / (static_cast<float>(internalBlock) * static_cast<float>(rampBlocks_));
    prepared_ = true;
    return true;
}

void ModulatableDSPCoreBase::reset()
{
    inputConverter.reset();
    outputConverter.reset();
}

void ModulatableDSPCoreBase::process(const float* const* inputs, float* const* outputs, uint32_t numFrames,
                                     const void*, int32_t)
{
    const auto frames = static_cast<int32_t>(std::min<uint32_t>(numFrames, 1u << 30));
    if (!prepared_) {
        for (int32_t ch = 0; ch < std::min(numOutputs, kMaxChunkChannels); ++ch)
            std::fill_n(outputs[ch], frames, 0.0f);
        return;
    }
    // The work buffers are sized for one host block, so longer calls are split: 150 frames in
    // blocks of 64 run as 64, 64 and 22.
    for (int32_t done = 0; done < frames; done += hostBlock_) {
        const int32_t n = std::min(hostBlock_, frames - done);
        const float* in[kMaxChunkChannels] = {inputs[0] + done, inputs[1] + done};
        float* out[kMaxChunkChannels] = {outputs[0] + done, outputs[1] + done};
        renderChunk(in, out, n);
    }
}

void ModulatableDSPCoreBase::renderChunk(const float* const* inputs, float* const* outputs, int32_t frames)
{
    if (!resampling_) {
        processInternal(inputs, outputs, frames);
        return;
    }
    float* work[kMaxChunkChannels] = {work_[0].data(), work_[1].data()};
    const int32_t n = std::clamp(inputConverter.outputFramesFor(frames), 0, workCapacity_);
    inputConverter.process(inputs, frames, work, n, kMaxChunkChannels);
    // Input and output are the same buffers here, so processInternal has to cope with working in
    // place.
    processInternal(work, work, n);
    outputConverter.process(work, n, outputs, frames, kMaxChunkChannels);
}

int32_t ModulatableDSPCoreBase::converterLatency() const
{
    if (!resampling_)
        return 0;
    // The output converter's latency is counted in internal frames; 32 of them at factor 0.5 are
    // 64 host frames.
    const double outputSide = static_cast<double>(outputConverter.getLatency()) / resamplingFactor_;
    return inputConverter.getLatency() + static_cast<int32_t>(std::lround(outputSide));
}

std::string ModulatableDSPCoreBase::parameterText(int32_t, float value) const
{
    return formatPercent(value);
}

} // namespace ov::fxweave::dsp
