#pragma once
// Block routines over pairs of channels for the console cores' kernels, and
// the export of the equaliser's active sections for drawing its response.
// Inputs are widened to double, every section runs in double precision and
// only what is stored is rounded to float. Each frame is read before it is
// written, so outputs may be the inputs.

#include "dsp/BiquadSection.h"

#include <cstdint>

namespace OV::DSP::CSL {

class G_EQ;

// One section per channel.
void processStereoSection(const float* inL, const float* inR, float* outL, float* outR, BiquadSection& sectionL,
                          BiquadSection& sectionR, uint32_t frames);

// Two sections per channel; the first's output reaches the second unrounded.
void processStereoCascade(const float* inL, const float* inR, float* outL, float* outR, BiquadSection& firstL,
                          BiquadSection& firstR, BiquadSection& secondL, BiquadSection& secondR, uint32_t frames);

// The coefficients of the sections the equaliser runs for `channel`, in
// processing order, into destination (room for G_EQ::kMaxChainLength);
// returns their number. Only b0, b1, b2, a1 and a2 are written.
int32_t exportEqualiserSections(const G_EQ& equaliser, int32_t channel, BiquadSection* destination);

} // namespace OV::DSP::CSL
