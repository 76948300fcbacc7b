#include "tessaroui/dialogs/OptHandlingForm.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/BAppSettings.h"
#include "vux/core/src/controls/SwitchControl.h"

void OptHandlingForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    if (auto* undo = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kEnableUndoId))) {
        undo->setState(BAppSettings::Get().disableUndo ? 0 : 1);
        undo->addListener(this);
    }
}

bool OptHandlingForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId != kEnableUndoId) return true;
    const auto* undo = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(kEnableUndoId));
    const bool on = undo != nullptr && undo->getState() != 0;
    BAppSettings& settings = BAppSettings::Get();
    if (settings.disableUndo == !on) return true;
    settings.disableUndo = !on;
    // The instruments loaded meanwhile have no history yet.
    if (on && GetContext() != nullptr) GetContext()->UndoSteps().ResetUndoHistory(-1);
    // The edit strip shows Undo and Redo only while undo is on.
    AddResultFlags(kRefreshInstruments);
    return true;
}
