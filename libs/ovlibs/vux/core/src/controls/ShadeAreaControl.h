#pragma once
// One colour over its rectangle, blended when the colour has alpha; shade
// areas lie above the ordinary controls.

#include "vux/core/src/controls/Control.h"

namespace OV::VUX {

class ShadeAreaControl : public Control {
public:
    static constexpr const char* kTypeName = "ShadeArea";
    static constexpr uint32_t kDefaultColour = 0xFF800000;

    ShadeAreaControl() { setTypeName(kTypeName); }

    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;
    bool isTransparent() const override { return (colour_ >> 24) < 0xFF; }
    void draw(UIA::Picture& picture) override;

    uint32_t getColour() const { return colour_; }
    void setColour(uint32_t colour);

protected:
    uint32_t colour_ = kDefaultColour;
    bool shown_ = true;
};

} // namespace OV::VUX
