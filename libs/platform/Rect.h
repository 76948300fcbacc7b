#pragma once
// Integer rectangles (right and bottom exclusive) and points: the native windows'
// geometry, shared by the regions and the windowing layer above, which name them
// in the general library's namespace.

#include <algorithm>
#include <cstdint>

namespace OV::GP {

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
    bool isEmpty() const { return !(left < right && top < bottom); }

    // Empty (0, 0, 0, 0) when either is empty or they do not overlap.
    Rect intersected(const Rect& other) const
    {
        if (isEmpty() || other.isEmpty()) return {};
        Rect result{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                    std::min(bottom, other.bottom)};
        return result.isEmpty() ? Rect{} : result;
    }
    // outer is not empty and inner lies within it (edges may coincide).
    static bool contains(const Rect& outer, const Rect& inner)
    {
        return !outer.isEmpty() && inner.left >= outer.left && inner.right <= outer.right &&
               inner.top >= outer.top && inner.bottom <= outer.bottom;
    }
    // Strict: rectangles that only touch do not overlap.
    static bool overlap(const Rect& a, const Rect& b)
    {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }
};

} // namespace OV::GP
