#pragma once
// The wave editor's loop tools over a zone or the selected zones: the best
// loop end near the current one, every loop point moved by a frame, and one
// zone's loops copied to the others. Editing thread; each loop change goes
// through the loop edits, so the voices take it between two blocks. The
// callers record the undo step.

#include <cstdint>

class BEngine;
class BSample;

// The loop end (a frame position) whose waveform after it best continues the
// one after the loop start, searched over `searchFrames` frames beyond the
// current end: a candidate crosses the start's level with its slope and
// scores the correlation of the next frames (up to 512) with the start's.
// The current end when the search has less than 256 frames of room or no
// candidate qualifies.
int64_t FindLoopEnd(const BSample& sample, int64_t start, int64_t length, int64_t searchFrames);
// The zone's loop takes the end found for it, unsnapped (one undo step of its
// own); -1 without zone, sample or loop.
int32_t SetZoneLoopEndFound(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop,
                            int64_t searchFrames);

// Every loop of the selected zones (`zoneSelector` -1; any other value: of
// every zone with a sample) without a slice grid moves its end (`moveEnds`)
// or its start by `delta` frames, a moved start keeping the loop's end. The
// loops then fit the sample; one undo step. The number of zones changed.
int32_t NudgeZoneLoops(BEngine& engine, int32_t programIndex, int32_t zoneSelector, bool moveEnds, int8_t delta);

// The source zone's eight loops (mode and option; for a playing loop also its
// start, length, count and crossfade, never its tuning) to every other
// selected zone. The number of zones changed.
int32_t CopyZoneLoopSettings(BEngine& engine, int32_t programIndex, int32_t sourceZoneIndex);
