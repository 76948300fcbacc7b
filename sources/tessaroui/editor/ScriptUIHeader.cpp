// The scripted panel's header: the script editor's switch, the lamp of a
// locked slot, the bypass switch and the slot's preset menu.

#include "tessaroui/editor/ScriptUIModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParScript.h"
#include "formats/patch/Preset.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/PasswordDialog.h"
#include "tessaroui/editor/ScriptSlotLookup.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <optional>
#include <string>

namespace {

// A control that is missing or is no switch is passed over, so callers hand in the result of
// findControl untested.
void scriptUISetSwitch(OV::VUX::Control* control, bool on)
{
    if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(control)) button->setState(on ? 1 : 0);
}

} // namespace

BParScript* ScriptUIModule::headerSlot() const
{
    // Looked up at each call and not kept, so callers test for null each time.
    return showsScripts() ? FindShownScriptSlot(GetEngine(), programIndex_, scriptSlot_) : nullptr;
}

void ScriptUIModule::refreshHeader()
{
    const BParScript* slot = headerSlot();
    if (slot == nullptr) return;
    // An open editor lights the switch only when the slot has no lock or its password was already
    // given.
    scriptUISetSwitch(findControl(kEditButtonId), slot->IsEditorOpen() && (!slot->IsLocked() || slot->unlocked));
    scriptUISetSwitch(findControl(kLockIndicatorId), slot->IsLocked());
    scriptUISetSwitch(findControl(kBypassId), slot->IsBypassed());
}

// True means the editor may open. A password accepted once is remembered in the slot's unlocked
// flag, so later calls pass without asking. Cancelling the dialog returns false silently; a wrong
// password shows the message box first.
bool ScriptUIModule::RequestUnlock()
{
    BParScript* slot = headerSlot();
    if (slot == nullptr) return false;
    if (!slot->IsLocked() || slot->unlocked) return true;
    const std::optional<std::string> password = AskPassword(getResourceManager(), true);
    if (!password) return false;
    if (!slot->MatchesPassword(password->c_str())) {
        OV::GP::showMessageBox(kInvalidPassword, std::char_traits<char>::length(kInvalidPassword), OV::GP::kButtonsOK,
                               OV::GP::kButtonOK, OV::GP::kIconError, nullptr);
        return false;
    }
    slot->unlocked = true;
    return true;
}

void ScriptUIModule::OnEditButton(bool on)
{
    BParScript* slot = headerSlot();
    if (slot == nullptr) return;
    // Only opening needs the password; closing goes straight through. On refusal the click has
    // already turned the switch on, so it is set back by hand and the slot stays untouched.
    if (on && !RequestUnlock()) {
        scriptUISetSwitch(findControl(kEditButtonId), false);
        return;
    }
    slot->SetEditorOpen(on);
    // Sent after SetEditorOpen, so whoever reacts to the notice finds the new state in the slot.
    const ModuleNotification entry{programIndex_, 0};
    NotifyFormManager(&entry, true);
}

void ScriptUIModule::OnBypassSwitch(bool on)
{
    BEngineOperations* engine = GetEngine();
    if (engine != nullptr && showsScripts()) engine->ScriptSlotEdits().SetScriptBypass(programIndex_, scriptSlot_, on);
}

int32_t ScriptUIModule::GetPresetType()
{
    return multi_ ? Preset::kMultiScript : Preset::kScript;
}

int32_t ScriptUIModule::GetPresetProgramIndex()
{
    return multi_ ? Preset::kOutputBase : programIndex_;
}

// onControlEvent asks here first. True ends the event; false lets it go on to the script's own
// widgets, so an unknown id has to return false.
bool ScriptUIModule::onHeaderEvent(int32_t controlId, int32_t code)
{
    if (controlId == kPresetMenuId) {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kPresetMenuId));
        if (menu == nullptr || !showsScripts()) return false;
        // Built once: the ids of its files stay valid for the panel's life.
        if (code == ButtonMenuControl2::kOpeningNotice) {
            if (menu->GetPopupMenu().itemCount() == 0) FillPresetMenu(menu->GetPopupMenu());
            return true;
        }
        // A choice is only read from the menu once its value has changed; other notices of the
        // menu are left unhandled.
        if (code != OV::VUX::ControlNotice::kValueChanged) return false;
        HandlePresetMenuChoice(menu->GetPopupMenu(), GetPresetType());
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    const auto* button = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(controlId));
    if (button == nullptr) return false;
    // The control has already changed its state when this runs, so the handlers get the new
    // position and not the one to leave.
    if (controlId == kEditButtonId)
        OnEditButton(button->getState() > 0);
    else if (controlId == kBypassId)
        OnBypassSwitch(button->getState() > 0);
    else
        return false;
    return true;
}
