#pragma once
// Integer rectangles (right and bottom exclusive) and points of the windowing layer.

#include <algorithm>
#include <cstdint>

namespace OV::UIA {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const Rect&) const = default;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }

    // Empty (0, 0, 0, 0) when either is empty or they do not overlap.
    Rect intersected(const Rect& other) const
    {
        if (isEmpty() || other.isEmpty()) return {};
        Rect result{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                    std::min(bottom, other.bottom)};
        return result.isEmpty() ? Rect{} : result;
    }
};

} // namespace OV::UIA
