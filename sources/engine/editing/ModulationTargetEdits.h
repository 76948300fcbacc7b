#pragma once
// One more target for an internal modulator, in the edited group and in
// every selected group that holds the same modulator (found by its
// modulation id) with a matching target slot. Either every such modulator
// gets the target or none does: the groups are all checked before the
// first changes. Editing thread; the edit holds the slot's edit lock.

#include <cstdint>

class BEngine;

// Internal modulator slot 0..15 of the edited group; `targetSlot` is the
// insert-effect slot of an effect parameter, the modulator slot of a
// modulator parameter, -1 for a group parameter. 0, or -1 (nothing changed)
// when the edited slot holds no modulator with a target or one of the
// modulators to extend has 16 targets already. Every extended modulator
// then carries one new modulation id.
int32_t AddModulatorTarget(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                           int32_t parameterId, int32_t targetSlot);
