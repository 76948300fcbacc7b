/*
 * Packs a change into a record on the stack, so listeners must copy what they need before the call
 * returns.
 */
#include "tessaroui/widgets/ValueEditBase.h"

#include "tessaroui/widgets/ValueEditEventInfo.h"

#include "vux/core/src/controls/ControlEvents.h"

void ValueEditBase::SendValueEvent(int32_t sourceCode, void* sourceEvent, bool final)
{
    if (finalOnly != 0 && !final) return;
    ValueEditEventInfo info;
    info.sourceCode = sourceCode;
    info.sourceEvent = sourceEvent;
    info.sender = this;
    info.final = final ? 1 : 0;
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
}
