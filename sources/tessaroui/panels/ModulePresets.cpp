// A panel's module presets: the menu of the factory and user trees, loading
// a chosen file into the panel's engine object, and saving one into the
// user's tree.

#include "tessaroui/panels/Module.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/BFolderIterator.h"
#include "formats/patch/PresetFile.h"
#include "gp/MessageBox.h"
#include "tslibs/ovsound/SoundInfo.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "vux/core/src/containers/FormManager.h"
#include "uia/BMessage.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <cctype>
#include <cstdio>
#include <memory>

// When set, this replaces the program's own save dialog in HandlePresetMenuChoice. It receives the
// user folder, the proposed name and whether sample options apply, fills the choice, and returns
// false to cancel. Its path goes through the same folder check as one from the dialog.
Module::PresetSaveDialog Module::presetSaveDialog;

namespace {

constexpr const char* kPresetFolderWarning = "Please select a folder under\n%s";
constexpr const char* kProposedPresetName = "new preset";

// One flag serves both the folder pass and the file pass, so at most one separator is added, ahead
// of all new rows, and only if the menu already had rows.
void presetSeparateFirst(OV::VUX::PopupMenu& menu, bool& added)
{
    if (!added && menu.itemCount() > 0) menu.addSeparator();
    added = true;
}

// The program's save dialog of the module preset kind.
bool presetShowSaveDialog(Module& module, const BPath& folder, bool withSampleOptions,
                          Module::PresetSaveChoice& choice)
{
    PanelFormServices* forms = module.GetFormServices();
    CustomFileDialog dialog(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr, module.getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindSaveModulePreset);
    dialog.DisableMonolith(true);
    dialog.SetNoSaveOptions(!withSampleOptions);
    dialog.SetInitialPath(folder);
    BPath proposed = folder;
    proposed.AddElement(kProposedPresetName, kPathFile);
    if (!dialog.Show(proposed)) return false;
    choice.path = dialog.GetResultPath(0);
    choice.saveMode = dialog.GetSaveMode();
    choice.absolutePaths = dialog.IsAbsolutePathChosen();
    choice.compressSamples = dialog.IsCompressSamplesChosen();
    // Confirming without a path counts as cancelling, so the caller does not have to deal with an
    // empty path on success.
    return !choice.path.IsEmpty();
}

} // namespace

// Calls itself for each subfolder and lists folders before files. A folder that is empty or cannot
// be opened adds no rows.
void FillPresetFolderMenu(Module& module, const BPath& folder, OV::VUX::PopupMenu& menu, const char* extension)
{
    // Compared with the file's upper-case extension, so a caller's own extension has to be given
    // in upper case too.
    const std::string wanted = extension != nullptr ? extension : "QZP";
    bool added = false;
    BFolderIterator folders;
    if (folder.IsEmpty() || folders.Start(folder) != BFolderIterator::kOk) return;
    do {
        if (!folders.IsFolder() || folders.GetCurrentPath().IsEmpty()) continue;
        auto inner = std::make_unique<OV::VUX::PopupMenu>();
        // Nested menus carry the id of the top one, so a choice at whatever depth belongs to the
        // same control.
        inner->setId(menu.getId());
        FillPresetFolderMenu(module, folders.GetCurrentPath(), *inner, extension);
        // A folder without matching files at any depth gets no row, and its menu is dropped here.
        if (inner->itemCount() == 0) continue;
        presetSeparateFirst(menu, added);
        // Folder rows have id 0, which would also be a valid index into presetList_.
        // HandlePresetMenuChoice therefore has to test for a sub-menu before it uses the id.
        const int32_t index = menu.addItem(folders.GetName() + "  ", "", 0);
        menu.setSubMenu(index, std::move(inner));
    } while (folders.Next() == BFolderIterator::kOk);
    folders.Close();

    BFolderIterator files;
    if (files.Start(folder) != BFolderIterator::kOk) return;
    do {
        const BPath& file = files.GetCurrentPath();
        if (files.IsFolder() || file.GetExtensionUpper() != wanted) continue;
        std::string label;
        file.GetFileName().WithoutExtension().FormatPlain(label, 0);
        presetSeparateFirst(menu, added);
        // The number AddToPresetList returns becomes the row's id, which HandlePresetMenuChoice
        // later uses as the index of the file.
        menu.addItem(label + "  ", "", module.AddToPresetList(file));
    } while (files.Next() == BFolderIterator::kOk);
}

