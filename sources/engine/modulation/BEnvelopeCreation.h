#pragma once
// The envelopes of a group's modulation slots: created in the engine pool by
// kind and target count, and given the settings of their parameter blocks.

#include <cstdint>

class BContMod;
class BParInternalMod;
struct BModuleSlot;

// Fills `slot` with the envelope of `kind` (the envelope block's type: 0
// AHDSR, 1 multi-stage, 2 DBD) with room for `targetCount` (1..16) targets. Other kinds and
// counts create nothing.
void CreateEnvelopeModulator(BModuleSlot& slot, int32_t kind, int32_t targetCount);

// Writes the block's bypass flag and envelope settings into `module`, times
// converted at `tempo` (beats per minute). A module of another class than the
// block's envelope type only takes the bypass flag.
void ApplyEnvelopeParameters(const BParInternalMod& block, BContMod& module, float tempo);
