#pragma once
// The single state-variable filters: each wraps its core and turns the
// filter subtype into the core's mode ("SV LP1" 36 ... "SV Notch 6" 54).

#include "engine/filters/cores/FilterSV.h"
#include "engine/filters/BFilterTemplateIDSPCore.h"

#include <cstdint>

// 36 low-pass, 37 high-pass; cutoff on core parameter 0, resonance on 1.
class BFilterSV1 : public BFilterTemplateIDSPCore<OV::TESSAROFX::FilterSV1> {
public:
    BFilterSV1() : BFilterTemplateIDSPCore(0, 1) {}

protected:
    void ApplyFilterType(int32_t subtype) override;
};

// 40 low-pass, 41 band-pass, 42 high-pass; cutoff on 1, resonance on 2.
class BFilterSV2 : public BFilterTemplateIDSPCore<OV::TESSAROFX::FilterSV2> {
public:
    BFilterSV2() : BFilterTemplateIDSPCore(1, 2) {}

protected:
    void ApplyFilterType(int32_t subtype) override;
};

// The mode setter the four- and six-pole filters share: subtypes first ..
// first + 3 are low-pass, band-pass, high-pass and notch, any other low-pass.
int32_t SVFourWayModeOfSubtype(int32_t subtype, int32_t firstSubtype);

// The four- and six-pole filters: subtypes FirstSubtype .. + 3, cutoff on core
// parameter 0, resonance on 1.
template <class Core, int32_t FirstSubtype>
class BFilterSVFourWay : public BFilterTemplateIDSPCore<Core> {
public:
    static constexpr int32_t kFirstSubtype = FirstSubtype;

    BFilterSVFourWay() : BFilterTemplateIDSPCore<Core>(0, 1) {}

protected:
    void ApplyFilterType(int32_t subtype) override
    {
        this->core.setMode(SVFourWayModeOfSubtype(subtype, kFirstSubtype));
    }
};

// 45 to 48.
class BFilterSV4 : public BFilterSVFourWay<OV::TESSAROFX::FilterSV4, 45> {};

// 51 to 54.
class BFilterSV6 : public BFilterSVFourWay<OV::TESSAROFX::FilterSV6, 51> {};
