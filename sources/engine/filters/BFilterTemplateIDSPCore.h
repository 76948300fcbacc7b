#pragma once
// A filter built on a DSP core: the adapter in its filter form, with cutoff
// and resonance routed to two core parameters and the core's own converters
// and response behind the filter interface.
//
// Core, beyond the adapter's needs: the static converters normalizedValue and
// displayValue (index, value) and getMagnitudeResponse (values, count).

#include "engine/filters/BFilterBase_IDSPCore.h"
#include "engine/effects/IDSPCoreWrapper.h"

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
};
