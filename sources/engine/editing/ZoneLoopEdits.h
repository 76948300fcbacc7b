#pragma once
// The loop editor's edits of one of a zone's eight loops: start, end, count,
// tuning, mode and cross-fade. Start and end snap to the zone's slices or to
// a crossing in the sample data. A streamed sample keeps what its voices read
// while a marker is dragged (defer) and takes the edited values on the call
// without it. Editing thread; every change of what the voices read is made
// with the slot suspended. Each returns 0, or -1 (nothing changed, the
// modification counter left) for a missing zone, a zone without sample or a
// loop number outside 0..7.

#include <cstdint>

class BEngine;
class BSample;
class BZone;

namespace zone_loop {
// The zone's loop snap mode.
inline constexpr int16_t kSnapNone = 0;
inline constexpr int16_t kSnapZeroCrossing = 1;
inline constexpr int16_t kSnapValueCrossing = 2;
} // namespace zone_loop

// The first frame from `from` on (forwards) or back from it where the
// sample's first channel passes `level` (between the frame before and this
// one), with `slope` +1 rising, -1 falling, 0 either way; -1 when the search
// leaves the sample first.
int32_t FindSampleCrossing(const BSample& sample, int64_t from, bool forwards, float level, int32_t slope);
// `position` moved as the zone's loop snap mode says (`reference`: the loop's
// other end, whose level and slope a value crossing matches); -1 when no
// crossing was found.
int64_t SnapLoopPoint(const BZone& zone, int64_t position, int64_t reference, bool forwards);

int32_t SetZoneLoopStart(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop, int32_t start,
                         bool forwards, bool snapToSlice, bool defer);
// `endOffset` counts from the loop's active start; a loop keeps 4 frames.
int32_t SetZoneLoopEnd(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop, int32_t endOffset,
                       bool forwards, bool snapToSlice, bool defer);
// As the two above without an undo step, for an edit that records one step
// for many loops.
int32_t MoveZoneLoopStart(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop, int32_t start,
                          bool forwards, bool snapToSlice, bool defer);
int32_t MoveZoneLoopEnd(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop, int32_t endOffset,
                        bool forwards, bool snapToSlice, bool defer);
// 0 repeats without limit.
int32_t SetZoneLoopCount(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop, int32_t count);
// The loop plays at 2^value times its pitch.
int32_t SetZoneLoopTuning(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop, float value);
// Machines that cannot play backwards drop the alternating option.
int32_t SetZoneLoopMode(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop, int32_t mode,
                        bool alternating);
int32_t SetZoneLoopXfade(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop, int32_t frames,
                         bool defer);
// The loop back to a cleared record: no start, length, count, mode,
// alternating option or cross-fade, tune 1.0, the record's stored version.
int32_t ResetZoneLoop(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop);
