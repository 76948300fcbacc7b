#pragma once
// A filter built on a DSP core: the adapter in its filter form, with cutoff
// and resonance routed to two core parameters and the core's own converters
// and response behind the filter interface.
//
// Core, beyond the adapter's needs: the static converters normalizedValue and
// displayValue (index, value) and getMagnitudeResponse (values, count).

#include "engine/filters/BFilterBase_IDSPCore.h"
#include "engine/effects/IDSPCoreWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

template <class Core>
class BFilterTemplateIDSPCore : public OV::IDSPCoreWrapper<Core, BFilterBase_IDSPCore> {
public:
    using Wrapper = OV::IDSPCoreWrapper<Core, BFilterBase_IDSPCore>;

    BFilterTemplateIDSPCore(int32_t cutoffIndex, int32_t resonanceIndex) : Wrapper(cutoffIndex, resonanceIndex) {}

    // Preparing gave the core its default mode again.
    void SetValue(float sampleRate) override
    {
        Wrapper::SetValue(sampleRate);
        if (this->filterType >= 0)
            this->ApplyFilterType(this->filterType);
    }

    // Without input a resonant core still rings: the filter sounds until the
    // output of its last block has fallen below the silence level, so that
    // the voice it ends is not cut with the filter full. Measured only then:
    // a filter with input sounds anyway.
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override
    {
        Wrapper::ProcessBlock(context, overwrite);
        tailPeak = 0.0f;
        if (this->inputActive != 0)
            return;
        const int32_t frames = std::clamp(this->blockLength, 0, BEffectBase::kProcessFrames);
        const int32_t channels = std::clamp(this->outputChannelCount, 0, BEffectBase::kMaxChannels);
        for (int32_t ch = 0; ch < channels; ++ch)
            for (int32_t i = 0; i < frames; ++i)
                tailPeak = std::max(tailPeak, std::fabs(context.scratch[ch][i]));
    }

    bool IsSounding() const override
    {
        return Wrapper::IsSounding() || tailPeak > BFilterBase_MF::kRingingThreshold;
    }

    void GetMagnitudeResponse(double* values, int32_t count) override { this->core.getMagnitudeResponse(values, count); }

    float CutoffFromHz(float hz) override
    {
        return Core::normalizedValue(static_cast<uint32_t>(this->firstRoutedIndex), hz);
    }

    float GetCutoff() const override { return this->GetParameter(this->firstRoutedIndex); }
    float GetResonance() const override { return this->GetParameter(this->secondRoutedIndex); }

    // The core's own display of the cutoff: core filters never write omega.
    float GetCutoffHz() const override
    {
        return Core::displayValue(static_cast<uint32_t>(this->firstRoutedIndex), GetCutoff());
    }

    void BindCutoffModulation(const float* values, uint8_t hold) override
    {
        this->BindParameter(this->firstRoutedIndex, values);
    }

    void BindResonanceModulation(const float* values, uint8_t hold) override
    {
        this->BindParameter(this->secondRoutedIndex, values);
    }

    void SetCoreParameter(int32_t index, float value) override { this->SetParameter(index, value); }
    void BindCoreModulation(int32_t index, const float* values) override { this->BindParameter(index, values); }
    float GetCoreParameter(int32_t index) const override { return this->GetParameter(index); }

    // The largest output of the last block rendered without input.
    float tailPeak = 0.0f;
};
