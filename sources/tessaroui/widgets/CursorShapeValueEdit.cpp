#include "tessaroui/widgets/CursorShapeValueEdit.h"

#include "tessaroui/widgets/ControlCursor.h"

#include "uia/WindowEvents.h"

bool CursorShapeValueEdit::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (parent_ != nullptr && record != nullptr) {
        if (event == OV::UIA::WindowEvent::kMouseButton) {
            const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
            if (mouse->button == OV::UIA::kLeftButton && mouse->click == OV::UIA::kButtonUp)
                SetControlCursor(ControlCursor::kArrow, this);
        } else if (event == OV::UIA::WindowEvent::kMouseMove && (state_ == 0 || state_ == 3)) {
            SetControlCursor(ControlCursor::kVerticalDrag, this);
        }
    }
    return ValueEditControl::onEvent(event, record, extra);
}
