#pragma once
// The windowing layer's rectangles and points are the general library's.

#include "platform/Rect.h"

namespace OV::UIA {

using GP::Point;
using GP::Rect;

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
};

} // namespace OV::UIA
