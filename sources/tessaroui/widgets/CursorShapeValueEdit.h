#pragma once
// A value edit that shows the vertical double arrow while the pointer moves
// over it idle or dragging, so the user sees it is dragged up and down.

#include "vux/core/src/controls/ValueEditControl.h"

class CursorShapeValueEdit : public OV::VUX::ValueEditControl {
public:
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
};
