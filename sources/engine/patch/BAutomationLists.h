#pragma once
// The rack slot's lookup lists of its automation assignments: one list per
// MIDI controller (0..127) and per host automation id (0..1023), chaining the
// records of the slot's own array, then of each of its instruments' arrays
// and their groups' arrays through the records' list hooks.

#include <cstdint>

class BAutomationObject;
class BProgramContainer;
struct BSlotListHead;

// Empties every list and links the slot's records anew. Editing thread: takes
// the slot's lock, so the audio thread skips the slot meanwhile. A record of
// another kind, or with a number outside its kind's lists, joins no list.
void RebuildSlotAutomationLists(BProgramContainer& container);
// Empties every list, under the slot's lock: before the records they reach
// are freed.
void ClearSlotAutomationLists(BProgramContainer& container);

// The list of `kind` and `number`; null when the record would join none.
BSlotListHead* FindAutomationList(BProgramContainer& container, int32_t kind, int32_t number);
