#pragma once
// "Daft LP" (62) and "Daft HP" (63): the Daft core behind the core-filter
// adapter, cutoff on core parameter 1, resonance on 2, drive on 0. Its
// resamplers delay the signal by GetLatency frames.

#include "engine/filters/BFilterTemplateIDSPCore.h"
#include "engine/filters/cores/FilterDaft.h"

#include <cstdint>

class BFilterDaft : public BFilterTemplateIDSPCore<OV::TESSAROFX::FilterDaft> {
public:
    static constexpr int32_t kLowPassSubtype = 62;
    static constexpr int32_t kHighPassSubtype = 63;

    BFilterDaft() : BFilterTemplateIDSPCore(1, 2) {}

protected:
    void ApplyFilterType(int32_t subtype) override;
};
