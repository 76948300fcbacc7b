/*
 * Picks the cursor for a mouse event first, then hands the event on to the base class in any case.
 */
#include "tessaroui/widgets/CursorShapeValueEdit.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlParent.h"

bool CursorShapeValueEdit::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (parent_ != nullptr && record != nullptr) {
        if (event == OV::UIA::WindowEvent::kMouseButton) {
            const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
            if (mouse->button == OV::UIA::kLeftButton && mouse->click == OV::UIA::kButtonUp)
                parent_->setCursorOwner(this, kArrowCursor);
        } else if (event == OV::UIA::WindowEvent::kMouseMove && (state_ == 0 || state_ == 3)) {
            parent_->setCursorOwner(this, kVerticalDragCursor);
        }
    }
    // The base runs last, so the test above sees state_ as it stood before this event.
    return ValueEditControl::onEvent(event, record, extra);
}
