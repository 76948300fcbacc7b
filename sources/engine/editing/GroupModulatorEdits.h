#pragma once
// A group's internal modulator as its panel edits it: taking it out of every
// group selected for editing that has it, its name, the "Mod" flag that
// shows its routing rows and the step modulator's snap flag. Modulator slots
// are 0..15. Editing thread; a bad index, a slot without a modulator with a
// target, or a missing program changes nothing.

#include <cstdint>
#include <string>

class BEngine;

// Removes the modulator of the slot from the group and from each group
// selected for editing that holds its copy (same modulation id and type, in
// any slot); whatever aimed at it goes with it. The number of groups it left (0: nothing changed).
int32_t RemoveGroupModulator(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot);

// The modulator's own name; empty without one.
std::string GetGroupModulatorName(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot);
// Renames it here and in the groups selected for editing that hold its copy.
// False when the slot holds no modulator.
bool SetGroupModulatorName(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot,
                           const std::string& name);

// The "Mod" flag: the modulator's routing rows are shown. Stored with it.
bool IsGroupModulatorRowsShown(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot);
bool SetGroupModulatorRowsShown(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot, bool shown);

// The step modulator's snap to twelfths in its editor; false for other kinds.
bool IsStepModulatorSnapped(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot);
bool SetStepModulatorSnapped(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot, bool snapped);
