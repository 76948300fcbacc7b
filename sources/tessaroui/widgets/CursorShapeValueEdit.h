#pragma once
// A value edit that shows the vertical double arrow while the pointer moves
// over it idle or dragging, so the user sees it is dragged up and down.

#include "vux/core/src/controls/ValueEditControl.h"

#include <cstdint>

class CursorShapeValueEdit : public OV::VUX::ValueEditControl {
public:
    // Kinds of the application's cursor set (as SetControlCursor takes them).
    static constexpr int32_t kArrowCursor = 1;
    static constexpr int32_t kVerticalDragCursor = 15;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
};
