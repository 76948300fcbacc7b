/*
 * Passes a control's cursor request on to its parent, naming the control as owner.
 */
#include "tessaroui/widgets/ControlCursor.h"

#include "vux/core/src/controls/Control.h"

void SetControlCursor(int32_t kind, OV::VUX::Control* control)
{
    if (control == nullptr || control->getParent() == nullptr) return;
    control->getParent()->setCursorOwner(control, kind);
}
