/*
 * Offers each event to stepping first; one handled there reaches neither the mouse-leave repaint
 * nor Form.
 */
#include "tessaroui/widgets/BasicValueEditSubForm.h"

#include "uia/WindowEvents.h"

bool BasicValueEditSubForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (handleStepping(event, record)) return true;
    if (event == OV::UIA::WindowEvent::kMouseLeave) invalidateAll();
    return Form::onEvent(event, record, extra);
}
