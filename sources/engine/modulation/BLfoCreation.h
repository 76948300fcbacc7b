#pragma once
// The LFOs of a group's modulation slots: created in the engine pool by
// waveform and target count, and given the settings of their parameter
// blocks.

#include <cstdint>

class BContMod;
class BParInternalMod;
struct BModuleSlot;

// Fills `slot` with the LFO of `waveform` (the LFO block's waveform, 0..6)
// with room for `targetCount` (1..16) targets. Other waveforms and counts
// create nothing.
void CreateLfoModulator(BModuleSlot& slot, int32_t waveform, int32_t targetCount);

// Writes the block's bypass flag and LFO settings into `module`, rates and
// the fade-in converted at `tempo` (beats per minute). A module that is no
// LFO only takes the bypass flag. Allocates nothing: it also runs on the
// audio thread when a tempo change is adopted.
void ApplyLfoParameters(const BParInternalMod& block, BContMod& module, float tempo);
