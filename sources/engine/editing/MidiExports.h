#pragma once
// Files the user names from an instrument's data: its MIDI object as a
// Standard MIDI File, a zone's slices as one, and a modulation target's shape
// as a text table. UI thread; they read the instrument and change nothing, and
// a failed export leaves what was at the path.

#include <cstdint>
#include <string>
#include <vector>

class BEngine;
class BPath;

// Export area `index` of the MIDI object of instrument `programIndex` (below
// 0: the rack's) saved as a MIDI file, named after the area when
// `destination` is a folder, else under the file's own name, with the
// extension "mid" either way. False for a missing instrument, object or
// area, or a file that cannot be written.
bool SaveMidiObject(BEngine& engine, int32_t programIndex, const BPath& destination, uint32_t index);

// A note a slice of the zone's slice table (see BZone::ExportSlicesAsMidiFile):
// the tempo the notes were timed at, 0 when nothing was written.
double ExportZoneSlicesAsMidi(BEngine& engine, int32_t programIndex, int32_t zoneIndex, const BPath& file,
                              const std::string& trackName, const std::vector<int16_t>& notes, int32_t numerator,
                              int32_t denominator, float gapMs, double tempo);

// The 128 values of target `target` of modulator slot `slot` (0-15 internal,
// 16-47 external) of group `groupIndex`, one line "NNN -> value" each. False
// for an unused slot or target, a target without a shape, or a failed write.
bool ExportModulationTable(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t target,
                           const BPath& file);
