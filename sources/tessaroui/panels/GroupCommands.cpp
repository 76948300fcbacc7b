/*
 * Offers the group commands as menu entries and runs them by number. RunGroupCommand expects the
 * number without the menu's idBase, checks it and calls the matching function. The commands find
 * engine and instrument through TargetOf, do nothing when it gives none, and leave the work on the
 * groups mostly to the engine side. Those that may change groups then refresh the panels; copy and
 * export do not. Cut and duplicate start with a clipboard copy and go on only when it succeeded,
 * while export and import remember their folders in the application settings.
 */
#include "tessaroui/panels/GroupCommands.h"

#include "engine/core/BEngineTypes.h"
#include "engine/core/FormUpdateGuard.h"
#include "engine/editing/GroupRemoval.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/patch/GroupClipboard.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "uia/BMessage.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <memory>
#include <string>

namespace {

// Either both pointers are set or neither is, so callers test program alone.
struct Target {
    BEngineOperations* engine = nullptr;
    BProgram* program = nullptr;
};

Target TargetOf(Module& panel, int32_t programIndex)
{
    BEngineOperations* engine = panel.GetEngine();
    BProgram* program = engine != nullptr ? engine->GetProgram(programIndex) : nullptr;
    // The owner engine is checked here because the commands dereference it without a test of their
    // own.
    if (program == nullptr || engine->GetOwnerEngine() == nullptr) return {};
    return {engine, program};
}

void Tell(const std::string& text, int32_t icon)
{
    BMessage::ShowMessageBox("", text, icon, OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

void RefreshPanels(Module& panel, int32_t programIndex)
{
    const ModuleNotification entry{programIndex, 0};
    panel.NotifyFormManager(&entry, true);
}

// A folder setting kept in its persistent text form; empty unless a plain path.
BPath FolderSetting(const std::string& text)
{
    // Text that does not parse and a path of another type, such as one inside a monolith, both
    // give an empty path; the dialogs then get no initial folder.
    BPath folder;
    if (!folder.SetFromPersistentText(text.c_str()) || folder.GetType() != BPath::kTypePlain) return BPath();
    return folder;
}

std::string FolderSettingText(const BPath& folder) { return folder.GetPersistentText().c_str(); }

// The engine records the step itself, and only when a group was added.
void Paste(Module& panel, int32_t programIndex, bool withSamples)
{
    const Target target = TargetOf(panel, programIndex);
    if (target.program == nullptr) return;
    const int32_t result = PasteGroups(*target.engine->GetOwnerEngine(), programIndex, withSamples);
    // Only results 1 to 6 are told: 3 brings up the message, 0 or 7 does not. The panels are
    // refreshed in either case.
    if (result >= 1 && result <= 6) Tell(kPastingFailed, OV::GP::kIconError);
    RefreshPanels(panel, programIndex);
}

std::unique_ptr<CustomFileDialog> MakeDialog(Module& panel, int32_t kind)
{
    PanelFormServices* forms = panel.GetFormServices();
    // Without form services the dialog is made with no parent frame.
    auto dialog = std::make_unique<CustomFileDialog>(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr,
                                                     panel.getResourceManager());
    dialog->SetKind(kind);
    return dialog;
}

} // namespace

void AddGroupCommandMenu(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path, int32_t idBase)
{
    const auto separator = [&] { menu.addMenuEntry(path, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>()); };
    // The id follows the enum and not the place in the menu: with an idBase of 100 the first entry
    // gets 102 and the last 108. Entries can therefore be moved without changing what they run.
    const auto entry = [&](const char* label, GroupCommand command) { menu.addEntry(path, label, "", idBase + command); };
    entry("Set Edit flag for selected group(s)", kSetEditFlagFromSelection);
    separator();
    entry("Delete selected group(s)", kDeleteSelectedGroups);
    entry("Purge empty groups", kPurgeEmptyGroups);
    separator();
    entry("Copy selected group(s)", kCopySelectedGroups);
    entry("Cut selected group(s)", kCutSelectedGroups);
    entry("Duplicate group(s)", kDuplicateSelectedGroups);
    entry("Paste group(s) with samples   ", kPasteGroupsWithSamples);
    entry("Paste group(s) w/o samples   ", kPasteGroupsWithoutSamples);
    separator();
    entry("Export edited group", kExportEditedGroup);
    entry("Import group", kImportGroup);
}

bool RunGroupCommand(int32_t command, Module& panel, int32_t programIndex)
{
    const Target target = TargetOf(panel, programIndex);
    // False also when the panel has no engine or instrument. The count is the upper limit, so a
    // command added to the enum must come before it and needs a case below; without one it would
    // do nothing and still return true.
    if (target.program == nullptr || command < 0 || command >= kGroupCommandCount) return false;
    BEngine& owner = *target.engine->GetOwnerEngine();
    switch (command) {
    case kDeleteSelectedGroups:
        RemoveGroups(owner, programIndex, false, -1);
        RefreshPanels(panel, programIndex);
        break;
    case kPurgeEmptyGroups:
        PurgeEmptyGroups(owner, programIndex);
        RefreshPanels(panel, programIndex);
        break;
    case kSetEditFlagFromSelection: SetEditFlagFromSelection(panel, programIndex); break;
    case kCopySelectedGroups: CopySelectedGroups(panel, programIndex); break;
    case kCutSelectedGroups: CutSelectedGroups(panel, programIndex); break;
    case kPasteGroupsWithSamples: PasteGroupsWithSamples(panel, programIndex); break;
    case kPasteGroupsWithoutSamples: PasteGroupsWithoutSamples(panel, programIndex); break;
    case kExportEditedGroup: ExportEditedGroup(panel, programIndex); break;
    case kImportGroup: ImportGroup(panel, programIndex); break;
    case kDuplicateSelectedGroups: DuplicateSelectedGroups(panel, programIndex); break;
    }
    // Says that the command was run, not that it succeeded: a cancelled export gives true as well.
    return true;
}

void SetEditFlagFromSelection(Module& panel, int32_t programIndex)
{
    const Target target = TargetOf(panel, programIndex);
    if (target.program == nullptr) return;
    // Sets the flag of every group, so groups outside the selection lose theirs. With groups 1 and
    // 3 of four selected, only those two end up flagged; with nothing selected, none is.
    for (BGroup* group : target.program->GetGroups()) group->selectedForEdit = group->selectedInGroupEditor;
    target.engine->FollowEditedGroup();
    RefreshPanels(panel, programIndex);
}

void CopySelectedGroups(Module& panel, int32_t programIndex)
{
    const Target target = TargetOf(panel, programIndex);
    if (target.program != nullptr) CopyGroupsToClipboard(*target.engine->GetOwnerEngine(), programIndex);
}

void CutSelectedGroups(Module& panel, int32_t programIndex)
{
    const Target target = TargetOf(panel, programIndex);
    // Nothing copied, nothing taken away.
    if (target.program == nullptr || !CopyGroupsToClipboard(*target.engine->GetOwnerEngine(), programIndex)) return;
    RemoveGroups(*target.engine->GetOwnerEngine(), programIndex, false, -1);
    RefreshPanels(panel, programIndex);
}

// Goes through the group clipboard, so a successful copy replaces what was there and the groups
// can be pasted again afterwards.
void DuplicateSelectedGroups(Module& panel, int32_t programIndex)
{
    const Target target = TargetOf(panel, programIndex);
    if (target.program == nullptr) return;
    // A failed copy must not paste what the clipboard held before.
    if (!CopyGroupsToClipboard(*target.engine->GetOwnerEngine(), programIndex)) {
        Tell(kPastingFailed, OV::GP::kIconError);
        return;
    }
    Paste(panel, programIndex, true);
}

void PasteGroupsWithSamples(Module& panel, int32_t programIndex) { Paste(panel, programIndex, true); }

void PasteGroupsWithoutSamples(Module& panel, int32_t programIndex) { Paste(panel, programIndex, false); }

int32_t ExportEditedGroup(Module& panel, int32_t programIndex)
{
    const Target target = TargetOf(panel, programIndex);
    // Exports the active group, whatever is selected. Without one the function ends here, before a
    // dialog is shown.
    const BGroup* group = target.program != nullptr ? target.program->GetGroup(target.program->activeGroupIdx) : nullptr;
    if (group == nullptr) return -1;
    // Kept from before the dialog, so the save uses this index even if another group becomes the
    // active one meanwhile.
    const int32_t groupIndex = target.program->activeGroupIdx;
    BAppSettings& settings = BAppSettings::Get();
    std::unique_ptr<CustomFileDialog> dialog = MakeDialog(panel, CustomFileDialog::kKindSaveGroup);
    if (target.engine->HasVolatileSamples(programIndex)) {
        // The samples live only in memory: a group file alone would lose them.
        dialog->DisablePatchOnly(true);
        // The setting decides only about the notice; the patch-only choice is disabled either way.
        if (settings.saveDlgMode == 0) Tell(kVolatileGroupSamples, OV::GP::kIconInformation);
    }
    // The name is cleaned of what a file name cannot hold before the extension is added. An
    // unnamed group is proposed as "Group".
    BPath proposed(group->name.empty() ? "Group" : group->name.c_str(), false);
    proposed.SanitizeFileName(false);
    proposed.AddExtension("qzg");
    if (const BPath last = FolderSetting(settings.lastSavePath); !last.IsEmpty()) dialog->SetInitialPath(last);
    if (!dialog->Show(proposed) || dialog->GetResultPath(0).IsEmpty()) return -1;
    const BPath chosen = dialog->GetResultPath(0);
    // Stored before the save, so the folder is remembered even when saving fails; a cancelled
    // dialog leaves the setting as it was.
    settings.lastSavePath = FolderSettingText(chosen.GetFolder());
    int32_t result = -1;
    {
        // The enclosing block ends the guard before a message box can come up or the written file
        // is announced.
        FormUpdateGuard waitCursor(target.engine->GetFormManager());
        result = target.engine->SaveGroup(programIndex, groupIndex, chosen,
                                          dialog->HasNoSubFolder() ? BPath() : dialog->GetSubFolder(),
                                          dialog->GetSaveMode(), dialog->IsAbsolutePathChosen() ? 1 : 0,
                                          dialog->IsCompressSamplesChosen() ? 1 : 0);
    }
    if (result < 0) {
        Tell(kGroupNotSaved, OV::GP::kIconError);
        return -1;
    }
    if (result == 0 && settings.addFilesToDB)
        if (PanelFormServices* forms = panel.GetFormServices()) forms->FileWritten(chosen);
    return result == 0 ? 0 : -1;
}

void ImportGroup(Module& panel, int32_t programIndex)
{
    // Checked first so that no dialog opens when there is no instrument to import into.
    // ImportGroupFile looks the target up again, so no pointer is carried across the dialog.
    if (TargetOf(panel, programIndex).program == nullptr) return;
    std::unique_ptr<CustomFileDialog> dialog = MakeDialog(panel, CustomFileDialog::kKindLoadGroup);
    if (const BPath last = FolderSetting(BAppSettings::Get().lastLoadPath); !last.IsEmpty())
        dialog->SetInitialPath(last);
    if (!dialog->Show(BPath()) || dialog->GetResultPath(0).IsEmpty()) return;
    ImportGroupFile(dialog->GetResultPath(0), panel, programIndex);
}

int32_t ImportGroupFile(const BPath& path, Module& panel, int32_t programIndex)
{
    const Target target = TargetOf(panel, programIndex);
    if (target.program == nullptr) return -1;
    // Remembered whether or not the load succeeds, and also for files that come here without the
    // dialog.
    BAppSettings::Get().lastLoadPath = FolderSettingText(path.GetFolder());
    // Compared with the count after the load, which shows whether a group was really added; it is
    // also the number of older groups looked at below.
    const int32_t before = target.program->GetGroupCount();
    // The engine adds the group and takes it out again when the file cannot be read.
    const int32_t result = target.engine->LoadInstrument(programIndex, 0, path, BEngineTypes::kLoadQuiet);
    // Fetched again so that nothing below relies on the pointer from before the load.
    BProgram* program = target.engine->GetProgram(programIndex);
    if ((result == 0 || result == 1) && program != nullptr && program->GetGroupCount() > before) {
        // The new group, the last one, gets the edit flag only if all earlier groups have it. With
        // three flagged groups, group 3 is flagged too; if one of them is not, the new group keeps
        // the flag it was loaded with. In an instrument without groups the loop does not run, so
        // the first group is flagged.
        bool allEdited = true;
        for (int32_t g = 0; g < before; ++g) allEdited = allEdited && program->GetGroup(g)->selectedForEdit != 0;
        if (allEdited) program->GetGroup(program->GetGroupCount() - 1)->selectedForEdit = 1;
    } else if (result < 0 || (result >= 2 && result <= 6)) {
        // The load itself told of the larger codes.
        Tell(Module::FormatFailureText(path), OV::GP::kIconError);
    }
    RefreshPanels(panel, programIndex);
    return result;
}
