/*
 * Turns notices from the knob, the value text and the unit button into KnobEventInfo records and
 * sends them to the owning knob's listeners under one notice code, told apart by kind. It holds no
 * control pointers but finds each control by id when needed. Notices are ignored until the owner
 * is set. Display state, such as the value text or whether a value may be typed, is updated before
 * listeners are told.
 */
#include "tessaroui/widgets/ComboKnobSubForm.h"

#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"

#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/TextEditControl.h"

// This and the four lookups below return null when the form lacks the control or has another type
// under that id, so callers must test the result.
OV::VUX::SelectorControl* ComboKnobSubForm::knob() const
{
    return dynamic_cast<OV::VUX::SelectorControl*>(findControl(kKnobId));
}

OV::VUX::SelectorControl* ComboKnobSubForm::mirror() const
{
    return dynamic_cast<OV::VUX::SelectorControl*>(findControl(kMirrorId));
}

OV::VUX::TextEditControl* ComboKnobSubForm::valueText() const
{
    return dynamic_cast<OV::VUX::TextEditControl*>(findControl(kValueTextId));
}

ButtonMenuControl2* ComboKnobSubForm::unitButton() const
{
    return dynamic_cast<ButtonMenuControl2*>(findControl(kUnitButtonId));
}

OV::VUX::LabelControl* ComboKnobSubForm::nameLabel() const
{
    return dynamic_cast<OV::VUX::LabelControl*>(findControl(kNameLabelId));
}

void ComboKnobSubForm::initialize()
{
    Form::initialize();
    if (OV::VUX::SelectorControl* selector = knob()) {
        selector->addListener(this);
        selector->setCanFocus(false);
    }
    // The mirror only displays: it follows the knob or is set by code.
    if (OV::VUX::SelectorControl* second = mirror()) second->setEnabled(false);
    if (OV::VUX::Control* mark = findControl(kDisabledMarkId)) mark->setVisible(false);
    if (OV::VUX::Control* extra = findControl(kExtraId)) {
        extra->setVisible(false);
        extra->setEnabled(false);
    }
    if (OV::VUX::TextEditControl* value = valueText()) {
        value->addListener(this);
        value->setEnabled(true);
        // A double click takes the whole text.
        value->setDoubleClickSelects(0);
    }
    initializeUnitButton();
}

void ComboKnobSubForm::release()
{
    // Disabled before the base class releases the form, because onControlEvent drops notices from
    // a disabled value text; none then reaches the listeners during teardown.
    if (OV::VUX::TextEditControl* value = valueText()) value->setEnabled(false);
    Form::release();
}

// Disabling the value text also silences its notices, not just typing.
void ComboKnobSubForm::setValueEntry(bool on)
{
    if (OV::VUX::Control* entry = findControl(kValueEntryId)) entry->setVisible(on);
    if (OV::VUX::TextEditControl* value = valueText()) value->setEnabled(on);
}

bool ComboKnobSubForm::onKnobChanged(void* data)
{
    const auto* notice = static_cast<const OV::VUX::NoticeTrigger*>(data);
    const KnobSourceEvent source = KnobSourceEvent::Read(notice->code, notice->event);
    // Has to come before any snapping or formatting below, since Quantised passes values through
    // unchanged in fine mode.
    owner->setFine(source.shift);
    OV::VUX::SelectorControl* selector = knob();
    if (OV::VUX::SelectorControl* second = mirror(); second != nullptr && selector != nullptr)
        second->setValue(selector->getValue());
    KnobEventInfo info;
    info.sourceCode = notice->code;
    info.sourceEvent = notice->event;
    info.point[0] = source.x;
    info.point[1] = source.y;
    info.sender = owner;
    info.kind = KnobEventInfo::kValueChanged;
    if (source.released) {
        info.released = 1;
        // During a drag the selector moves freely; at release it is put on the step that GetValue
        // has been reporting. With 72 steps a knob left at 0.51 moves to 37 / 72. Holding shift
        // keeps the exact position.
        if (selector != nullptr && owner->quantSteps > 0 && !source.shift)
            selector->setValue(owner->Quantised(selector->getValue()));
    }
    info.fromButton = notice->code == 1000 && !source.released ? 1 : 0;
    // Written before the listeners run, so a listener that sets its own value text has the last
    // word.
    owner->formatValueText();
    owner->notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
    return true;
}

bool ComboKnobSubForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || owner == nullptr || data == nullptr) return false;
    switch (controlId) {
    case kKnobId: return onKnobChanged(data);
    case kValueTextId: {
        OV::VUX::TextEditControl* value = valueText();
        if (value == nullptr || !value->isEnabled()) return false;
        const auto* notice = static_cast<const OV::VUX::NoticeTrigger*>(data);
        KnobEventInfo info;
        info.sourceCode = notice->code;
        info.sourceEvent = notice->event;
        info.sender = owner;
        info.kind = KnobEventInfo::kValueTextEdited;
        owner->notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
        return true;
    }
    case kUnitButtonId: return onUnitChosen(data);
    default: return false;
    }
}

void ComboKnobSubForm::initializeUnitButton()
{
    ButtonMenuControl2* button = unitButton();
    if (button == nullptr) return;
    button->addListener(this);
    // An empty menu cannot be opened; buildUnitMenu enables the button once it has filled one.
    button->setEnabled(false);
    button->setText("");
}

bool ComboKnobSubForm::onUnitChosen(void* data)
{
    ButtonMenuControl2* button = unitButton();
    if (button == nullptr) {
        setValueEntry(true);
        return false;
    }
    const auto* notice = static_cast<const OV::VUX::NoticeTrigger*>(data);
    const OV::VUX::DETAIL::MenuPath& path = button->getLastPath();
    // Position 0 is the default entry and -1 means no choice. Both allow typing a value, while a
    // real unit closes value entry: "quarter" reports id 9 and sits above position 0.
    const int32_t chosenIndex = path.empty() ? -1 : path.front();
    KnobEventInfo info;
    info.sourceCode = notice->code;
    info.sourceEvent = notice->event;
    info.sender = owner;
    info.kind = KnobEventInfo::kUnitChosen;
    // The id is read before the listeners are called, as one of them may rebuild the menu the path
    // refers to.
    info.unitId = path.empty() ? -1 : getEntryId(button->getMenu(), path);
    setValueEntry(chosenIndex < 1);
    owner->notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
    return true;
}
