#pragma once
// The console cores' parameter records, built once when the library loads
// and read-only afterwards, so any thread may convert with them at once.
// The equaliser's records carry its knob laws over the display ranges.

#include "dsp/KnobCurve.h"

#include <array>
#include <cstdint>

namespace OV::DSP::CSL {

inline constexpr int32_t kEqParameterRecords = 16;

const std::array<KnobCurve, kEqParameterRecords>& eqParameters();

// The record of an index, or null outside the table.
const KnobCurve* eqParameter(int32_t index);

} // namespace OV::DSP::CSL
