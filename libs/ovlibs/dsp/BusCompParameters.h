#pragma once
// The bus compressor's eleven parameter records as every core starts them:
// threshold and make-up on their measured curves, the step switches on 0..5
// at the placeholder 2, the switches and levels on 0..1. Built once on first
// use and read-only after: each core copies them and keeps its own values.

#include "dsp/CurveParameter.h"

#include <array>

namespace OV::DSP::CSL {

// Any thread; the first call builds the table.
const std::array<CurveParameter, 11>& busCompParameters();

} // namespace OV::DSP::CSL
