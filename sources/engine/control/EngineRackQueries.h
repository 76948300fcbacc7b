#pragma once
// Questions about the rack's objects that start from the engine, for the
// parameter access by id; each changes nothing and answers neutrally for an
// index that is not there.

#include <cstdint>

class BEngine;
class BSoundObj;

// Milliseconds of the group's reference zone (the group's current zone when
// it still belongs to the group, else its first active zone, else its first
// zone): (frames + end offset - start offset) / rate x 1000. 1.0 when the
// group has no zone or the zone has no sample.
float GetGroupReferenceLength(BEngine& engine, int32_t programIndex, int32_t groupIndex);

// Lists the active rack slots that take MIDI channel `channel` (port x 16 +
// channel); returns how many were listed (at most `capacity`).
int32_t CollectSlotsForMidiChannel(BEngine& engine, int32_t channel, int32_t* slots, int32_t capacity);

// The unit in service in a group's insert slot (group 0 or more) or in an
// insert bus's slot (chain selectors 3..18); null when none runs there.
BSoundObj* FindRunningFilter(const BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainSelector,
                             int32_t slot);

// A typed cutoff read by the running filter of that place in its own scale
// (group -1 with bus 0..15 for a bus's chain); 0 when no filter with a cutoff
// runs there or the text reads as nothing.
float ParseFilterCutoffText(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t bus,
                            int32_t slotIndex, const char* text);
