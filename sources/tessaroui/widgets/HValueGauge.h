#pragma once
// A see-through horizontal position marker: a two-pixel line with small
// wedges at both ends, shown while the value lies in 0..1. The owner writes
// the value and invalidates; only the old and new marker strips repaint.

#include "vux/core/src/controls/Control.h"

#include <cstdint>

class HValueGauge : public OV::VUX::Control {
public:
    HValueGauge() { setTypeName("HValueGauge"); }

    void draw(OV::UIA::Picture& picture) override;
    bool paint(OV::UIA::Picture& picture, const OV::GP::Region& region) override;
    bool getDirtyRegion(OV::GP::Region& region, uint32_t bits) const override;
    bool isTransparent() const override { return true; }
    bool getOpaqueRegion(OV::GP::Region& region) const override;

    // The marker's left column for the value, or -1 while it is hidden.
    int32_t markerPosition() const;

    uint32_t color = 0x60ffffff;
    float value = 0.0f;
    int32_t markerX = -1;
};
