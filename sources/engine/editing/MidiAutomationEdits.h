#pragma once
// Assigning automation sources (MIDI controllers, host automation ids) to
// parameters as the interface asks, and walking the rack's assignments of one
// source. Editing thread; callers bracket changes with SuspendProgram (-1).

#include <cstdint>

class BAutomationObject;
class BEngineOperations;

// For a group of 0 or more also every other group selected for editing,
// unless singleGroup; for a negative group the instrument level, on every
// bus chain when `location` is a bus and the instrument links its buses.
// An equal assignment, or a number outside the kind's range, adds nothing.
void AssignMidiAutomation(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex, int32_t moduleSlot,
                          int32_t location, int32_t parameterId, int32_t kind, int32_t number, bool singleGroup);
// An instrument-level assignment on a bus chain of an instrument whose buses
// are linked goes from every bus chain. False when no assignment matched:
// callers that repeat it stop there.
bool RemoveAutomationAssignment(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                int32_t moduleSlot, int32_t location, int32_t parameterId, int32_t kind,
                                int32_t number);
// The assignment after `previous` (null: the first) of a MIDI controller
// (kind 1, 0..127) or host automation id (kind 2, 0..1023), rack slot by rack
// slot; null at the end or for a number outside its kind's range.
const BAutomationObject* FindAutomationAssignment(const BEngineOperations& engine, const BAutomationObject* previous,
                                                  int32_t number, int32_t kind);
