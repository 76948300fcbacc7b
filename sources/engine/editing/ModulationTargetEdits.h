#pragma once
// Modulation assignments made from a parameter's modulation menu: a new
// external source or internal modulator on the parameter, and one more
// target for an internal modulator, in the edited group and in every
// selected group whose target slot holds what the edited group's does. All
// groups of one edit share one new modulation id. Editing thread; each edit
// holds the slot's edit lock.

#include <cstdint>

class BEngine;
class BGroup;
class BParModBase;

// The group's first free external modulation slot: one with no block, no
// target in use, or no source chosen; -1 when all 32 are taken.
int32_t FirstFreeExternalSlot(BGroup& group);
// The block's one assignment: the parameter at the target slot, intensity 1.
void SetSingleModulationTarget(BParModBase& block, int32_t parameterId, int32_t targetSlot);

// Internal modulator slot 0..15 of the edited group; `targetSlot` is the
// insert-effect slot of an effect parameter, the modulator slot of a
// modulator parameter, -1 for a group parameter. 0, or -1 (nothing changed)
// when the edited slot holds no modulator with a target or one of the
// modulators to extend has 16 targets already. Every extended modulator
// then carries one new modulation id.
int32_t AddModulatorTarget(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                           int32_t parameterId, int32_t targetSlot);

// External source `sourceKind` (BParExternalMod::SourceKind; `controller` the
// controller number of kind kController, the script value of kScriptValue) on
// the parameter, in the first free external slot of each group it reaches
// (the edited one always, others when selected and matching); a group without
// a free slot is left out. 0, -1 for a bad index or source kind (nothing changed).
int32_t AssignExternalModulation(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t sourceKind,
                                 int32_t controller, int32_t parameterId, int32_t targetSlot);
// A new internal modulator of `kind` (BParInternalMod::Kind 1..5; `subKind`
// the LFO waveform or the envelope type) on the parameter, as above in the
// first free internal slot. A modulator parameter in another group goes to
// that group's copy of the edited group's modulator at the target slot (same
// modulation id and type). 0, -1 for a bad index or kind.
int32_t AssignInternalModulator(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t kind,
                                int32_t subKind, int32_t parameterId, int32_t targetSlot);

// Removes assignment `assignment` of internal modulator `modulatorSlot`
// (0..15), or the whole modulator for -1; a modulator left without entries
// goes too, and whatever aimed at a removed modulator with it. Unless
// `thisGroupOnly`, the same in every other selected group whose modulator of
// the same modulation id and type has an entry with the same target. 0, or -1
// (nothing changed) when the slot holds no modulator with a target or the
// index is out of its entries. Records no undo step.
int32_t RemoveModulationAssignment(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                                   int32_t assignment, bool thisGroupOnly);
// The same for external entry `entry` (0..31).
int32_t RemoveExternalModulation(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t entry,
                                 int32_t assignment, bool thisGroupOnly);
