#pragma once
// A legacy filter and a DSP core filter that record what the framework asks
// of them, and a zeroed render context to run them in.

#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterTemplateIDSPCore.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>

namespace filter_test {

using namespace core_test;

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

// Cutoff on core parameter 1, resonance on 2; subtypes 40 to 42 are modes 0 to 2.
class RecordingCoreFilter : public BFilterTemplateIDSPCore<RecordingCore> {
public:
    RecordingCoreFilter() : BFilterTemplateIDSPCore(1, 2) {}

protected:
    void ApplyFilterType(int32_t subtype) override { core.mode = subtype >= 40 && subtype <= 42 ? subtype - 40 : 0; }
};


} // namespace filter_test
