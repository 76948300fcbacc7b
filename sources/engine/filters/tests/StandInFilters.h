#pragma once
// Stand-ins for the filter classes, installed in the creation table while a
// test runs: a legacy one-pole low-pass on the common cutoff curve (with an
// optional real delay that it reports as latency) and a core filter whose
// output is its cutoff parameter, so a render shows the value of every tick.

#include "FilterTestSupport.h"

#include "engine/filters/BFilterCreation.h"
#include "engine/patch/BModuleSlot.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

namespace filter_test {

class OnePoleStandIn : public BFilterBase_MF {
public:
    static constexpr float kFactor = 0.99f;
    static constexpr int32_t kMaxLatency = 64;

    void UpdateCoefficients(float cutoff, float resonance) override
    {
        if (std::fabs(cutoff - lastCutoff) < 1e-6f && std::fabs(resonance - lastResonance) < 1e-6f)
            return;
        lastCutoff = cutoff;
        lastResonance = resonance;
        omega = CurveAngle(std::clamp(cutoff, 0.0f, 1.0f)) * kFactor;
        coefficient = 1.0f - std::exp(-2.0f * omega);
    }

    void ProcessSpan(BRenderThreadArea&, int32_t offset, int32_t count, bool overwrite) override
    {
        for (int32_t ch = 0; ch < inputChannelCount; ++ch) {
            float y = state[ch];
            for (int32_t i = offset; i < offset + count; ++i) {
                float x = inputs[ch][i];
                if (latency > 0) {
                    float& cell = delay[ch][(delayPosition + i - offset) % latency];
                    std::swap(x, cell);
                }
                y += coefficient * (x - y);
                outputs[ch][i] = overwrite ? y : outputs[ch][i] + y;
            }
            // No denormal tail, and nothing non-finite stays.
            state[ch] = std::isfinite(y) && std::fabs(y) > 1e-30f ? y : 0.0f;
        }
        if (latency > 0)
            delayPosition = (delayPosition + count) % latency;
    }

    void Reset() override
    {
        std::fill(std::begin(state), std::end(state), 0.0f);
        for (auto& line : delay)
            std::fill(std::begin(line), std::end(line), 0.0f);
        delayPosition = 0;
        BFilterBase_MF::Reset();
    }

    bool IsSounding() const override { return BFilterBase_MF::IsSounding() || IsRinging(state, inputChannelCount); }
    int32_t GetLatency() const override { return latency; }

    // As the legacy filters: the current equation on the unit circle at 44.1 kHz.
    void GetMagnitudeResponse(double* values, int32_t count) override
    {
        const double a = coefficient;
        for (int32_t k = 0; k < count; ++k) {
            const double f = std::exp2(4.4285 + 10.0 * k / count);
            const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / 44100.0);
            values[k] = std::abs(a / (1.0 - (1.0 - a) * z));
        }
    }

    float CutoffFromHz(float hz) override
    {
        return RefineCutoff(static_cast<float>(CutoffGuessFromOmega(hz, 1.010101)), hz, kFactor, 1.0f);
    }

    float coefficient = 1.0f;
    float state[16] = {};
    int32_t latency = 0;
    float delay[16][kMaxLatency] = {};
    int32_t delayPosition = 0;
};

// A one-pole stand-in that reports, and has, `Latency` frames of delay.
template <int32_t Latency>
class DelayedOnePoleStandIn : public OnePoleStandIn {
public:
    static_assert(Latency > 0 && Latency <= kMaxLatency);
    DelayedOnePoleStandIn() { latency = Latency; }
};

template <class Filter>
void CreateStandIn(BModuleSlot& slot)
{
    slot.Create<Filter>(GetGlobalEnginePool());
}

// Installs the stand-in for a subtype while in scope.
class StandInScope {
public:
    StandInScope(int32_t subtype, filter_creation::Creator creator)
        : subtype_(subtype), previous_(filter_creation::SetFilterCreatorForTesting(subtype, creator))
    {
    }
    ~StandInScope() { filter_creation::SetFilterCreatorForTesting(subtype_, previous_); }
    StandInScope(const StandInScope&) = delete;
    StandInScope& operator=(const StandInScope&) = delete;

private:
    int32_t subtype_;
    filter_creation::Creator previous_;
};

} // namespace filter_test
