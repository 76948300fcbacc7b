#pragma once
// Positions inside a zone's sample that the loader and the editors share:
// frames moved by an edit, the sample window (a start frame and an end offset
// counted back from the last frame) and the snapping of a marker to the
// nearest slice.

#include <cstdint>
#include <optional>

class BZone;

// Where frame `x` goes when `delta` frames are inserted before (delta > 0) or
// removed from (delta < 0) `position` on; a removed frame goes to the first
// frame after the removed range.
int64_t FollowFrameShift(int64_t x, int64_t position, int64_t delta);

// Frames kept between the sample window's start and end.
constexpr int32_t kMinSampleWindow = 4;

// The start made at least 0 and short of the end by the window; a sample of
// fewer frames than the window keeps its start at 0.
int32_t ClampSampleStart(int64_t start, int64_t length, int32_t endOffset);
// The end offset made 0 or negative, and at least the window past the start
// where the sample has room for it: never past the last frame.
int32_t ClampSampleEnd(int64_t endOffset, int64_t length, int32_t start);

// The slice position nearest to `target`, the first of equal distances
// winning; none without slices.
std::optional<int32_t> NearestSlice(const BZone& zone, int64_t target);
