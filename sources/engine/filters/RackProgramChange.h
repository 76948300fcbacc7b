#pragma once
// A MIDI program change reaching the rack slots that listen on its channel.

#include <cstdint>

class BBank;

namespace rack_helpers {

// Every slot listening on `channel` (0..15) or on all channels whose
// container is a bank selects `program`. An empty slot or a channel out of
// range changes nothing. Event stage of the audio thread; no lock.
void ApplyProgramChange(BBank& rack, int32_t channel, int32_t program);

} // namespace rack_helpers
