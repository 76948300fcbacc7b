#pragma once
// The Chimer's transfer curves: 256 (value, slope) entries over the drive
// range 0..255, slope i = value i+1 - value i. Entry 0 repeats entry 1 with
// slope 0, so each curve is flat below 1; beyond 255 it runs on along the
// last entry's slope. Constant data, read by the render.

#include <array>
#include <cstdint>

namespace OV::DSP {

struct ChimerCurveEntry {
    float value;
    float slope;
};

using ChimerCurve = std::array<ChimerCurveEntry, 256>;

// Curve 7 (the power pair), 8 (preamp triode), 9 and 10 (the inverter's
// halves); null for any other index.
const ChimerCurve* GetTransferCurve(int32_t index);

} // namespace OV::DSP
