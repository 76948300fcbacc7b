#pragma once
// The kind key a processing unit carries for the block it was made for: a
// slot whose unit's key differs from its block's is rebuilt.

#include <cstdint>

class BParFX;
class BParSrcMode;

// ((type | 0x400) << 8) | the filter type for type 8, else 0; -1 for a missing
// block or one of type 0.
int32_t EffectTypeCode(const BParFX* block);

// Whether a slot of this type gets a second, sounding instance: the surround
// panner and the convolution effect sound from their main one.
bool EffectTypeHasSecondInstance(int32_t type);

// The kind key of the machine the block asks for: ((mode | 0x300) << 8) with
// bit 0 the "DC Filter" switch; -1 when the mode has no machine.
int32_t MachineKindKey(const BParSrcMode& block);
