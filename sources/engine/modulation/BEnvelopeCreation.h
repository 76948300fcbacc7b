#pragma once
// Creation of an envelope modulator in a group's module slot.

#include <cstdint>

struct BModuleSlot;

// Fills `slot` with the envelope of `kind` (0 AHDSR, 2 DBD) with
// `targetCount` (1..16) targets; other kinds and counts create nothing.
void CreateEnvelopeModulator(BModuleSlot& slot, int32_t kind, int32_t targetCount);
