#pragma once
// A legacy filter and a DSP core filter that record what the framework asks
// of them, and a zeroed render context to run them in.

#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterTemplateIDSPCore.h"
#include "engine/processing/BRenderThreadArea.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>

namespace filter_test {

struct Span {
    int32_t offset;
    int32_t count;

    bool operator==(const Span&) const = default;
};

inline void PrintTo(const Span& span, std::ostream* out)
{
    *out << "{" << span.offset << "," << span.count << "}";
}

// Writes its coefficient (the last cutoff handed to UpdateCoefficients) into
// every output sample, so a render shows which cutoff each sample saw.
class SpanRecordingFilter : public BFilterBase_MF {
public:
    static constexpr int32_t kMaxSpans = 128;
    // The low-pass frequency factor of the legacy curve.
    static constexpr float kFactor = 0.99f;

    void GetMagnitudeResponse(double* values, int32_t count) override { std::fill(values, values + count, 1.0); }

    void ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite) override
    {
        if (spanCount < kMaxSpans)
            spans[spanCount++] = Span{offset, count};
        for (int32_t ch = 0; ch < outputChannelCount; ++ch)
            for (int32_t i = offset; i < offset + count; ++i)
                outputs[ch][i] = overwrite ? coefficient : outputs[ch][i] + coefficient;
    }

    void UpdateCoefficients(float cutoff, float resonance) override
    {
        if (coefficientUpdates < kMaxSpans)
            coefficients[coefficientUpdates] = cutoff;
        ++coefficientUpdates;
        coefficient = cutoff;
        omega = CurveAngle(std::clamp(cutoff, 0.0f, 1.0f)) * kFactor;
    }

    // Sounding while the input is present or a used channel's state rings.
    bool IsSounding() const override { return BFilterBase_MF::IsSounding() || IsRinging(state, inputChannelCount); }

    float CutoffFromHz(float hz) override
    {
        return RefineCutoff(static_cast<float>(CutoffGuessFromOmega(hz, 1.010101)), hz, kFactor, 1.0f);
    }

    void ClearRecord()
    {
        spanCount = 0;
        coefficientUpdates = 0;
    }

    Span spans[kMaxSpans] = {};
    int32_t spanCount = 0;
    int32_t coefficientUpdates = 0;
    float coefficients[kMaxSpans] = {};
    float coefficient = 0.0f;
    float state[16] = {};
};

// Counts its lifecycle calls; every processed sample is its parameter 1, and
// init sets every parameter to 0.5 and the mode to 0, as a fresh core would.
class RecordingCore : public OV::FXPLUGIN::IDSPCore4Tessaro {
public:
    static constexpr int32_t kParameterCount = 4;
    static constexpr int32_t kMaxCalls = 256;

    bool init() override
    {
        ++inits;
        std::fill(std::begin(parameters), std::end(parameters), 0.5f);
        mode = 0;
        return true;
    }
    void release() override { ++releases; }
    bool setSampleRate(float rate, int32_t block) override
    {
        sampleRate = rate;
        blockSize = block;
        return true;
    }
    void resume() override
    {
        ++resumes;
        IDSPCore4Tessaro::resume();
    }
    void suspend() override
    {
        ++suspends;
        IDSPCore4Tessaro::suspend();
    }
    void reset() override { ++resets; }
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override
    {
        if (processCalls < kMaxCalls)
            processFrames[processCalls] = static_cast<int32_t>(frames);
        ++processCalls;
        maxFrames = std::max(maxFrames, static_cast<int32_t>(frames));
        for (int32_t ch = 0; ch < numOutputs; ++ch)
            for (uint32_t i = 0; i < frames; ++i)
                outputs[ch][i] = parameters[1];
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

    float parameters[kParameterCount] = {};
    int32_t mode = 0;
    float sampleRate = 0.0f;
    int32_t blockSize = 0;
    int32_t latency = 0;
    bool ringing = false;
    int32_t inits = 0, releases = 0, resumes = 0, suspends = 0, resets = 0, stops = 0;
    int32_t inputCountCalls = 0, outputCountCalls = 0;
    int32_t processCalls = 0, updates = 0, maxFrames = 0;
    int32_t processFrames[kMaxCalls] = {};
    int32_t updateAtProcessCall[kMaxCalls] = {};
};

// Cutoff on core parameter 1, resonance on 2; subtypes 40 to 42 are modes 0 to 2.
class RecordingCoreFilter : public BFilterTemplateIDSPCore<RecordingCore> {
public:
    RecordingCoreFilter() : BFilterTemplateIDSPCore(1, 2) {}

protected:
    void ApplyFilterType(int32_t subtype) override { core.mode = subtype >= 40 && subtype <= 42 ? subtype - 40 : 0; }
};

// The same core as an effect.
using RecordingCoreEffect = OV::IDSPCoreWrapper<RecordingCore, BEffectBase>;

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

} // namespace filter_test
