/*
 * Loads the page from BAppSettings once, then turns value-changed notices into writes to that same
 * shared object. After a choice the quality, overload and cores menus and the two volume buttons
 * are redrawn from the stored value, so a choice that was not taken over falls back to what is
 * stored. The menus' command ids double as the stored values, except in the MIDI out menu, whose
 * ticks are packed into a bit mask. The edited samples path goes the other way round: the stored
 * text is resolved to a folder that exists before it is shown or handed to the file dialog.
 */
#include "tessaroui/dialogs/OptEngineForm.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/ContentFolders.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/OptDialog.h"
#include "tessaroui/dialogs/OptPageControls.h"
#include "tessaroui/widgets/TranslateText.h"
#include "vux/core/src/controls/LabelControl.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Menu 41's entries by bit of "midiOutMode".
constexpr std::array<const char*, 5> kMidiOutEntries{"GUI keyboard  ", "script generated CC's  ",
                                                    "script generated notes  ", "incoming CC's  ",
                                                    "incoming notes  "};

} // namespace

void OptEngineForm::initialize()
{
    // A second pass would append "(Standalone)" to the label again and add the page as a listener
    // once more.
    if (isInitialised()) return;
    OptSubForm::initialize();
    const BAppSettings& settings = BAppSettings::Get();
    OptListenToSwitch(*this, kSaveEditedSamplesId, settings.saveVolatileSamples);
    if (auto* choose = findControl(kChooseEditedSamplesId)) choose->addListener(this);
    UpdateEditedSamplesPath();
    // Both start unlit only as a placeholder; UpdateDefaultVolumeButtons below lights the right
    // one.
    for (const int32_t id : {kMinus6dBId, kZerodBId}) OptListenToSwitch(*this, id, false);
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kCoresLabelId)))
        label->setText(label->getText() + "  (Standalone)");
    // Listening happens here and not in FillCoresMenu, so the menu can be filled again without
    // registering the page twice.
    OptListenToMenu(*this, kCoresMenuId);
    FillCoresMenu(BAppSettings::ProcessorCount());
    UpdateDefaultVolumeButtons();
    if (ButtonMenuControlWrapper* quality = OptListenToMenu(*this, kOfflineQualityMenuId)) {
        OV::VUX::PopupMenu& popup = quality->GetPopupMenu();
        popup.addItem("standard  ", 0);
        popup.addItem("high  ", 1);
        popup.addItem("perfect  ", 2);
        popup.addSeparator();
        // The longer text stands in the open menu, while "like realtime" is the caption
        // OptShowMenuChoice puts on the button.
        popup.addItem("same as realtime  ", "like realtime", 3);
        OptShowMenuChoice(quality, settings.interpQualityOffline);
    }
    if (ButtonMenuControlWrapper* overload = OptListenToMenu(*this, kOverloadMenuId)) {
        OV::VUX::PopupMenu& popup = overload->GetPopupMenu();
        popup.addItem("disabled  ", 0);
        popup.addItem("relaxed (start killing voices if CPU load is very high)  ", "relaxed", 1);
        popup.addItem("medium (start killing voices if CPU load is high)  ", "medium", 2);
        popup.addItem("strict (start killing voices if CPU load is somewhat high)  ", "strict", 3);
        OptShowMenuChoice(overload, settings.overloadVoiceKillMode);
    }
    if (ButtonMenuControlWrapper* midiOut = OptListenToMenu(*this, kMidiOutMenuId)) {
        // The caption stays "choose options" whatever is ticked.
        midiOut->SetCaptionFollowsSelection(false);
        OV::VUX::PopupMenu& popup = midiOut->GetPopupMenu();
        for (size_t bit = 0; bit < kMidiOutEntries.size(); ++bit) {
            // All five entries share the command id 0, so they are told apart by index.
            // OptListenToMenu has emptied the menu, which makes an entry's index equal to its bit.
            const int32_t index = popup.addItem(kMidiOutEntries[bit], "choose options", 0);
            // 1 ticks an entry and 2 shows it unticked. A midiOutMode of 5 (bits 0 and 2) ticks
            // "GUI keyboard" and "script generated notes".
            popup.setItemChecked(index, (settings.midiOutMode & (1 << bit)) != 0 ? 1 : 2);
        }
        midiOut->SyncFromMenu();
    }
}

