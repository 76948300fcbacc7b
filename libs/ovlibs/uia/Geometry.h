#pragma once
// The windowing layer's rectangles and points are the general library's.

#include "gp/Rect.h"

namespace OV::UIA {

using GP::Point;
using GP::Rect;

} // namespace OV::UIA
