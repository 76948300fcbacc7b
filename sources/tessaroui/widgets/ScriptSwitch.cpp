/*
 * Presents one ScriptButton inside a sub-form as a control with a value. Nearly every call reaches
 * the button through GetButton, which yields null until the form exists and has created it;
 * setters are then dropped without a trace and getters answer 0 or false. User clicks take the
 * other way: the form hears the button and notifies this control's listeners through the owner
 * pointer set in attach.
 */
#include "tessaroui/widgets/ScriptSwitch.h"

#include "tessaroui/widgets/ScriptButton.h"
#include "tessaroui/widgets/ScriptEventInfo.h"
#include "tessaroui/widgets/ScriptSwitchForm.h"

#include "uia/WindowEvents.h"

#include <cmath>

ScriptSwitchForm* ScriptSwitch::subForm() const
{
    return dynamic_cast<ScriptSwitchForm*>(subForm_);
}

ScriptButton* ScriptSwitch::GetButton() const
{
    ScriptSwitchForm* form = subForm();
    return form != nullptr ? form->button : nullptr;
}

void ScriptSwitch::attach(OV::VUX::ControlParent* parent)
{
    SmartControl::attach(parent);
    // The form passes on no button changes while its owner is null.
    if (ScriptSwitchForm* form = subForm()) form->owner = this;
}

bool ScriptSwitch::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // Only the release of the right button is reported, with fromButton and the position left
        // at their defaults. The base still gets the event afterwards.
        if (mouse->button == OV::UIA::kRightButton && mouse->click == OV::UIA::kButtonUp) {
            ScriptControlEventInfo info;
            info.sourceCode = event;
            info.sourceEvent = record;
            info.sender = this;
            notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
        }
    }
    return SmartControl::onEvent(event, record, extra);
}

void ScriptSwitch::SetParameter(int32_t id, bool force)
{
    // Without force, setting the same id again keeps the present state; a new id or force puts the
    // button back to state 0.
    if (id == parameterId && !force) return;
    SmartControl::SetParameter(id, force);
    if (ScriptButton* button = GetButton()) button->setState(0);
}

void ScriptSwitch::SetValue(float x)
{
    // The fraction is dropped, not rounded: 1.9 selects state 1, and -0.5 selects state 0.
    if (ScriptButton* button = GetButton()) button->setState(static_cast<int32_t>(std::trunc(x)));
}

float ScriptSwitch::GetValue()
{
    ScriptButton* button = GetButton();
    return button != nullptr ? static_cast<float>(button->getState()) : 0.0f;
}

void ScriptSwitch::SetText(const char* text)
{
    // Null clears the text, and it must be caught because a std::string cannot be built from a
    // null pointer.
    if (ScriptButton* button = GetButton()) button->setText(text != nullptr ? std::string(text) : std::string());
}

void ScriptSwitch::SetTextInsetTop(int32_t inset)
{
    if (ScriptButton* button = GetButton()) button->setTextInsetTop(inset);
}

void ScriptSwitch::SetTextAlignment(int32_t alignment)
{
    if (ScriptButton* button = GetButton()) button->setTextAlignment(alignment == 0 || alignment == 1 ? alignment : 2);
}

void ScriptSwitch::SetPicture(uint32_t id)
{
    if (ScriptButton* button = GetButton()) button->setPictureId(id);
}

bool ScriptSwitch::IsPressed() const
{
    ScriptButton* button = GetButton();
    return button != nullptr && button->getPressedCount() != 0;
}

void ScriptSwitch::BindFont(BEngineOperations* engine, int32_t instrumentIndex, int32_t scriptSlot,
                            int32_t controlIndex, ScriptStateFont::FontMapper mapper)
{
    // The binding is not remembered here, so a call made before the button exists has no effect
    // and must be repeated.
    if (ScriptButton* button = GetButton())
        button->BindFont(engine, instrumentIndex, scriptSlot, controlIndex, std::move(mapper));
}

void ScriptSwitch::ApplyStateFont()
{
    if (ScriptButton* button = GetButton()) button->ApplyStateFont();
}
