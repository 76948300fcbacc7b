#pragma once
// A DSP core that records what its host asks of it, the engine effects that
// host it, and a zeroed render context with channel buffers to run it in.

#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/effects/ModulatableDSPCoreWrapper.h"
#include "engine/units/BRenderThreadArea.h"

#include "ab/SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core_test {

// Counts its lifecycle calls and logs their order (one letter each: i init,
// l release, s setSampleRate, r resume, u suspend, c reset, t requestStop);
// every processed sample is its parameter 1 (or its input), and init sets
// every parameter to 0.5 and the mode to 0, as a fresh core would.
class RecordingCore : public OV::FXPLUGIN::IDSPCore4Tessaro {
public:
    static constexpr int32_t kParameterCount = 4;
    static constexpr int32_t kMaxCalls = 256;
    static constexpr int32_t kMaxPointers = 18;

    bool init() override
    {
        ++inits;
        Log('i');
        std::fill(std::begin(parameters), std::end(parameters), 0.5f);
        mode = 0;
        return true;
    }
    void release() override
    {
        ++releases;
        Log('l');
    }
    bool setSampleRate(float rate, int32_t block) override
    {
        Log('s');
        sampleRate = rate;
        blockSize = block;
        return true;
    }
    void resume() override
    {
        ++resumes;
        Log('r');
        IDSPCore4Tessaro::resume();
    }
    void suspend() override
    {
        ++suspends;
        Log('u');
        IDSPCore4Tessaro::suspend();
    }
    void reset() override
    {
        ++resets;
        Log('c');
    }
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override
    {
        if (processCalls < kMaxCalls)
            processFrames[processCalls] = static_cast<int32_t>(frames);
        ++processCalls;
        maxFrames = std::max(maxFrames, static_cast<int32_t>(frames));
        for (int32_t ch = 0; ch < kMaxPointers; ++ch)
        {
            lastInputs[ch] = ch < std::max(numInputs, 0) ? inputs[ch] : nullptr;
            lastOutputs[ch] = ch < std::max(numOutputs, 0) ? outputs[ch] : nullptr;
        }
        for (int32_t ch = 0; ch < numOutputs; ++ch)
            for (uint32_t i = 0; i < frames; ++i)
                outputs[ch][i] = passInput ? inputs[ch][i] : parameters[1];
    }
    void updateParameters() override
    {
        if (updates < kMaxCalls)
            updateAtProcessCall[updates] = processCalls;
        ++updates;
    }
    void setParameter(uint32_t index, float value) override
    {
        if (index < kParameterCount)
            parameters[index] = value;
    }
    float getParameter(uint32_t index) const override { return index < kParameterCount ? parameters[index] : 0.0f; }
    bool setNumInputs(int32_t count) override
    {
        ++inputCountCalls;
        return IDSPCore4Tessaro::setNumInputs(count);
    }
    bool setNumOutputs(int32_t count) override
    {
        ++outputCountCalls;
        return IDSPCore4Tessaro::setNumOutputs(count);
    }
    bool isRunning() const override { return ringing || IDSPCore4Tessaro::isRunning(); }
    void copyStateFrom(const IDSPCore4Tessaro& other) override
    {
        const auto& source = static_cast<const RecordingCore&>(other);
        std::copy(std::begin(source.parameters), std::end(source.parameters), std::begin(parameters));
        mode = source.mode;
    }
    int32_t requestStop() override
    {
        ++stops;
        Log('t');
        return IDSPCore4Tessaro::requestStop();
    }
    int32_t getLatency() const override { return latency; }

    void getMagnitudeResponse(double* values, int32_t count) const
    {
        std::fill(values, values + count, static_cast<double>(parameters[1]));
    }
    // Cutoff display: 20 kHz at the top, linear.
    static float displayValue(uint32_t, float value) { return value * 20000.0f; }
    static float normalizedValue(uint32_t, float hz) { return hz / 20000.0f; }

    // The calls since the last ClearLog, in order.
    std::string Calls() const { return std::string(log, static_cast<size_t>(logLength)); }
    void ClearLog() { logLength = 0; }

    float parameters[kParameterCount] = {};
    int32_t mode = 0;
    float sampleRate = 0.0f;
    int32_t blockSize = 0;
    int32_t latency = 0;
    bool ringing = false;
    // Outputs copy the inputs (as many as both counts have) instead of parameter 1.
    bool passInput = false;
    // The pointers of the last process call, up to the core's counts.
    const float* lastInputs[kMaxPointers] = {};
    float* lastOutputs[kMaxPointers] = {};
    int32_t inits = 0, releases = 0, resumes = 0, suspends = 0, resets = 0, stops = 0;
    int32_t inputCountCalls = 0, outputCountCalls = 0;
    int32_t processCalls = 0, updates = 0, maxFrames = 0;
    int32_t processFrames[kMaxCalls] = {};
    int32_t updateAtProcessCall[kMaxCalls] = {};
    char log[kMaxCalls] = {};
    int32_t logLength = 0;

private:
    void Log(char call)
    {
        if (logLength < kMaxCalls)
            log[logLength++] = call;
    }
};

