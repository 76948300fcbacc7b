/*
 * Sets up three integer value edits looked up by control id and redraws the whole form when the
 * pointer enters or leaves. Panels read the numbers through the field pointers.
 */
#include "tessaroui/widgets/ValueEditBarsBeats.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ValueEditControl.h"

void ValueEditBarsBeats::initialize()
{
    Form::initialize();
    for (size_t i = 0; i < fields.size(); ++i) {
        auto* field = dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kFirstFieldId + static_cast<int32_t>(i)));
        fields[i] = field;
        // A form without this control keeps a null entry, so users of the array must test each
        // one.
        if (field == nullptr) continue;
        field->setValueType(OV::VUX::AlphaNumericalValue::kInt);
        field->addListener(this);
        // Without a drag mode a click selects and opens the text editor.
        field->setDragMode(0);
        field->setTextEntry(true);
        field->setCanFocus(false);
    }
}

bool ValueEditBarsBeats::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseEnter || event == OV::UIA::WindowEvent::kMouseLeave) invalidateAll();
    return Form::onEvent(event, record, extra);
}

bool ValueEditBarsBeats::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    // Ids 4 to 6 pass, 7 does not; the data is never read, so it may be null.
    return code == OV::VUX::ControlNotice::kValueChanged && controlId >= kFirstFieldId &&
           controlId < kFirstFieldId + static_cast<int32_t>(fields.size());
}
