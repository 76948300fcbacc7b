/*
 * Drives a parameter knob through whichever sub-form is loaded, looking its controls up on each
 * call, so a call that finds no form or no such control skips that part. Attaching picks the
 * parameter from the parent form's resource id and the control's own id, which in turn sets the
 * name and default. Selectors work with normalised values, while SetRange gives the scale, divisor
 * and format that turn them into scaled values and text. Values and texts live in the form's
 * controls, so ChangeForm has to carry them over to the new form.
 */
#include "tessaroui/widgets/ComboKnob.h"

#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/TranslateText.h"
#include "tessaroui/widgets/ComboKnobSubForm.h"
#include "tessaroui/widgets/KnobEventInfo.h"

#include "engine/parameters/ParameterDescriptorTable.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <cmath>
#include <cstdio>

namespace {

// The tuning knob works in cents and snaps to semitones.
constexpr int32_t kTuneParameter = 413;

// The format must hold exactly one floating-point conversion, since one double is passed. "%5.1f"
// with 3.14 gives "  3.1", padded to five characters; longer results are cut at 63, and an empty
// format gives an empty text.
std::string formatKnobValue(const std::string& format, float value)
{
    char text[64];
    // The formats are the knob's own ("%5.1f" and the like), one float argument.
    std::snprintf(text, sizeof text, format.c_str(), static_cast<double>(value));
    return text;
}

} // namespace

ComboKnob::ComboKnob() = default;
ComboKnob::~ComboKnob() = default;

// Null while there is no sub-form or it is of another type. The result must not be kept across
// ChangeForm, which replaces the form.
ComboKnobSubForm* ComboKnob::subForm() const
{
    return dynamic_cast<ComboKnobSubForm*>(subForm_);
}

std::string ComboKnob::labelText() const
{
    ComboKnobSubForm* form = subForm();
    OV::VUX::LabelControl* label = form != nullptr ? form->nameLabel() : nullptr;
    return label != nullptr ? label->getText() : std::string();
}

void ComboKnob::setLabelText(const std::string& text)
{
    ComboKnobSubForm* form = subForm();
    if (OV::VUX::LabelControl* label = form != nullptr ? form->nameLabel() : nullptr) label->setText(text);
}

void ComboKnob::attach(OV::VUX::ControlParent* parent)
{
    // The base class goes first; the sub-form is looked up only after it, and needs its owner set
    // before it will handle any control notice.
    SmartControl::attach(parent);
    if (ComboKnobSubForm* form = subForm()) form->owner = this;
    const OV::VUX::Form* parentForm = SubFormControl::parentForm();
    const ControlParameter format =
        LookupControlParameter(parentForm != nullptr ? parentForm->getResourceId() : -1, getId());
    SetParameter(format.parameterId, false);
    if (format.secondParameterId != 0 && format.secondParameterId != syncKind) {
        syncKind = format.secondParameterId;
        // Forced, because syncKind already holds this kind and an unforced call would return
        // without building the menu.
        SetSyncKind(syncKind, true);
    }
}

// Reports the release of the right button to the listeners as a notice of its own kind. The event
// still goes on to the base class, whose result is returned.
bool ComboKnob::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse->button == OV::UIA::kRightButton && mouse->click == OV::UIA::kButtonUp) {
            KnobEventInfo info;
            info.sourceCode = event;
            info.sourceEvent = record;
            info.point[0] = mouse->x;
            info.point[1] = mouse->y;
            info.sender = this;
            info.kind = KnobEventInfo::kRightButtonReleased;
            info.released = 1;
            notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
        }
    }
    return SmartControl::onEvent(event, record, extra);
}

void ComboKnob::SetParameter(int32_t id, bool force)
{
    // Setting the same parameter again would put its name back over a label set since, so that
    // takes force.
    if (id == parameterId && !force) return;
    SmartControl::SetParameter(id, force);
    const char* name = GetParameterLabel(id);
    SetName(name);
    SetDefaultValue(GetNormalizedDefault(id));
    // 7200 steps over 72 semitones make one step a cent, and quantSteps then snaps to every
    // hundredth step.
    if (id == kTuneParameter) {
        SetStepCount(7200);
        SetFineFactor(0.004f);
        quantSteps = 72;
    }
}

// Moves the selectors only. The value text stays as it is, so callers that want both also set the
// text, as SetScaledValue does.
void ComboKnob::SetValue(float normalised)
{
    ComboKnobSubForm* form = subForm();
    if (form == nullptr) return;
    if (OV::VUX::SelectorControl* knob = form->knob()) knob->setValue(normalised);
    if (OV::VUX::SelectorControl* mirror = form->mirror()) mirror->setValue(normalised);
}

// Snaps to the nearest of quantSteps equal parts. With 72 steps, 0.51 becomes trunc(36.72 + 0.5) /
// 72 = 37 / 72, about 0.514. In fine mode, or with no steps set, the value passes unchanged.
float ComboKnob::Quantised(float v) const
{
    if (quantSteps <= 0 || fine_ != 0) return v;
    const float steps = static_cast<float>(quantSteps);
    return std::trunc(steps * v + 0.5f) / steps;
}

