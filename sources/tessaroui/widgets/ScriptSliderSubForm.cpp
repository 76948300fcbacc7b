/*
 * Connects the slider selector to the ScriptSlider that owns the form. The form listens to the
 * selector from initialize on, and each value change is turned into a ScriptControlEventInfo that
 * the owner sends to its own listeners. Nothing is passed on until the owner is set.
 */
#include "tessaroui/widgets/ScriptSliderSubForm.h"

#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ScriptEventInfo.h"
#include "tessaroui/widgets/ScriptSlider.h"

#include "vux/core/src/controls/SelectorControl.h"

OV::VUX::SelectorControl* ScriptSliderSubForm::selector() const
{
    return dynamic_cast<OV::VUX::SelectorControl*>(findControl(kSliderId));
}

void ScriptSliderSubForm::initialize()
{
    Form::initialize();
    if (OV::VUX::SelectorControl* slider = selector()) {
        slider->addListener(this);
        slider->setCanFocus(false);
    }
}

bool ScriptSliderSubForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId != kSliderId || code != OV::VUX::ControlNotice::kValueChanged || owner == nullptr ||
        data == nullptr)
        return false;
    const auto* notice = static_cast<const OV::VUX::NoticeTrigger*>(data);
    const KnobSourceEvent source = KnobSourceEvent::Read(notice->code, notice->event);
    // Set before anything else because Quantised, used below and in the owner's GetValue, returns
    // the raw value while fine is set.
    owner->fine = source.shift ? 1 : 0;
    ScriptControlEventInfo info;
    info.sourceCode = notice->code;
    info.sourceEvent = notice->event;
    info.point[0] = source.x;
    info.point[1] = source.y;
    info.sender = owner;
    if (source.released) {
        info.released = 1;
        OV::VUX::SelectorControl* slider = selector();
        // The selector itself moves to the step only on release. During the drag it keeps the raw
        // position, while the owner's GetValue already reports the snapped one.
        if (slider != nullptr && owner->quantSteps > 0 && owner->fine == 0)
            slider->setValue(owner->Quantised(slider->getValue()));
    } else {
        info.fromButton = notice->code == OV::UIA::WindowEvent::kMouseButton ? 1 : 0;
    }
    owner->notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
    return true;
}