// The core as an effect.
using RecordingCoreEffect = OV::IDSPCoreWrapper<RecordingCore, BEffectBase>;

// The core behind the modulation-effect adapter: the plain form, a form
// with its own restart, and a side-chain form.
struct PlainTraits {
    using Core = RecordingCore;
};

// The form whose core starts over without resuming.
struct RestartingTraits {
    using Core = RecordingCore;
    static void Restart(Core& core) { core.mode = 7; }
};

struct SideChainTraits {
    using Core = RecordingCore;
    static constexpr bool kSideChain = true;
    static int32_t Latency(const Core&) { return 16; }
};

template <class Traits>
class StereoEffect : public ModulatableDSPCoreWrapper<Traits> {
public:
    explicit StereoEffect(int32_t coreInputs = 2)
    {
        this->core.numInputs = coreInputs;
        this->core.numOutputs = 2;
        this->core.passInput = true;
    }
};

// A pass-through core with an internal rate of 2^round(log2(44100 / rate))
// times the host rate, reached through two converters of quality 2.
class InternalRateCore : public RecordingCore {
public:
    static constexpr int32_t kInternalCapacity = 64;

    bool setSampleRate(float sampleRate, int32_t block) override
    {
        RecordingCore::setSampleRate(sampleRate, block);
        rateFactor = std::exp2(std::round(std::log2(44100.0 / sampleRate)));
        resampling = rateFactor != 1.0;
        internalFrames = std::min(static_cast<int32_t>(std::lround(block * rateFactor)), kInternalCapacity);
        const float internalRate = static_cast<float>(sampleRate * rateFactor);
        if (resampling)
        {
            inputResampler.setRates(sampleRate, internalRate, 2, 2);
            outputResampler.setRates(internalRate, sampleRate, 2, 2);
        }
        return true;
    }

    void render(const float* const* in, float* const* out, int32_t frames)
    {
        for (int32_t ch = 0; ch < 2; ++ch)
            std::copy_n(in[ch], frames, out[ch]);
        rendered += frames;
    }

    bool resampling = false;
    double rateFactor = 1.0;
    int32_t internalFrames = 0;
    int64_t rendered = 0;
    OV::AB::SampleRateConverter inputResampler;
    OV::AB::SampleRateConverter outputResampler;
    float rows[4][kInternalCapacity] = {};
    float* internalInputs[2] = {rows[0], rows[1]};
    float* internalOutputs[2] = {rows[2], rows[3]};
};

struct InternalRateTraits {
    using Core = InternalRateCore;
    static constexpr bool kInternalRate = true;
};

// A zeroed render context of one thread.
inline std::unique_ptr<BRenderThreadArea> MakeRenderContext()
{
    return std::unique_ptr<BRenderThreadArea>(new BRenderThreadArea());
}

// Channel buffers of one block, wired in place into an effect.
struct BlockBuffers {
    static constexpr int32_t kFrames = 1024;
    float samples[16][kFrames] = {};

    void WireInPlace(BEffectBase& effect, int32_t channels, int32_t frames)
    {
        effect.SetChannelCount(channels);
        for (int32_t ch = 0; ch < 16; ++ch)
            effect.SetInputBuffer(samples[ch], ch);
        effect.SetBlockSize(frames);
        effect.PassThrough();
    }
};

// Runs the effect in place over `signal` (channels of equal length) in
// blocks of `block` frames, as the chain does; with no channels, one block.
inline void RunInPlace(BEffectBase& effect, std::vector<std::vector<float>>& signal, int32_t block)
{
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    const auto channels = static_cast<int32_t>(signal.size());
    const auto frames = channels > 0 ? static_cast<int32_t>(signal[0].size()) : block;
    for (int32_t from = 0; from < frames; from += block) {
        const int32_t n = std::min(block, frames - from);
        for (int32_t ch = 0; ch < channels; ++ch)
            std::copy_n(signal[ch].data() + from, n, buffers->samples[ch]);
        buffers->WireInPlace(effect, channels, n);
        effect.ProcessBlock(*context, true);
        for (int32_t ch = 0; ch < channels; ++ch)
            std::copy_n(buffers->samples[ch], n, signal[ch].data() + from);
    }
}

} // namespace core_test