// The result is snapped even while the selector itself stands between two steps during a drag; the
// sub-form moves the selector onto the step at release.
float ComboKnob::GetValue()
{
    ComboKnobSubForm* form = subForm();
    OV::VUX::SelectorControl* knob = form != nullptr ? form->knob() : nullptr;
    return Quantised(knob != nullptr ? knob->getValue() : 0.0f);
}

void ComboKnob::SetValueText(const char* text)
{
    ComboKnobSubForm* form = subForm();
    OV::VUX::TextEditControl* value = form != nullptr ? form->valueText() : nullptr;
    if (value == nullptr) return;
    // A non-empty override wins over whatever text is passed, so routine value updates cannot
    // replace it. Without one, null empties the field.
    value->setText(!overrideText.empty() ? overrideText : text != nullptr ? std::string(text) : std::string());
}

std::string ComboKnob::GetValueText()
{
    ComboKnobSubForm* form = subForm();
    OV::VUX::TextEditControl* value = form != nullptr ? form->valueText() : nullptr;
    return value != nullptr ? value->getText() : std::string();
}

void ComboKnob::StartLearn()
{
    // Arming twice would save "Learn" itself as the label to restore.
    if (learnArmed_ != 0) return;
    SmartControl::StartLearn();
    const std::string current = labelText();
    // An empty label, which is also what a missing form yields, does not replace the one saved
    // earlier.
    if (!current.empty()) savedLabel = current;
    setLabelText(TranslateText("Learn"));
}

void ComboKnob::FinishLearn(int32_t controller)
{
    // Without this test a call on a knob that is not learning would put an old saved label over
    // the present name.
    if (learnArmed_ == 0) return;
    SmartControl::FinishLearn(controller);
    setLabelText(savedLabel);
}

void ComboKnob::SetName(const char* text)
{
    savedLabel = labelText();
    // The system code page is UTF-8 here: the text is taken as it is.
    setLabelText(text != nullptr ? std::string(text) : std::string());
}

void ComboKnob::SetLabel(const std::string& text)
{
    const std::string current = labelText();
    if (!current.empty()) savedLabel = current;
    setLabelText(text);
}

// Counts the decimals needed to show steps of 1/d, at most 3. Taking 1 off d first keeps exact
// powers of ten in the lower group: 10 gives log10(9), truncated to 0, so 1 decimal; 100 gives 2
// and 1000 gives 3. A divisor just above 1 can give a negative count: 1.005 yields -1.
int32_t ComboKnob::DecimalsOf(float d)
{
    if (d <= 1.0f) return 0;
    // Single precision for d - 1 and its logarithm, double for the product.
    const float logarithm = std::log(d - 1.0f);
    const double decimals = 1.0 + std::trunc(static_cast<double>(logarithm) * 0.4342944819032518);
    return decimals > 3.0 ? 3 : static_cast<int32_t>(decimals);
}

// The limits are whole units and the divisor affects only the text. From -120 to 120 by 10 there
// are 240 steps of one unit each, and the value 35 is shown as "  3.5".
void ComboKnob::SetRange(const char* label, int32_t lowest, int32_t highest, int32_t by)
{
    divisor = static_cast<float>(by);
    maximum = static_cast<float>(highest);
    minimum = static_cast<float>(lowest);
    SetName(label);
    SetStepCount(highest - lowest);
    static const char* const formats[] = {"%5.0f", "%5.1f", "%5.2f", "%5.3f"};
    const int32_t n = DecimalsOf(divisor);
    if (n >= 0) valueFormat = formats[n];
    SetFineFactor(0.1f);
}

// Takes x in the units of SetRange. With -120 to 120 by 10, x = 60 sets the knob to 180 / 240 =
// 0.75 and the text to "  6.0". The text is made from x itself, not read back from the knob.
void ComboKnob::SetScaledValue(float x)
{
    // An empty range sits at its one value.
    const float range = maximum - minimum;
    SetValue(range != 0.0f ? (x - minimum) / range : 0.0f);
    SetValueText(formatKnobValue(valueFormat, x / divisor).c_str());
}

// The inverse of the scaling in SetScaledValue, starting from the snapped value: 0.75 over -120 to
// 120 gives 60.
float ComboKnob::GetScaledValue()
{
    return GetValue() * (maximum - minimum) + minimum;
}

void ComboKnob::formatValueText()
{
    // Without a format the text is left alone, so a knob that never had SetRange called keeps the
    // text its owner supplies.
    if (!valueFormat.empty()) SetValueText(formatKnobValue(valueFormat, GetScaledValue() / divisor).c_str());
}

void ComboKnob::SetOverrideText(const char* text)
{
    if (text == nullptr || *text == '\0') {
        // Ends the override but leaves the text on display until the next SetValueText.
        overrideText.clear();
        return;
    }
    overrideText = text;
    SetValueText(text);
}

