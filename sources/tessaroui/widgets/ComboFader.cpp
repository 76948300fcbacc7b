/*
 * Passes values between the control's users and a fader that lives in a sub-form. createForm
 * stores that sub-form in subForm; until then, or when the form is of another type, the setters
 * that reach into it do nothing and GetValue gives 0. attach picks the parameter from the parent
 * form's resource id and the control's own id.
 */
#include "tessaroui/widgets/ComboFader.h"

#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"

#include "engine/parameters/ParameterDescriptorTable.h"

#include "vux/core/src/controls/SelectorControl.h"

ComboFader::ComboFader() = default;
ComboFader::~ComboFader() = default;

OV::VUX::Form* ComboFader::createForm()
{
    OV::VUX::Form* form = SmartControl::createForm();
    subForm = dynamic_cast<ComboFaderSubFormBase*>(form);
    if (subForm != nullptr) subForm->owner = this;
    return form;
}

void ComboFader::attach(OV::VUX::ControlParent* parent)
{
    SmartControl::attach(parent);
    const OV::VUX::Form* parentForm = SubFormControl::parentForm();
    const ControlParameter format =
        LookupControlParameter(parentForm != nullptr ? parentForm->getResourceId() : -1, getId());
    SetParameter(format.parameterId, false);
}

void ComboFader::SetParameter(int32_t id, bool /*force*/)
{
    // The force argument is not used: setting the id already held returns here and leaves the
    // fader's default alone.
    if (id == parameterId) return;
    SmartControl::SetParameter(id, false);
    // Id 0 changes the parameter without touching the fader's default.
    if (id != 0) SetDefaultValue(GetNormalizedDefault(id));
}

void ComboFader::SetValue(float normalised)
{
    if (subForm == nullptr || subForm->fader == nullptr) return;
    subForm->fader->setValue(normalised);
    subForm->UpdateBar();
}

float ComboFader::GetValue()
{
    return subForm != nullptr && subForm->fader != nullptr ? subForm->fader->getValue() : 0.0f;
}

void ComboFader::SetValueText(const char* text)
{
    // A null text is stored as an empty one.
    valueText_ = text != nullptr ? text : "";
}

void ComboFader::SetDefaultValue(float x)
{
    if (subForm != nullptr && subForm->fader != nullptr) subForm->fader->setDefaultValue(x);
}

void ComboFader::SetVertical(bool vertical)
{
    if (subForm != nullptr) subForm->vertical = vertical ? 1 : 0;
}

void ComboFader::SetHandlePicture(uint32_t id)
{
    if (subForm != nullptr && subForm->fader != nullptr) subForm->fader->setHandlePictureId(id);
}
