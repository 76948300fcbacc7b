/*
 * Drives a numeric edit field whose caption and edit control live in a sub form of type T.
 * createForm makes that form and keeps a typed pointer to it, which the other methods test, so
 * calls made before it exists change no field. attach gives the form its parameter id, and
 * SetRange sets type, format, limits and drag step together, while the smaller setters change one
 * part each.
 */
#include "tessaroui/widgets/ValueEdit.h"

#include "tessaroui/widgets/ControlParameterFormats.h"
#include "tessaroui/widgets/BasicValueEditSubForm.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ValueEditSubForm.h"

#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <string>

namespace {

using OV::VUX::AlphaNumericalValue;

// The drag covers the whole range in 250 pixels.
constexpr float kRangePerPixel = 0.004f;

} // namespace

// Where kExtended is false the inner call is not compiled for that T, which then needs no
// ApplyEnabled.
template <typename T> void ValueEdit<T>::setEnabled(bool enabled)
{
    ValueEditBase::setEnabled(enabled);
    if constexpr (kExtended) {
        if (subForm != nullptr) subForm->ApplyEnabled(enabled);
    }
}

// Showing the field also enables it, so a field meant to be visible but disabled needs
// setEnabled(false) after this call.
template <typename T> void ValueEdit<T>::setVisible(bool visible)
{
    ValueEditBase::setVisible(visible);
    setEnabled(visible);
}

template <typename T> OV::VUX::Form* ValueEdit<T>::createForm()
{
    OV::VUX::Form* form = ValueEditBase::createForm();
    if (form == nullptr) return nullptr;
    form->setMinimumSize(true, {20, 12});
    // A form of another type leaves subForm null but is still returned, and the setters then do
    // nothing.
    subForm = dynamic_cast<T*>(form);
    if (subForm != nullptr) subForm->owner = this;
    return form;
}

template <typename T> void ValueEdit<T>::attach(OV::VUX::ControlParent* parent)
{
    ValueEditBase::attach(parent);
    const OV::VUX::Form* form = parentForm();
    // The format is looked up by the parent form's resource id and this control's id, with -1
    // standing in when there is no parent form.
    const ControlParameterFormat format =
        LookupControlParameterFormat(form != nullptr ? form->getResourceId() : -1, getId());
    if (subForm != nullptr && subForm->parameterId != format.parameterId) subForm->parameterId = format.parameterId;
}

template <typename T>
void ValueEdit<T>::SetRange(const char* captionText, int32_t minimum, int32_t maximum, int32_t divisorValue)
{
    if (subForm == nullptr || subForm->valueEdit == nullptr) return;
    if (subForm->isLocked()) return;
    // A zero divisor would make every limit infinite; it shows the plain numbers.
    divisor = divisorValue != 0 ? static_cast<float>(divisorValue) : 1.0f;
    OV::VUX::ValueEditControl& edit = *subForm->valueEdit;
    // The system code page is UTF-8 here: the caption is taken as it is.
    if (captionText != nullptr && *captionText != '\0' && subForm->caption != nullptr)
        subForm->caption->setText(std::string(captionText) + ": ");
    static const char* const formats[] = {"%5d", "%5.1f", "%5.2f", "%5.3f"};
    // decimals indexes formats, so it must not exceed 3.
    const int32_t decimals = ComboKnob::DecimalsOf(divisor);
    if (decimals >= 1) {
        edit.setValueType(AlphaNumericalValue::kDouble);
        edit.setFormat(formats[decimals]);
    } else {
        edit.setValueType(AlphaNumericalValue::kInt);
        edit.setFormat(formats[0]);
    }
    // While the user is editing, the limits stay as they are; type, format and drag step still
    // change.
    if (!subForm->isEditing()) {
        edit.setMinimum(AlphaNumericalValue::fromDouble(static_cast<double>(static_cast<float>(minimum) / divisor)));
        edit.setMaximum(AlphaNumericalValue::fromDouble(static_cast<double>(static_cast<float>(maximum) / divisor)));
    }
    // The difference is taken in 64 bits because the full int32_t range would overflow. For 0 to
    // 1000 with divisor 10 the limits are 0 and 100 and the step is 1000 * 0.004 / 10 = 0.4, so
    // 250 pixels cover 100.
    const float range = static_cast<float>(int64_t{maximum} - int64_t{minimum});
    edit.setPixelStep(range * (kRangePerPixel / divisor));
    subForm->relayout();
}

// The caller must have checked subForm and its valueEdit. For floating and integer types this
// replaces the format, so a format of one's own has to be set afterwards; other types keep the
// current one.
template <typename T> void ValueEdit<T>::applyValueType(int32_t type)
{
    OV::VUX::ValueEditControl& edit = *subForm->valueEdit;
    edit.setValueType(type);
    if (type == AlphaNumericalValue::kFloat || type == AlphaNumericalValue::kDouble) edit.setFormat("%3.0f");
    else if (type == AlphaNumericalValue::kInt) edit.setFormat("%3d");
}

template <typename T> void ValueEdit<T>::SetValueType(int32_t type)
{
    if (subForm == nullptr || subForm->valueEdit == nullptr || subForm->isEditing()) return;
    applyValueType(type);
}

// Tests the lock instead of isEditing, so an edit in progress does not by itself stop the change.
template <typename T>
void ValueEdit<T>::SetValueTypeForced(int32_t type)
    requires std::is_same_v<T, ValueEditSubForm>
{
    if (subForm == nullptr || subForm->valueEdit == nullptr || subForm->isLocked()) return;
    applyValueType(type);
}

// The limits are taken in displayed units; the divisor from SetRange is not applied.
template <typename T>
void ValueEdit<T>::SetLimits(double minimum, double maximum)
    requires std::is_same_v<T, ValueEditSubForm>
{
    if (subForm == nullptr || subForm->valueEdit == nullptr || subForm->isEditing()) return;
    subForm->valueEdit->setMinimum(AlphaNumericalValue::fromDouble(minimum));
    subForm->valueEdit->setMaximum(AlphaNumericalValue::fromDouble(maximum));
}

template <typename T>
void ValueEdit<T>::SetFormat(const char* format)
    requires std::is_same_v<T, ValueEditSubForm>
{
    if (subForm == nullptr || subForm->valueEdit == nullptr || subForm->isEditing()) return;
    subForm->valueEdit->setFormat(format != nullptr ? std::string(format) : std::string());
}

template <typename T>
int32_t ValueEdit<T>::GetParameterId() const
    requires std::is_same_v<T, ValueEditSubForm>
{
    return subForm != nullptr ? subForm->parameterId : 0;
}

// Reads the member that matches the value's current type; types not listed give 0. The result is
// in the units of the limits, so after SetRange it is already divided.
template <typename T> double ValueEdit<T>::GetValue() const
{
    if (subForm == nullptr || subForm->valueEdit == nullptr) return 0.0;
    const AlphaNumericalValue& value = subForm->valueEdit->value();
    switch (value.getType()) {
    case AlphaNumericalValue::kFloat: return value.f;
    case AlphaNumericalValue::kInt:
    case AlphaNumericalValue::kMidiValue:
    case AlphaNumericalValue::kMidiChannel: return value.i;
    case AlphaNumericalValue::kDouble: return value.d;
    default: return 0.0;
    }
}

// The member definitions are in a .cpp file, so these instantiations are what other files link
// against, and a further sub form type needs its own line here. Members whose requires clause T
// does not meet are left out.
template class ValueEdit<BasicValueEditSubForm>;
template class ValueEdit<ValueEditSubForm>;
