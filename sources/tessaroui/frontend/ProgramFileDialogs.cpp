/*
 * Plugs the program's own dialogs into three places that need a file or a folder: the form
 * manager's locate request, the missing-samples dialog and the file menu's batch commands. Each
 * gets lambdas that open a dialog when called and return the outcome as their caller expects it: a
 * path, an optional path, or a bool with edited choices. The lambdas hold a reference to the
 * manager and the raw resource pointer, so both must stay alive until the removal function has
 * replaced them.
 */
#include "tessaroui/frontend/ProgramFileDialogs.h"

#include "tessaroui/dialogs/BatchCollectDialog.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/MissingSamplesDialog.h"
#include "tessaroui/frontend/FileMenu.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/Window.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <optional>
#include <string>

namespace {

BPath ChooseSampleFile(TessaroFormManager& manager, OV::VUX::ResourceManager* resources, const BPath& startFolder,
                       const BPath& proposedName)
{
    CustomFileDialog dialog(manager.getWindowingFrame(), resources);
    dialog.SetKind(CustomFileDialog::kKindLocateSample);
    dialog.SetInitialPath(startFolder);
    // When Show returns false the result is an empty path, which Chosen turns into an empty
    // optional for the missing-samples dialog.
    return dialog.Show(proposedName) ? dialog.GetResultPath(0) : BPath();
}

std::optional<BPath> Chosen(const BPath& path)
{
    if (path.IsEmpty()) return std::nullopt;
    return path;
}

} // namespace

void InstallProgramFileDialogs(TessaroFormManager& manager, OV::VUX::ResourceManager* resources)
{
    manager.SetLocateDialog([&manager, resources](bool folder, const BPath& start, const BPath& proposedName) {
        if (folder) return BrowseForFolder(manager.getWindowingFrame(), resources, start, "Locate Folder");
        return ChooseSampleFile(manager, resources, start, proposedName);
    });
    SetMissingSamplesFileDialogs(
        {[&manager, resources](const std::string& kind, const BPath& start) {
             return Chosen(BrowseForFolder(manager.getWindowingFrame(), resources, start, kind));
         },
         [&manager, resources](const std::string&, const BPath& start, const std::string& fileName) {
             return Chosen(ChooseSampleFile(manager, resources, start, BPath(fileName.c_str(), false)));
         }});
    // The batch commands' folders; the collect takes its choices from the settings.
    FileMenu::SetDialogs(
        {[&manager, resources](const std::string& title) {
             return BrowseForFolder(manager.getWindowingFrame(), resources, BPath(), title);
         },
         [&manager, resources](FileMenu::CollectChoice& choice) {
             // The dialog works on this copy, so the caller's choice stays as it was if the dialog
             // can't be readied.
             BatchCollectChoices edited{choice.source, choice.destination, choice.compress, choice.mirror};
             BatchCollectDialog dialog(resources, edited, [&manager, resources](const std::string& title) {
                 return BrowseForFolder(manager.getWindowingFrame(), resources, BPath(), title);
             });
             if (!dialog.IsReady()) return false;
             OV::UIA::WindowProperties properties;
             properties.setTitle(BatchCollectDialog::kTitle);
             // Without a frame or a main window the dialog runs with no parent; the pointer and
             // its flag are set together.
             if (OV::VUX::WindowingFrame* frame = manager.getWindowingFrame())
                 if (OV::UIA::WindowBase* main = frame->getWindowOf()) {
                     properties.parent = main;
                     properties.flags |= OV::UIA::WindowProperties::kParentGiven;
                 }
             RunDialogModalCounted(dialog, properties);
             // Copied back however the dialog ended, so whatever it left in the copy reaches the
             // caller even without a start; the return value alone tells whether to begin.
             choice = {edited.source, edited.destination, edited.compress, edited.mirror};
             return dialog.GetResult() == BatchCollectDialog::kStart;
         }});
}

void RemoveProgramFileDialogs(TessaroFormManager& manager)
{
    FileMenu::SetDialogs({});
    SetMissingSamplesFileDialogs({});
    manager.SetLocateDialog({});
}
