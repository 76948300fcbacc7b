#pragma once
// Turns raw wave data into a wavetable's table set: per frame of 2048 samples
// a mip set of the frame, one of its quadrature copy (every harmonic shifted
// by -90 degrees) and the frame's DC. Allocates and plans transforms: load
// time only, never on the audio thread. Safe to call from several threads.

#include "dsp/WavetableData.h"

#include <cstdint>

namespace OV::DSP {

// Up to 256 frames: above 524288 samples the first 256 frames, from 2048 on
// sampleCount / 2048 frames (a partial last frame is dropped), below that one
// frame zero-padded to 2048. Null samples or a negative count leave the three
// containers empty. Replaces what `result` held.
void buildWavetableMips(WavetableMips& result, const float* samples, int64_t sampleCount);

// How many frames buildWavetableMips makes of sampleCount samples.
int32_t wavetableFrameCount(int64_t sampleCount);

} // namespace OV::DSP
