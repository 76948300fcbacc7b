#pragma once
// "Ladder LP1" .. "Ladder Notch" (subtypes 22 to 33): the ladder core behind
// the core-filter adapter, mode = subtype - 22. BFilterSimpleLP is the
// low-pass half of "Simple LP/HP" over the wider-range ladder. Cutoff is core
// parameter 1, resonance 2, drive 0 and the oversampling flag 3; while
// oversampling the resamplers delay the signal by GetLatency frames.

#include "engine/filters/BFilterTemplateIDSPCore.h"
#include "engine/filters/cores/FilterLadder.h"

#include <cstdint>

class BFilterLadder : public BFilterTemplateIDSPCore<OV::TESSAROFX::FilterLadder> {
public:
    static constexpr int32_t kFirstSubtype = 22;
    static constexpr int32_t kLastSubtype = 33;

    BFilterLadder() : BFilterTemplateIDSPCore(1, 2) {}

    // Two-times oversampling from the next render on; any non-zero byte is on.
    void SetLadderOversampling(uint8_t flag) { SetCoreParameter(3, static_cast<float>(flag)); }

protected:
    void ApplyFilterType(int32_t subtype) override;
};

class BFilterSimpleLP : public BFilterTemplateIDSPCore<OV::TESSAROFX::FilterLadderExtRange> {
public:
    BFilterSimpleLP() : BFilterTemplateIDSPCore(1, 2) {}

    // The low-pass half's part of the combined display: overwrite false multiplies in.
    void GetPartResponse(double* values, int32_t count, bool overwrite)
    {
        core.getMagnitudeResponse(values, count, overwrite);
    }

protected:
    // No subtype of its own, so mode 0 as for any foreign subtype.
    void ApplyFilterType(int32_t subtype) override { core.setMode(0); }
};
