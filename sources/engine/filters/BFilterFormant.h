#pragma once
// The formant filters ("Formant I", "Formant II", subtypes 66 and 67) over the
// formant core: vowel position on core parameter 0, sharpness on 2, the
// formant shift on 1 (set by the group parameter computation).

#include "engine/filters/BFilterTemplateIDSPCore.h"
#include "engine/filters/cores/FilterFormant.h"

#include <cstdint>

class BFilterFormant : public BFilterTemplateIDSPCore<OV::TESSAROFX::FilterFormant> {
public:
    static constexpr int32_t kSecondSetSubtype = 67;

    BFilterFormant() : BFilterTemplateIDSPCore(0, 2) {}

    // Preparing anew left the formants ramping in from 0 on a sounding
    // filter; they start at the re-sent vowel instead.
    void SetValue(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    // A vowel position has no frequency.
    float CutoffFromHz(float hz) override { return 0.0f; }
    float GetCutoffHz() const override { return BFilterBase_MF::GetCutoffHz(); }

protected:
    // Subtype 67 selects the second vowel set, any other the first.
    void ApplyFilterType(int32_t subtype) override;
};
