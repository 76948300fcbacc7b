/*
 * Keeps positions inside a sample valid when frames move or the window is edited. The sums run in
 * 64 bits and the two window functions narrow only after their last clamp, so large inputs cannot
 * wrap.
 */
#include "engine/patch/ZonePositions.h"

#include "engine/patch/BZone.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

int64_t FollowFrameShift(int64_t x, int64_t position, int64_t delta)
{
    // With position 100 and delta -20, x 110 becomes 120 here and 100 after the shift below.
    if (delta < 0 && x >= position && x < position - delta)
        x = position - delta;
    return x >= position ? x + delta : x;
}

int32_t ClampSampleStart(int64_t start, int64_t length, int32_t endOffset)
{
    start = std::max<int64_t>(start, 0);
    if (start + kMinSampleWindow >= length + endOffset)
        start = length + endOffset - kMinSampleWindow;
    return static_cast<int32_t>(std::clamp<int64_t>(start, 0, std::numeric_limits<int32_t>::max()));
}

int32_t ClampSampleEnd(int64_t endOffset, int64_t length, int32_t start)
{
    endOffset = std::min<int64_t>(endOffset, 0);
    // Length 100 with start 98 gives offset 2, which the last clamp brings back to 0.
    if (length + endOffset < int64_t{start} + kMinSampleWindow)
        endOffset = int64_t{start} + kMinSampleWindow - length;
    return static_cast<int32_t>(std::clamp<int64_t>(endOffset, std::numeric_limits<int32_t>::min(), 0));
}

std::optional<int32_t> NearestSlice(const BZone& zone, int64_t target)
{
    std::optional<int32_t> best;
    for (const BZone::Slice& slice : zone.slices)
        if (!best || std::llabs(slice.position - target) < std::llabs(*best - target))
            best = slice.position;
    return best;
}
