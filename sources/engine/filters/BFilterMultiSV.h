#pragma once
// The dual state-variable filters "SV Par. LP/HP" (57), "SV Par. BP/BP" (58)
// and "SV Ser. LP/HP" (59): centre cutoff on core parameter 0, resonance on
// 1, the distance of the two cutoffs on 2 (set by the group's parameters).

#include "engine/filters/cores/FilterMultiSV.h"
#include "engine/filters/BFilterTemplateIDSPCore.h"

#include <cstdint>

class BFilterMultiSV : public BFilterTemplateIDSPCore<OV::TESSAROFX::FilterMultiSV> {
public:
    static constexpr int32_t kDistanceParameter = OV::TESSAROFX::FilterMultiSV::Distance;

    BFilterMultiSV() : BFilterTemplateIDSPCore(0, 1) {}

protected:
    void ApplyFilterType(int32_t subtype) override;
};
