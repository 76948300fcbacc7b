#pragma once
// The marker tables the source machines read, computed from a sample's first
// channel: period markers (tone and time machine), pitch marks (time
// machine 2, one table per grain setting) and the wavetable source mode's
// table set, which is made and published the same way. Off the audio thread; reads go
// through the sample's offline reader, a frame that cannot be read counts 0.

#include <cstdint>

class BSample;
class SliceTable;

// Frames [first, first + count) of channel 0 into `out`; frames outside the
// sample, frames of a block that cannot be read and values that are not
// finite count 0.
void ReadMarkerFrames(BSample& sample, int64_t first, int32_t count, float* out);

// Markers one lag of the best waveform match apart, each with the RMS of the
// frames up to the next; the table closes with the sample length. False (the
// table emptied) for a sample without frames or without a rate.
bool ComputePeriodMarkers(SliceTable& table, BSample& sample);
// Pitch marks for grain setting 0 to 4, opened by a mark at 0 and closed by
// the sample length; false (the table emptied) for another setting or a
// sample without frames or without a rate.
bool ComputePitchMarks(SliceTable& table, BSample& sample, int32_t grainSetting);

// The sample's table of `flag` (kFlagPeriodMarkers, kFlagPitchMarks << k or
// kFlagWavetableData) computed and published unless it is there already. Tables are made one at a
// time process-wide, so two threads never write the same one. True when the
// table is there afterwards. The sample's data must be resident.
bool PrepareSampleMarkerTable(BSample& sample, uint32_t flag);
// For a sample whose data is not there yet: the table of `flag` is wanted,
// and PrepareWantedMarkerTables makes it once the data has arrived.
void RequestSampleMarkerTable(BSample& sample, uint32_t flag);
// The loader's side: the wanted tables of a resident sample are made.
void PrepareWantedMarkerTables(BSample& sample);
