#pragma once
// A loop's bounds clamped to its sample, inline for the sampler's blocks,
// which ask every span.

#include "engine/patch/BLoop.h"

#include <algorithm>
#include <cstdint>

namespace voice_playback {

// A sample under 4 frames has no room for a loop: it starts at 0.
inline int32_t LoopStartIn(const BLoop& loop, int32_t length)
{
    return std::clamp(loop.liveStart, 0, std::max(length - 4, 0));
}

inline int32_t LoopEndIn(const BLoop& loop, int32_t length, int32_t start)
{
    // The room left is measured from the clamped start, so that a loop
    // starting before the sample cannot end past it.
    const int32_t room = length - start;
    const int32_t held = std::clamp(loop.liveLength, 0, room);
    return std::min(start + std::max(held, 4), length);
}

// The loop's bounds in playback frames of a voice playing in `direction`
// (mirrored backwards) through a sample of `length` frames.
inline void LoopRegionIn(const BLoop& loop, int32_t length, int32_t direction, int32_t& start, int32_t& end)
{
    const int32_t first = LoopStartIn(loop, length);
    const int32_t last = LoopEndIn(loop, length, first);
    start = direction >= 0 ? first : length - last;
    end = direction >= 0 ? last : length - first;
}

} // namespace voice_playback
