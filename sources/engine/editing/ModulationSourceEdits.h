#pragma once
// Adding modulation sources to a parameter from the interface's menus, and
// the parameter's modulation target: the menus' names for the assignment
// edits, which record their own undo steps. Editing thread.

#include <cstdint>

class BEngineOperations;

// The descriptor table's target for ids 1..480; -1 for every other id and
// for parameters that are no modulation target.
int32_t GetModulationTargetId(int32_t parameterId);

// 0, or -1 when nothing was added (no free slot, a bad index).
int32_t AddInternalModulationSource(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                 int32_t sourceGroup, int32_t sourceSubtype, int32_t targetId, int32_t slot);
void AddExternalModulationSource(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                 int32_t sourceNumber, int32_t value, int32_t targetId, int32_t slot, bool singleGroup);
// -1 when the modulator has no free target, else the new target's index.
int32_t RouteExistingModulator(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                               int32_t modulatorIndex, int32_t targetId, int32_t slot, bool flag);
// The row of modulator slot `modulatorSlot` (0..15 internal, 16..47 the
// external entries) taken out in the edited group and its twins in the
// selected groups: an internal modulator's assignment, or the whole external
// entry; one undo step. -1 when nothing changed.
int32_t RemoveModulationSource(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                               int32_t modulatorSlot, int32_t assignment);
// Marks what must rebuild its modulation after one of the edits above (they
// rebuild what they change: nothing is left to mark).
void FlagModulationRebuild(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex, int32_t slot,
                           int32_t locationKind, int32_t targetId);
// The rescaler area of an assignment's row is shown (the entry's stored
// flag); modulator slot and assignment as above. False without the entry.
bool SetModulationRescalerExpanded(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                   int32_t modulatorSlot, int32_t assignment, bool expanded);
