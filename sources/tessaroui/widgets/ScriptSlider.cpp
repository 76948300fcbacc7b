/*
 * Adapts a slider selector inside a sub-form to the script's integer range and optional
 * quantisation. The selector holds the normalised value; setters write straight to it, while
 * GetValue returns it snapped and GetScaledValue maps that to the range. The sub-form reports user
 * changes through the owner pointer set in attach, and it also updates the fine flag that
 * Quantised reads. Calls that need the selector do nothing to it while there is none.
 */
#include "tessaroui/widgets/ScriptSlider.h"

#include "tessaroui/widgets/ControlParameterFormats.h"
#include "tessaroui/widgets/ScriptEventInfo.h"
#include "tessaroui/widgets/ScriptSliderSubForm.h"

#include "engine/parameters/ParameterDescriptorTable.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/forms/Form.h"

#include <cmath>

ScriptSliderSubForm* ScriptSlider::subForm() const
{
    return dynamic_cast<ScriptSliderSubForm*>(subForm_);
}

OV::VUX::SelectorControl* ScriptSlider::selector() const
{
    ScriptSliderSubForm* form = subForm();
    return form != nullptr ? form->selector() : nullptr;
}

void ScriptSlider::attach(OV::VUX::ControlParent* parent)
{
    SmartControl::attach(parent);
    // Until this link is set, the sub-form ignores its slider's notices.
    if (ScriptSliderSubForm* form = subForm()) form->owner = this;
    const OV::VUX::Form* parentForm = SubFormControl::parentForm();
    // The parameter is looked up by the parent form's resource id and this control's id, with -1
    // standing in when there is no parent form.
    const ControlParameterFormat format =
        LookupControlParameterFormat(parentForm != nullptr ? parentForm->getResourceId() : -1, getId());
    SetParameter(format.parameterId, false);
    // An extra of 0 keeps the syncKind set earlier.
    if (format.extra != 0) syncKind = format.extra;
}

bool ScriptSlider::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // A right button release is reported to listeners with its position, and the event then
        // still goes on to the base.
        if (mouse->button == OV::UIA::kRightButton && mouse->click == OV::UIA::kButtonUp) {
            ScriptControlEventInfo info;
            info.sourceCode = event;
            info.sourceEvent = record;
            info.point[0] = mouse->x;
            info.point[1] = mouse->y;
            info.sender = this;
            notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
        }
    }
    const bool handled = SmartControl::onEvent(event, record, extra);
    return handled || event == OV::UIA::WindowEvent::kMouseMove;
}

void ScriptSlider::SetParameter(int32_t id, bool force)
{
    // An unchanged id returns early, which also keeps a default value set since; force reloads the
    // parameter's own default.
    if (id == parameterId && !force) return;
    SmartControl::SetParameter(id, force);
    SetDefaultValue(GetNormalizedDefault(id));
}

void ScriptSlider::SetValue(float normalised)
{
    if (OV::VUX::SelectorControl* slider = selector()) slider->setValue(normalised);
}

float ScriptSlider::Quantised(float v) const
{
    if (quantSteps <= 0 || fine != 0) return v;
    const auto steps = static_cast<float>(quantSteps);
    // Adding a half before truncating rounds to the nearest step. With 4 steps, 0.3 gives 1.7, cut
    // to 1, so 0.25; 0.4 gives 2.1, cut to 2, so 0.5.
    return std::trunc(steps * v + 0.5f) / steps;
}

float ScriptSlider::GetValue()
{
    OV::VUX::SelectorControl* slider = selector();
    // Without a selector the value reads as 0, which GetScaledValue turns into minimum.
    return Quantised(slider != nullptr ? slider->getValue() : 0.0f);
}

void ScriptSlider::SetRange(int32_t lowest, int32_t highest)
{
    minimum = static_cast<float>(lowest);
    maximum = static_cast<float>(highest);
    if (OV::VUX::SelectorControl* slider = selector()) {
        // One step per integer: a range of 20 to 120 gives 100 steps.
        slider->setSteps(highest - lowest);
        slider->setFineFactor(0.1f);
    }
}

void ScriptSlider::SetScaledValue(float x)
{
    // An empty range has only the one value.
    if (minimum == maximum) {
        SetValue(minimum);
        return;
    }
    // In a range of 20 to 120, 70 becomes 0.5. An x outside the range is not clamped here.
    SetValue((x - minimum) / (maximum - minimum));
}

float ScriptSlider::GetScaledValue()
{
    // Built on the quantised value: with a range of 0 to 100 and 4 steps, a selector at 0.3 reads
    // as 25, not 30.
    return GetValue() * (maximum - minimum) + minimum;
}

void ScriptSlider::SetPicture(uint32_t id)
{
    // The id is kept even without a selector, but the stored size then stays as it was.
    pictureId = static_cast<int32_t>(id);
    OV::VUX::SelectorControl* slider = selector();
    if (slider == nullptr) return;
    slider->setHandlePictureId(id);
    // The fit must come before the size is read, since the size is taken from the selector's
    // rectangle.
    slider->fitToPicture();
    pictureSize[0] = slider->getRect().width();
    pictureSize[1] = slider->getRect().height();
}

void ScriptSlider::SetDefaultValue(float x)
{
    if (OV::VUX::SelectorControl* slider = selector()) slider->setDefaultValue(x);
}

void ScriptSlider::SetVertical(bool vertical)
{
    if (OV::VUX::SelectorControl* slider = selector()) slider->setVertical(vertical);
}

void ScriptSlider::SetSensitivity(float x)
{
    if (OV::VUX::SelectorControl* slider = selector()) slider->setSensitivity(x);
}
