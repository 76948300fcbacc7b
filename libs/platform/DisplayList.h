#pragma once
// The displays SDL's video driver reports, in its order, in screen pixels.

#include <cstdint>
#include <vector>

namespace platform {

struct DisplayArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0; // exclusive
    int32_t bottom = 0;
};

struct DisplayBounds {
    DisplayArea bounds;
    // Without panels and docks where the window manager tells; else the bounds.
    DisplayArea usable;
};

// Empty without video.
std::vector<DisplayBounds> listDisplays();

} // namespace platform
