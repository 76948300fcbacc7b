#include "tessaroui/dialogs/OptHandlingForm.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/menus/MenuHost.h"

#include <string>

void OptHandlingForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    if (auto* undo = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kEnableUndoId))) {
        undo->setState(BAppSettings::Get().disableUndo ? 0 : 1);
        undo->addListener(this);
    }
    if (auto* choose = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kChooseWaveEditorId))) choose->addListener(this);
    if (auto* field = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kWaveEditorPathId))) field->addListener(this);
    UpdateWaveEditorPath();
}

void OptHandlingForm::UpdateWaveEditorPath()
{
    auto* field = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kWaveEditorPathId));
    if (field == nullptr) return;
    const BPath editor = GetWaveEditorPath();
    std::string text;
    if (!editor.IsEmpty()) editor.FormatPlain(text, BPath::kStyleNative);
    field->setText(text.empty() ? std::string(kNotSet) : text);
    field->invalidate(OV::VUX::Control::kAllDirty);
}

void OptHandlingForm::chooseWaveEditor()
{
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
    CustomFileDialog dialog(manager != nullptr ? manager->getWindowingFrame() : nullptr, getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindLocateProgram);
    const BPath stored = GetWaveEditorPath();
    if (!stored.IsEmpty()) dialog.SetInitialPath(stored.GetFolder());
    if (dialog.Show(BPath()) && dialog.GetResultCount() > 0) SetWaveEditorAppPath(dialog.GetResultPath(0));
}

bool OptHandlingForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kChooseWaveEditorId) chooseWaveEditor();
    if (controlId == kChooseWaveEditorId || controlId == kWaveEditorPathId) UpdateWaveEditorPath();
    if (controlId == kEnableUndoId) switchUndo();
    return true;
}

void OptHandlingForm::switchUndo()
{
    const auto* undo = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(kEnableUndoId));
    const bool on = undo != nullptr && undo->getState() != 0;
    BAppSettings& settings = BAppSettings::Get();
    if (settings.disableUndo == !on) return;
    settings.disableUndo = !on;
    // The instruments loaded meanwhile have no history yet.
    if (on && GetContext() != nullptr) GetContext()->UndoSteps().ResetUndoHistory(-1);
    // The edit strip shows Undo and Redo only while undo is on.
    AddResultFlags(kRefreshInstruments);
}
