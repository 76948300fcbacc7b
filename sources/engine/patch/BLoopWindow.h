#pragma once
// The loop a sample reader plays through in one span: positions outside
// [start, end) map to the frame that sounds there, wrapped by the loop length
// or mirrored at the loop ends.

#include <cstdint>

struct BLoopWindow {
    static constexpr uint8_t kWrapBelowStart = 1;
    static constexpr uint8_t kWrapAtEnd = 2;

    int32_t start = 0;
    int32_t end = 0;
    uint8_t wrapFlags = 0;
    // Ping-pong instead of wrap.
    uint8_t reflect = 0;

    bool IsEmpty() const { return end <= start; }
    // The frame that plays at `position`. An empty or inverted window maps
    // every position to itself (a mirror between inverted ends never settles).
    int32_t WrapPosition(int32_t position) const;
    // WrapPosition(position) == position, without its arithmetic: a wrapped
    // or mirrored frame always lands inside the loop, so only a mirror's own
    // end and the sides that do not wrap keep their frame.
    // Inline everywhere: the readers ask it for every span.
    [[gnu::always_inline]] bool MapsToItself(int32_t position) const
    {
        if (IsEmpty() || (position >= start && position < end))
            return true;
        if (position < start)
            return (wrapFlags & kWrapBelowStart) == 0;
        return (wrapFlags & kWrapAtEnd) == 0 || (reflect != 0 && position == end);
    }
};
