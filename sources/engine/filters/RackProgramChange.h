#pragma once
// Two rack routines: a MIDI program change reaching the rack slots that
// listen on its channel, and an instrument taking a new rack index when it
// moves to another rack position.

#include <cstdint>

class BBank;
class BProgram;

namespace rack_helpers {

// Every slot listening on `channel` (0..15) or on all channels whose
// container is a bank selects `program`. An empty slot or a channel out of
// range changes nothing. Event stage of the audio thread; no lock.
void ApplyProgramChange(BBank& rack, int32_t channel, int32_t program);

// Tells a script slot of an instrument the instrument's new rack index, so
// that it resolves its instrument anew; installed by the script engine.
using ScriptSlotIndexHook = void (*)(BProgram& program, int32_t scriptSlot, int32_t rackIndex);
void SetScriptSlotIndexHook(ScriptSlotIndexHook hook);

// The instrument takes the rack index and tells each of its script slots.
// Editing thread, with the instrument's slot suspended.
void SetRackIndex(BProgram& program, int32_t rackIndex);

} // namespace rack_helpers
