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
    bool MapsToItself(int32_t position) const { return WrapPosition(position) == position; }
};