void Module::FillPresetMenu(OV::VUX::PopupMenu& menu)
{
    menu.clear();
    auto factory = std::make_unique<OV::VUX::PopupMenu>();
    auto user = std::make_unique<OV::VUX::PopupMenu>();
    factory->setId(menu.getId());
    user->setId(menu.getId());
    // A panel without a preset subfolder still gets the Factory and User rows, with empty menus
    // behind them.
    if (!GetPresetSubfolder().IsEmpty()) {
        FillPresetFolderMenu(*this, GetPresetFolder(false), *factory);
        FillPresetFolderMenu(*this, GetPresetFolder(true), *user);
    }
    menu.setSubMenu(menu.addItem("Factory", "", 0), std::move(factory));
    menu.setSubMenu(menu.addItem("User", "", 0), std::move(user));
    // This id has to stay negative, since the handler takes every id from 0 up for a preset.
    menu.addItem("Save Preset...  ", "", kSavePresetId);
}

void Module::HandlePresetMenuChoice(OV::VUX::PopupMenu& menu, int32_t presetType)
{
    OV::VUX::PopupMenu* chosen = menu.findMenuWithSelection();
    const OV::VUX::PopupMenu::Item* item = chosen != nullptr ? chosen->getItem(chosen->selectedIndex()) : nullptr;
    BEngineOperations* engine = GetEngine();
    if (item == nullptr || engine == nullptr) return;
    // Sub-menu rows carry no file.
    if (chosen->getSubMenu(chosen->selectedIndex()) != nullptr) return;
    const int32_t id = static_cast<int32_t>(item->id);
    if (id >= 0) {
        // A row whose index is beyond the list is ignored instead of reading past its end.
        if (id >= static_cast<int32_t>(presetList_.size())) return;
        ApplyPreset(*engine, presetList_[size_t(id)], GetPresetProgramIndex(), GetGroupIndex(), GetSlotIndex(),
                    GetLocationKind(), presetType);
        if (GetHost() != nullptr) {
            const ModuleNotification entry{GetProgramIndex(), 0};
            NotifyFormManager(&entry, true);
        }
        return;
    }

    // Every negative id arrives here and means saving. The user's folder is created first, so that
    // the dialog has an existing place to start in.
    const BPath userFolder = GetPresetFolder(true);
    if (!userFolder.IsEmpty() && !userFolder.Exists()) userFolder.CreateFolders(false);
    const bool withSamples = PresetUsesSamples();
    PresetSaveChoice choice;
    for (;;) {
        // Starts each round afresh, so options from a rejected attempt do not carry over into the
        // next one.
        choice = {};
        const bool confirmed = presetSaveDialog ? presetSaveDialog(userFolder, kProposedPresetName, withSamples, choice)
                                                : presetShowSaveDialog(*this, userFolder, withSamples, choice);
        if (!confirmed) return;
        // Compared in upper case, both from a root: the file must lie in the user's tree.
        BPath upperChosen = choice.path;
        BPath upperFolder = userFolder;
        upperChosen.MakeUpperCase();
        upperFolder.MakeUpperCase();
        if (!userFolder.IsEmpty() && upperChosen.StartsWith(upperFolder, true)) break;
        char text[4096];
        std::snprintf(text, sizeof text, kPresetFolderWarning, userFolder.ToString().c_str());
        // OK goes round the loop and asks for a path again; another answer ends the save with
        // nothing written.
        if (BMessage::ShowMessageBox("", text, OV::GP::kIconWarning, OV::GP::kButtonsOKCancel, OV::GP::kButtonOK) !=
            OV::GP::kButtonOK)
            return;
    }

    OV::SOUND::SoundInfo info;
    // The preset is tagged with this fixed name and with each element of the panel's subfolder,
    // its first letter in upper case: an element "delay" adds "Delay".
    info.attributes.insert("TessaroPreset");
    const BPath subfolder = GetPresetSubfolder();
    for (int32_t e = 0; e < subfolder.GetElementCount(); ++e) {
        std::string tag = subfolder.GetElementName(e);
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold for non-ASCII letters.
        if (!tag.empty()) tag[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(tag[0])));
        info.attributes.insert(tag);
    }
    // The test ignores case, so a name already ending in .qzp or .QZP is left alone.
    if (choice.path.GetExtensionUpper() != "QZP") choice.path.AddExtension("qzp");
    SavePreset(*engine, choice.path, GetPresetProgramIndex(), GetGroupIndex(), GetSlotIndex(), GetLocationKind(),
               presetType, choice.saveMode, choice.absolutePaths, choice.compressSamples, &info);
    // Rebuilds the menu so that the new file is listed. It has to come last, because it clears the
    // menu that chosen and item point into.
    FillPresetMenu(menu);
}
