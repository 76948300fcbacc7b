#include "tessaroui/frontend/ProgramFileDialogs.h"

#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/MissingSamplesDialog.h"
#include "tessaroui/frontend/FileMenu.h"
#include "tessaroui/frontend/TessaroFormManager.h"

#include <optional>
#include <string>

namespace {

BPath ChooseSampleFile(TessaroFormManager& manager, OV::VUX::ResourceManager* resources, const BPath& startFolder,
                       const BPath& proposedName)
{
    CustomFileDialog dialog(manager.getWindowingFrame(), resources);
    dialog.SetKind(CustomFileDialog::kKindLocateSample);
    dialog.SetInitialPath(startFolder);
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
             choice.source = BrowseForFolder(manager.getWindowingFrame(), resources, choice.source, "Source Folder:");
             if (choice.source.IsEmpty()) return false;
             choice.destination =
                 BrowseForFolder(manager.getWindowingFrame(), resources, choice.destination, "Destination Folder:");
             return !choice.destination.IsEmpty();
         }});
}

void RemoveProgramFileDialogs(TessaroFormManager& manager)
{
    FileMenu::SetDialogs({});
    SetMissingSamplesFileDialogs({});
    manager.SetLocateDialog({});
}
