/*
 * Creates the button that fills the form and relays its value changes to the owning ScriptSwitch.
 * The button member stays null until initialize has run, and the switch reaches the button through
 * it.
 */
#include "tessaroui/widgets/ScriptSwitchForm.h"

#include "tessaroui/widgets/ScriptButton.h"
#include "tessaroui/widgets/ScriptEventInfo.h"
#include "tessaroui/widgets/ScriptSwitch.h"

#include "uia/WindowEvents.h"

namespace {
// Both axes stretch with the form.
constexpr int32_t kScriptSwitchStretchAnchors = 0x11;
} // namespace

void ScriptSwitchForm::initialize()
{
    Form::initialize();
    // A second initialize keeps the existing button, and with it its state and font binding.
    if (button != nullptr) return;
    auto* created = new ScriptButton(ScriptStateFont::kSwitchKind);
    created->setId(kButtonId);
    created->addListener(this);
    created->setLayer(3);
    created->setAnchors(kScriptSwitchStretchAnchors);
    created->setClickMode(OV::VUX::SwitchControl::kMomentary);
    const OV::UIA::Size size = getSize();
    // Takes the form's size at this moment; the anchors set above cover later resizing.
    created->setRect({0, 0, size.width - 1, size.height - 1});
    addControl(created);
    button = created;
}

bool ScriptSwitchForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId != kButtonId || code != OV::VUX::ControlNotice::kValueChanged || owner == nullptr ||
        data == nullptr)
        return false;
    const auto* notice = static_cast<const OV::VUX::NoticeTrigger*>(data);
    ScriptControlEventInfo info;
    info.sourceCode = notice->code;
    info.sourceEvent = notice->event;
    info.sender = owner;
    // Marks a change that came from a mouse button event, as opposed to any other source.
    info.fromButton = notice->code == OV::UIA::WindowEvent::kMouseButton ? 1 : 0;
    owner->notifyListeners(OV::VUX::ControlNotice::kValueChanged, &info, false);
    return true;
}
