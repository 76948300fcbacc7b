#pragma once
// The step modulator of a group's modulation slot: created in the engine pool
// by its mode and target count, and given the settings of its parameter block.

#include <cstdint>

class BContMod;
class BParInternalMod;
struct BModuleSlot;

// Fills `slot` with the step modulator of `mode` (only mode 0 exists) with
// room for `targetCount` (1..16) targets. Other modes and counts create
// nothing.
void CreateStepModulator(BModuleSlot& slot, int32_t mode, int32_t targetCount);

// Writes the block's bypass flag and step settings into `module`: step
// count, one-shot flag, the rate converted at `tempo` (beats per minute) and
// the step values below the count. A module of another class only takes the
// bypass flag. Allocates nothing, so it may run on the audio thread.
void ApplyStepModParameters(const BParInternalMod& block, BContMod& module, float tempo);
