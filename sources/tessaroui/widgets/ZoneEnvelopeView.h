#pragma once
// The zone envelope page's view of a zone's sample: all of it over the
// width, whole frames a pixel, so that the editor and the loop bar above it
// put a frame at the same pixel.

#include <algorithm>
#include <cstdint>

inline int32_t ZoneEnvelopeFramesPerPixel(int64_t frames, int32_t width)
{
    const int64_t columns = std::max(width, 1);
    return static_cast<int32_t>(std::clamp<int64_t>((frames + columns - 1) / columns, 1, INT32_MAX));
}
