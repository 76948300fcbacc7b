#pragma once
// Base of the filters built on a DSP core: the filter subtype and the two
// routed parameter indices that cutoff and resonance reach the core through.
// The core itself and its parameter table live in OV::IDSPCoreWrapper.

#include "engine/filters/BFilterBase_MF.h"

#include <cstdint>

class BFilterBase_IDSPCore : public BFilterBase_MF {
public:
    BFilterBase_IDSPCore(int32_t cutoffIndex, int32_t resonanceIndex)
        : firstRoutedIndex(cutoffIndex), secondRoutedIndex(resonanceIndex)
    {
    }

    // The core runs no legacy spans and no legacy coefficient update.
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override {}
    void UpdateCoefficients(float cutoff, float resonance) override {}

    // Remembers the subtype and hands the core its mode.
    virtual void SetFilterType(int32_t subtype);
    virtual void SetCutoffAndResonance(float cutoff, float resonance);
    virtual void BindCutoffModulation(const float* values, uint8_t hold) = 0;
    virtual void BindResonanceModulation(const float* values, uint8_t hold) = 0;
    virtual void SetCoreParameter(int32_t index, float value) = 0;
    // Per-tick values for a core parameter beyond the two routed ones; null unbinds.
    virtual void BindCoreModulation(int32_t index, const float* values) = 0;
    float GetCoreParameter(int32_t index) const override = 0;

    int32_t firstRoutedIndex;
    int32_t secondRoutedIndex;
    // The subtype last set; -1 before any.
    int32_t filterType = -1;

protected:
    // Subtype to core mode through the core's own mode setter; a subtype
    // outside the class's range selects mode 0.
    virtual void ApplyFilterType(int32_t subtype) = 0;
};
