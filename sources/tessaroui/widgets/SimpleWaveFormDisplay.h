#pragma once
// A column display whose values its owner supplies: one (minimum, maximum)
// pair per pixel column, drawn about a centre line.

#include "vux/core/src/controls/Control.h"

#include <cstdint>
#include <vector>

class SimpleWaveFormDisplay : public OV::VUX::Control {
public:
    static const char* TypeName() { return "SimpleWaveFormDisplay"; }

    SimpleWaveFormDisplay() { setTypeName(TypeName()); }

    void draw(OV::UIA::Picture& picture) override;

    // Pairs of values in -1..1, column x at 2x and 2x + 1; columns beyond
    // the pairs stay empty.
    std::vector<float> columnValues;
    uint32_t waveColour = 0xff9ec4ca;
};