void ComboKnob::SetDefaultValue(float x)
{
    ComboKnobSubForm* form = subForm();
    if (OV::VUX::SelectorControl* knob = form != nullptr ? form->knob() : nullptr) knob->setDefaultValue(x);
}

void ComboKnob::SetStepCount(int32_t n)
{
    ComboKnobSubForm* form = subForm();
    if (OV::VUX::SelectorControl* knob = form != nullptr ? form->knob() : nullptr) knob->setSteps(n);
}

void ComboKnob::SetFineFactor(float x)
{
    ComboKnobSubForm* form = subForm();
    if (OV::VUX::SelectorControl* knob = form != nullptr ? form->knob() : nullptr) knob->setFineFactor(x);
}

// Lets the mirror show a value other than the knob's; the flag tells ResetMirror that there is
// something to bring back.
void ComboKnob::SetMirrorValue(float x)
{
    ComboKnobSubForm* form = subForm();
    if (OV::VUX::SelectorControl* mirror = form != nullptr ? form->mirror() : nullptr) mirror->setValue(x);
    mirrorDetached = 1;
}

void ComboKnob::ResetMirror()
{
    if (mirrorDetached == 0) return;
    ComboKnobSubForm* form = subForm();
    OV::VUX::SelectorControl* knob = form != nullptr ? form->knob() : nullptr;
    OV::VUX::SelectorControl* mirror = form != nullptr ? form->mirror() : nullptr;
    if (knob != nullptr && mirror != nullptr) mirror->setValue(knob->getValue());
    mirrorDetached = 0;
}

// Bits 2, 4 and 8 hide the value text, the name and the mirror; bit 1 selects the background mode.
// Each call sets all four parts, so pass the full set: 6 hides value and name and shows the mirror
// again.
void ComboKnob::SetVisibleParts(uint32_t flags)
{
    ComboKnobSubForm* form = subForm();
    if (form == nullptr) return;
    form->setBackgroundMode((flags & 1) != 0 ? 0 : 2);
    if (OV::VUX::LabelControl* label = form->nameLabel()) label->setVisible((flags & 4) == 0);
    if (OV::VUX::TextEditControl* value = form->valueText()) value->setVisible((flags & 2) == 0);
    if (OV::VUX::SelectorControl* mirror = form->mirror()) mirror->setVisible((flags & 8) == 0);
}

void ComboKnob::SetKnobEnabled(bool on)
{
    ComboKnobSubForm* form = subForm();
    if (form == nullptr) return;
    if (OV::VUX::SelectorControl* knob = form->knob()) knob->setEnabled(on);
    if (OV::VUX::Control* mark = form->findControl(ComboKnobSubForm::kDisabledMarkId)) mark->setVisible(!on);
}

void ComboKnob::SetValueEntryEnabled(bool on)
{
    if (ComboKnobSubForm* form = subForm()) form->setValueEntry(on);
}

void ComboKnob::SetBackgroundPicture(uint32_t id)
{
    if (ComboKnobSubForm* form = subForm()) form->setBackgroundPictureId(id);
}

void ComboKnob::ChangeForm(int32_t id)
{
    struct Kept {
        bool markVisible = false;
        float knob = 0.0f;
        float mirror = 0.0f;
        std::string value;
        std::string label;
    } kept;
    // Read everything out before setFormId, as these controls belong to the form being replaced.
    if (ComboKnobSubForm* form = subForm()) {
        if (OV::VUX::Control* mark = form->findControl(ComboKnobSubForm::kDisabledMarkId))
            kept.markVisible = mark->isVisible();
        if (OV::VUX::SelectorControl* knob = form->knob()) kept.knob = knob->getValue();
        if (OV::VUX::SelectorControl* mirror = form->mirror()) kept.mirror = mirror->getValue();
        kept.value = GetValueText();
        kept.label = labelText();
    }
    setFormId(id);
    if (ComboKnobSubForm* form = subForm()) {
        form->owner = this;
        if (OV::VUX::Control* mark = form->findControl(ComboKnobSubForm::kDisabledMarkId))
            mark->setVisible(kept.markVisible);
        if (OV::VUX::SelectorControl* knob = form->knob()) knob->setValue(kept.knob);
        if (OV::VUX::SelectorControl* mirror = form->mirror()) mirror->setValue(kept.mirror);
        // Written straight to the control: this is the text as it was shown, with any override
        // already applied.
        if (OV::VUX::TextEditControl* value = form->valueText()) value->setText(kept.value);
        setLabelText(kept.label);
    }
    // Forced, since the id has not changed; the new selector still needs the default value and,
    // for tuning, the step count and fine factor.
    SetParameter(parameterId, true);
    // The new form's unit button starts empty.
    if (unitMenuMode == 1 || unitMenuMode == 2)
        buildUnitMenu(unitMenuMode);
    else if (!unitText.empty())
        SetUnitText(unitText.c_str());
}
