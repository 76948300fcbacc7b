#pragma once
// The application's cursor set as controls ask for it: the shape shown while
// the pointer is over the control, set through the control's form.

#include <cstdint>

namespace OV::VUX {
class Control;
}

namespace ControlCursor {
constexpr int32_t kArrow = 1;
constexpr int32_t kVerticalResize = 4;
constexpr int32_t kHorizontalResize = 5;
constexpr int32_t kHorizontalStretch = 13;
constexpr int32_t kEdgeMove = 14;
constexpr int32_t kVerticalDrag = 15;
} // namespace ControlCursor

// UI thread. Does nothing for a control without a form.
void SetControlCursor(int32_t kind, OV::VUX::Control* control);
