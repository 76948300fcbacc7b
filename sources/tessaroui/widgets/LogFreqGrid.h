#pragma once
// The background grids of the frequency-response displays: ten octaves over
// the width on a logarithmic axis (about 21.5 Hz to 22050 Hz), dotted
// vertical lines at fixed frequencies; the plain grid adds three dotted
// horizontal lines, the other one lines at every step of each decade with
// the decades brighter. The panels lay a graph display over them. UI thread.

#include "vux/core/src/controls/Control.h"

#include <cstdint>

class LogFreqGrid : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "LogFreqGrid";
    static const char* TypeName() { return kTypeName; }

    LogFreqGrid() { setTypeName(kTypeName); }
    void draw(OV::UIA::Picture& picture) override;

    // Where a frequency's line lies.
    static int32_t ColumnOf(double frequency, int32_t left, int32_t width);

    uint32_t backgroundColour = 0xFF272727;
    uint32_t lineColour = 0xFF494949;

protected:
    void drawDottedVLine(OV::UIA::Picture& picture, double frequency, uint32_t colour) const;
};

class LogFreqGridNoHorz : public LogFreqGrid {
public:
    static constexpr const char* kTypeName = "LogFreqGridNoHorz";
    static const char* TypeName() { return kTypeName; }

    LogFreqGridNoHorz() { setTypeName(kTypeName); }
    void draw(OV::UIA::Picture& picture) override;

    uint32_t decadeColour = 0xFF595959;
};
