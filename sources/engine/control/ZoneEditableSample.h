#pragma once
// A zone whose sample the editor cannot change in place (a compressed file,
// or one inside a monolith or container) gets a WAV copy to edit instead.

#include <cstdint>

class BProgram;
class BZone;
class BZoneEditor;

// After asking the user: writes the zone's sample as a WAV file beside the
// sample (or beside its container) and plays that instead. True when the zone
// now has a sample the editor can change in place; on a refusal or failure the
// zone keeps its sample.
bool MakeSampleEditable(BZone& zone, BProgram& program, int32_t programIndex, BZoneEditor& editor);