void OptEngineForm::FillCoresMenu(int32_t processors)
{
    ButtonMenuControlWrapper* menu = OptMenu(*this, kCoresMenuId);
    if (menu == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    popup.clear();
    const bool several = processors > 1;
    // The label is hidden together with its menu; either may be absent from the form.
    for (OV::VUX::Control* row : {static_cast<OV::VUX::Control*>(menu), findControl(kCoresLabelId)})
        if (row != nullptr) {
            row->setVisible(several);
            row->setEnabled(several);
        }
    if (!several) return;
    // The command id is the core count itself, with 1 meaning "off". 6 processors give "off" and 2
    // to 6, 32 processors stop at 16.
    for (int32_t count = 1; count <= std::min(processors, kMaxCores); ++count)
        popup.addItem(count == 1 ? TranslateText("off  ") : std::to_string(count) + " cores  ", count);
    // A stored count beyond the entries, such as 8 with 4 processors, selects nothing and stays
    // stored until the user picks another.
    OptShowMenuChoice(menu, BAppSettings::Get().numCPUs);
}

void OptEngineForm::UpdateDefaultVolumeButtons()
{
    // Any value but 0 counts as the -6 dB choice, not just kMinus6dB, so one of the two buttons is
    // always lit.
    const bool minus6dB = BAppSettings::Get().defaultVolume != 0;
    OptShowSwitch(*this, kMinus6dBId, minus6dB);
    OptShowSwitch(*this, kZerodBId, !minus6dB);
}

BPath OptEngineForm::EditedSamplesFolder()
{
    BPath stored;
    const std::string& text = BAppSettings::Get().volatileSamplesPath;
    // "@" is treated like an empty text: no folder chosen. SetFromPersistentText has to run before
    // IsEmpty and Exists, as it fills the path they test.
    if (!text.empty() && text != "@" && stored.SetFromPersistentText(text.c_str()) && !stored.IsEmpty() &&
        stored.Exists())
        return stored;
    // A stored folder that is gone is passed over but not erased from the settings, so it is used
    // again once it exists. The default folder is created on demand, which means that merely
    // showing the page can create it.
    BPath folder = GetEditedSamplesFolder();
    if (!folder.IsEmpty()) folder.MakeFolder();
    return folder;
}

void OptEngineForm::UpdateEditedSamplesPath()
{
    OptShowPath(*this, kEditedSamplesPathId, EditedSamplesFolder());
}

void OptEngineForm::chooseEditedSamplesFolder()
{
    const BPath chosen = OptChoosePath(*this, CustomFileDialog::kKindLocateFolder, kChooseTitle, EditedSamplesFolder());
    // An empty path means the dialog was cancelled, and the stored folder is kept.
    if (!chosen.IsEmpty()) BAppSettings::Get().volatileSamplesPath = chosen.GetPersistentText().c_str();
}

void OptEngineForm::chooseDefaultVolume(int32_t volume)
{
    BAppSettings& settings = BAppSettings::Get();
    // Compared before the write, since afterwards the old value is lost. Clicking the button
    // already in force therefore asks for no restart.
    const bool changed = settings.defaultVolume != volume;
    settings.defaultVolume = volume;
    // Redrawn even without a change, because the click may have altered the state of the button
    // itself. The notice comes last, when the page already shows the new choice.
    UpdateDefaultVolumeButtons();
    if (changed) ShowRestartNotice();
}

void OptEngineForm::storeMidiOutMode()
{
    ButtonMenuControlWrapper* menu = OptMenu(*this, kMidiOutMenuId);
    if (menu == nullptr) return;
    // The mask is rebuilt from the ticks alone: entries 1 and 4 ticked give 2 | 16 = 18. This
    // relies on initialize having added the entries in bit order, so a new one belongs at the end
    // of kMidiOutEntries.
    int32_t mode = 0;
    for (int32_t bit = 0; bit < int32_t(kMidiOutEntries.size()); ++bit)
        if (menu->GetPopupMenu().getItemChecked(bit) == 1) mode |= 1 << bit;
    BAppSettings::Get().midiOutMode = mode;
    menu->setText("choose options");
}

bool OptEngineForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BAppSettings& settings = BAppSettings::Get();
    switch (controlId) {
    case kOfflineQualityMenuId:
        // -1 stands for no entry chosen, whereas 0 is a real choice ("standard"), hence the test
        // for >= 0.
        if (const int32_t quality = OptChosenCommand(OptMenu(*this, controlId)); quality >= 0)
            settings.interpQualityOffline = quality;
        OptShowMenuChoice(OptMenu(*this, controlId), settings.interpQualityOffline);
        break;
    case kOverloadMenuId:
        if (const int32_t mode = OptChosenCommand(OptMenu(*this, controlId)); mode >= 0)
            settings.overloadVoiceKillMode = mode;
        OptShowMenuChoice(OptMenu(*this, controlId), settings.overloadVoiceKillMode);
        break;
    case kMinus6dBId: chooseDefaultVolume(kMinus6dB); break;
    case kZerodBId: chooseDefaultVolume(0); break;
    case kMidiOutMenuId: storeMidiOutMode(); break;
    case kCoresMenuId:
        // Core counts start at 1, so 0 and -1 are both refused. Picking the stored count again
        // shows no notice.
        if (const int32_t cores = OptChosenCommand(OptMenu(*this, controlId)); cores > 0 && cores != settings.numCPUs) {
            settings.numCPUs = cores;
            ShowRestartNotice();
        }
        OptShowMenuChoice(OptMenu(*this, controlId), settings.numCPUs);
        break;
    case kSaveEditedSamplesId: settings.saveVolatileSamples = OptSwitchIsOn(*this, controlId); break;
    case kChooseEditedSamplesId:
        chooseEditedSamplesFolder();
        UpdateEditedSamplesPath();
        break;
    default: break;
    }
    return true;
}
