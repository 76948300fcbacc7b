/*
 * Shows the handling settings and writes them back as the controls change, with BAppSettings as
 * the only store. The solo switches, the channel menu and the wave editor field are refreshed by
 * Update methods that read the stored state, both at start and after an event. Changes that
 * concern other windows are passed on as result flags, and switching undo on also resets the undo
 * history through the form's context.
 */
#include "tessaroui/dialogs/OptHandlingForm.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/OptPageControls.h"

void OptHandlingForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    const BAppSettings& settings = BAppSettings::Get();
    if (BasicValueEdit* rootKey = OptListenToValueEdit(*this, kRootKeyId, 0, 127, settings.defaultRootKey))
        rootKey->SetValueType(OV::VUX::AlphaNumericalValue::kMidiValue);
    // The range starts at 1 because MIDI reads a note-on with velocity 0 as a note-off.
    OptListenToValueEdit(*this, kVelocityId, 1, 127, settings.kbForMIDIVelo);
    OptListenToSwitch(*this, kKeyboardMidiId, settings.useKBForMIDI);
    OptListenToSwitch(*this, kDoubleClickLoadsId, settings.doubleClickOnSampleCreatesInstrument);
    OptListenToSwitch(*this, kFilesFirstId, settings.showFilesBeforeFoldersInBrowser);
    // The setting is stored the other way round: disableUndo false lights the switch. switchUndo
    // inverts it again when writing.
    OptListenToSwitch(*this, kEnableUndoId, !settings.disableUndo);
    // UpdateSoloButtons lights one of the two below; with a soloMode other than 0 or 1 both stay
    // unlit.
    OptListenToSwitch(*this, kSoloInPlaceId, false);
    OptListenToSwitch(*this, kSoloLatchId, false);
    if (auto* choose = findControl(kChooseWaveEditorId)) choose->addListener(this);
    // The field is listened to only so that typed text can be replaced by the stored path.
    if (auto* field = findControl(kWaveEditorPathId)) field->addListener(this);
    if (ButtonMenuControlWrapper* menu = OptListenToMenu(*this, kChannelMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.addItem("assign 1st free  ", "1st free", kFirstFreeChannel);
        popup.addItem("assign to omni  ", "omni", kOmniChannel);
        popup.addSeparator();
        // setItemChecked takes the index that addItem returns, not the command id. The 2 makes the
        // entry an unticked check entry until UpdateChannelMenu applies the setting.
        popup.setItemChecked(popup.addItem("keep channel from Ts1.x patches ", "", kKeepTs1Channel), 2);
    }
    UpdateChannelMenu();
    UpdateSoloButtons();
    UpdateWaveEditorPath();
}

void OptHandlingForm::UpdateChannelMenu()
{
    ButtonMenuControlWrapper* menu = OptMenu(*this, kChannelMenuId);
    if (menu == nullptr) return;
    const BAppSettings& settings = BAppSettings::Get();
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    popup.setItemChecked(popup.findItemIndexById(kKeepTs1Channel), settings.keepTs1MIDIChannel ? 1 : 2);
    // Selecting the stored mode also brings back its caption, "1st free" or "omni", after a click
    // on the check entry.
    OptShowMenuChoice(menu, settings.midiChannelAssignment);
}

void OptHandlingForm::UpdateSoloButtons()
{
    const int32_t mode = BAppSettings::Get().soloMode;
    if (mode != 0 && mode != 1) return;
    OptShowSwitch(*this, kSoloInPlaceId, mode == 0);
    OptShowSwitch(*this, kSoloLatchId, mode == 1);
}

void OptHandlingForm::UpdateWaveEditorPath()
{
    OptShowPath(*this, kWaveEditorPathId, GetWaveEditorPath());
}

void OptHandlingForm::chooseWaveEditor()
{
    const BPath stored = GetWaveEditorPath();
    // The stored path names a program, so the dialog starts in its folder. With nothing stored the
    // empty path leaves the start to the dialog.
    const BPath chosen = OptChoosePath(*this, CustomFileDialog::kKindLocateProgram, nullptr,
                                       stored.IsEmpty() ? BPath() : stored.GetFolder());
    if (!chosen.IsEmpty()) SetWaveEditorAppPath(chosen);
}

bool OptHandlingForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BAppSettings& settings = BAppSettings::Get();
    switch (controlId) {
    case kKeyboardMidiId: settings.useKBForMIDI = OptSwitchIsOn(*this, controlId); break;
    case kDoubleClickLoadsId: settings.doubleClickOnSampleCreatesInstrument = OptSwitchIsOn(*this, controlId); break;
    case kFilesFirstId:
        settings.showFilesBeforeFoldersInBrowser = OptSwitchIsOn(*this, controlId);
        AddResultFlags(kRefreshBrowserViews);
        break;
    // The current setting is the fallback, so a form without this edit leaves the setting as it
    // was.
    case kVelocityId: settings.kbForMIDIVelo = OptValueOf(*this, controlId, settings.kbForMIDIVelo); break;
    case kRootKeyId: settings.defaultRootKey = OptValueOf(*this, controlId, settings.defaultRootKey); break;
    case kSoloInPlaceId:
    case kSoloLatchId:
        // The mode follows from which switch was clicked, not from its state. Clicking the lit one
        // thus keeps it lit instead of leaving both off.
        settings.soloMode = controlId == kSoloLatchId ? 1 : 0;
        UpdateSoloButtons();
        break;
    case kChannelMenuId: {
        const int32_t command = OptChosenCommand(OptMenu(*this, kChannelMenuId));
        // The check entry has to be tested first: its id 2 would otherwise pass the >= 0 test and
        // be stored as an assignment mode. A command of -1 changes nothing.
        if (command == kKeepTs1Channel) settings.keepTs1MIDIChannel = !settings.keepTs1MIDIChannel;
        else if (command >= 0) settings.midiChannelAssignment = command;
        UpdateChannelMenu();
        break;
    }
    case kChooseWaveEditorId:
        chooseWaveEditor();
        // Refreshed after a cancelled dialog too, which shows the stored path again.
        UpdateWaveEditorPath();
        break;
    case kWaveEditorPathId: UpdateWaveEditorPath(); break;
    case kEnableUndoId: switchUndo(); break;
    default: break;
    }
    return true;
}

void OptHandlingForm::switchUndo()
{
    const bool on = OptSwitchIsOn(*this, kEnableUndoId);
    BAppSettings& settings = BAppSettings::Get();
    // Nothing to do when the setting already matches the switch, for example on with disableUndo
    // false. Without this return a repeated notice would throw away the undo history.
    if (settings.disableUndo == !on) return;
    settings.disableUndo = !on;
    // The instruments loaded meanwhile have no history yet.
    if (on && GetContext() != nullptr) GetContext()->UndoSteps().ResetUndoHistory(-1);
    // The edit strip shows Undo and Redo only while undo is on.
    AddResultFlags(kRefreshInstruments);
}
