// The output section's presets: whole output configurations in files under
// the user's default folder, the per-format default files, and the menu
// that saves, loads and deletes them and runs the batch functions.

#include "tessaroui/frontend/OutputSection.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/UserFolders.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/BMessage.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Folder below the user's default folder; SavePresetAs accepts no target outside it.
constexpr const char* kPresetsSubfolder = "Output Section Presets";
// Upper case because it is compared with text that went through presetUpper, so ".cfg" and ".Cfg"
// match too.
constexpr const char* kPresetExtension = ".CFG";

// The lambda takes an unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for non-ASCII letters.
std::string presetUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool presetIsFile(const fs::directory_entry& entry)
{
    std::error_code error;
    return entry.is_regular_file(error) && presetUpper(entry.path().extension().string()) == kPresetExtension;
}

// Sub-folders first, then files, each sorted by name.
std::vector<fs::directory_entry> presetEntries(const fs::path& folder, bool folders)
{
    // `folders` picks one kind per call. A folder that cannot be opened gives an empty list, as
    // the error code makes the iterator start at its end instead of throwing.
    std::vector<fs::directory_entry> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code kind;
        if (folders ? entry.is_directory(kind) : presetIsFile(entry)) found.push_back(entry);
    }
    // Directory order is unspecified, and the delete and load menus are numbered in separate
    // walks. Sorting gives both the same order, so one index means the same file in each.
    std::sort(found.begin(), found.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    return found;
}

// Entries for the files below `folder`, ids from `firstId` plus the index in
// `paths`; a separator before the first item of a menu that has items.
bool presetFillFolder(OV::VUX::PopupMenu& menu, const fs::path& folder, int32_t firstId, std::vector<BPath>& paths,
                      bool record, size_t& next)
{
    // `next` is shared by the whole recursion, so numbering runs on through sub-folders. With two
    // files in sub-folder A and one beside it, A's files get 0 and 1 and the other gets 2. The
    // result tells whether the menu received anything.
    bool added = false;
    auto separate = [&]() {
        if (!added && menu.itemCount() > 0) menu.addSeparator();
        added = true;
    };
    for (const fs::directory_entry& sub : presetEntries(folder, true)) {
        auto inner = std::make_unique<OV::VUX::PopupMenu>();
        // A folder without presets at any depth gets no entry; its menu is dropped here.
        if (!presetFillFolder(*inner, sub.path(), firstId, paths, record, next)) continue;
        separate();
        const int32_t index = menu.addItem(sub.path().filename().string() + "  ", "", 0);
        inner->setId(menu.getId());
        menu.setSubMenu(index, std::move(inner));
    }
    for (const fs::directory_entry& file : presetEntries(folder, false)) {
        separate();
        // The walk with `record` set fills `paths`; the one without only counts, and relies on the
        // same files being found again.
        if (record) paths.push_back(BPath::FromFileSystemPath(file.path()));
        menu.addItem(file.path().stem().string() + "  ", "", firstId + int32_t(next));
        ++next;
    }
    return added;
}

} // namespace

// Empty when there is no default folder, which callers must check. A failure to create the folder
// is not reported; the path is returned all the same.
BPath OutputModule::GetPresetsFolder()
{
    BPath folder = GetLocalAppDataDefaultFolder();
    if (folder.IsEmpty()) return BPath();
    const fs::path path = folder.ToFileSystemPath() / kPresetsSubfolder;
    std::error_code error;
    fs::create_directories(path, error);
    return BPath::FromFileSystemPath(path, true);
}

// One choice can stand for several files, as the VST entry does for two. An unknown id gives an
// empty list, so SaveDefault then writes nothing.
std::vector<std::string> OutputModule::DefaultFileNames(int32_t id)
{
    switch (id) {
    case kDefaultAllFormats: return {"outputs_vst.cfg", "outputs_vst3.cfg", "outputs_rtas.cfg", "outputs_sta.cfg"};
    case kDefaultStandalone: return {"outputs_sta.cfg"};
    case kDefaultAu: return {"outputs_au.cfg"};
    case kDefaultVst: return {"outputs_vst.cfg", "outputs_vst3.cfg"};
    case kDefaultAax: return {"outputs_rtas.cfg"};
    default: return {};
    }
}

// Menu and `presetPaths_` are rebuilt together, since the ids of the file entries are indexes into
// that list. HandlePresetsCommand therefore has to be given ids from the latest build.
void OutputModule::BuildPresetsMenu(OV::VUX::PopupMenu& menu)
{
    menu.clear();
    presetPaths_.clear();
    menu.addItem("Save output section preset as...   ", "", kSavePresetAs);
    int32_t index = menu.addItem("Save current output section state as default for   ", "", kSaveDefaultMenu);
    auto defaults = std::make_unique<OV::VUX::PopupMenu>();
    defaults->setId(menu.getId());
    defaults->addItem("All Formats", "", kDefaultAllFormats);
    defaults->addItem("Standalone", "", kDefaultStandalone);
    defaults->addItem("VST Plugin", "", kDefaultVst);
    defaults->addItem("AAX Plugin", "", kDefaultAax);
    menu.setSubMenu(index, std::move(defaults));

    const BPath folder = GetPresetsFolder();
    const fs::path root = folder.IsEmpty() ? fs::path() : folder.ToFileSystemPath();
    // One path per file; the delete entry of a file has its own range of ids.
    auto deleting = std::make_unique<OV::VUX::PopupMenu>();
    deleting->setId(menu.getId());
    size_t next = 0;
    // This walk comes first because it records the paths. If it finds no file, the delete entry is
    // left out and the unused menu is freed.
    if (!root.empty() && presetFillFolder(*deleting, root, kFirstDeleteId, presetPaths_, true, next)) {
        index = menu.addItem("Delete Output Section Setting   ", "", kDeleteMenu);
        menu.setSubMenu(index, std::move(deleting));
    }
    index = menu.addItem("Batch functions   ", "", kBatchMenu);
    auto batch = std::make_unique<OV::VUX::PopupMenu>();
    batch->setId(menu.getId());
    batch->addItem("Clear output section and create one individual channel for each loaded instrument", "",
                   kChannelPerInstrument);
    batch->addItem("Rename output section channels according to assigned instruments ", "", kRenameChannels);
    batch->addItem("Split instruments routed to first output channel to individual outputs ", "",
                   kSplitFirstChannel);
    menu.setSubMenu(index, std::move(batch));
    menu.addItem("Reset Output Section (to Targets Default)   ", "", kResetSection);
    // Counting restarts at 0 so that the load entries, placed at the end of the menu, point to the
    // paths the delete walk recorded.
    next = 0;
    if (!root.empty()) presetFillFolder(menu, root, kFirstPresetId, presetPaths_, false, next);
}

// File entries are tested by range before the fixed commands, so the fixed ids have to lie outside
// both ranges, and the ranges must not run into each other.
void OutputModule::HandlePresetsCommand(int32_t id)
{
    // Turns an id into its path, or null if it is out of range: with five presets, kFirstDeleteId
    // + 3 gives presetPaths_[3], while kFirstDeleteId + 5 gives null.
    const auto preset = [&](int32_t first) -> const BPath* {
        const int32_t at = id - first;
        return at >= 0 && at < int32_t(presetPaths_.size()) ? &presetPaths_[size_t(at)] : nullptr;
    };
    if (const BPath* path = preset(kFirstPresetId)) {
        LoadPreset(*path);
        return;
    }
    if (const BPath* path = preset(kFirstDeleteId)) {
        DeletePreset(*path);
        return;
    }
    switch (id) {
    case kSavePresetAs: SavePresetAs(); break;
    case kDefaultAllFormats:
    case kDefaultStandalone:
    case kDefaultAu:
    case kDefaultVst:
    case kDefaultAax: SaveDefault(id); break;
    case kChannelPerInstrument: ChannelPerInstrument(); break;
    case kRenameChannels: RenameChannelsAfterInstruments(0, -1); break;
    case kSplitFirstChannel: SplitFirstChannel(); break;
    case kResetSection: ResetSection(); break;
    default: break;
    }
}

// Writes the current configuration once for each file name behind the chosen entry.
void OutputModule::SaveDefault(int32_t id)
{
    BEngineOperations* engine = GetEngine();
    BPath folder = GetLocalAppDataDefaultFolder();
    if (engine == nullptr || folder.IsEmpty()) return;
    std::error_code error;
    fs::create_directories(folder.ToFileSystemPath(), error);
    for (const std::string& name : DefaultFileNames(id))
        engine->SaveOutputConfiguration(BPath::FromFileSystemPath(folder.ToFileSystemPath() / name));
}

// Asks for a file until the choice lies inside the presets folder or the user gives up; nothing is
// written before that.
void OutputModule::SavePresetAs()
{
    BEngineOperations* engine = GetEngine();
    const BPath folder = GetPresetsFolder();
    if (engine == nullptr || folder.IsEmpty()) return;
    // Both paths are made canonical before the comparison, so ".." and links cannot hide where a
    // target lies. The weak form is used because a new preset's file need not exist yet.
    const fs::path root = fs::weakly_canonical(folder.ToFileSystemPath());
    // A chooser that has been set replaces the dialog. Either one returns false to cancel and
    // otherwise fills `chosen`.
    const SavePathChooser choose = savePathChooser ? savePathChooser : [this](const BPath& at, const std::string& proposed, BPath& chosen) {
        TessaroFormManager* forms = GetFormManager();
        CustomFileDialog dialog(forms != nullptr ? forms->getWindowingFrame() : nullptr, getResourceManager());
        dialog.SetKind(CustomFileDialog::kKindSaveOutputPreset);
        dialog.SetNoSaveOptions(true);
        dialog.SetInitialPath(at);
        BPath file = BPath::FromFileSystemPath(at.ToFileSystemPath() / proposed);
        if (!dialog.Show(file)) return false;
        chosen = dialog.GetResultPath(0);
        return !chosen.IsEmpty();
    };
    for (;;) {
        BPath chosen;
        if (!choose(folder, "new output section preset", chosen)) return;
        const fs::path target = fs::weakly_canonical(chosen.ToFileSystemPath());
        // Compares whole path components: the target is inside if the root is used up first. With
        // root /a/P, /a/P/x/y.cfg passes, while /a/P2/y.cfg stops at P against P2.
        const auto [end, rest] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
        if (end == root.end()) {
            fs::path file = target;
            // The extension is appended, not exchanged, so "kick.v2" becomes "kick.v2.cfg" and
            // keeps its full name.
            if (presetUpper(file.extension().string()) != kPresetExtension) file += ".cfg";
            engine->SaveOutputConfiguration(BPath::FromFileSystemPath(file));
            return;
        }
        char text[4096];
        std::snprintf(text, sizeof text, kFolderWarning, root.string().c_str());
        // OK goes round the loop and opens the chooser again; any other answer ends without
        // saving.
        if (BMessage::ShowMessageBox("", text, OV::GP::kIconWarning, OV::GP::kButtonsOKCancel, OV::GP::kButtonOK) !=
            OV::GP::kButtonOK)
            return;
    }
}

// Relocation and refresh also run after a failed load; the outcome shows only in the return value.
bool OutputModule::LoadPreset(const BPath& path)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return false;
    // The engine reads the file and tells what failed; the section then
    // moves instruments off channels the file did not bring.
    const bool loaded = engine->LoadOutputConfigurationFile(path);
    {
        WholeEngineSuspension hold(engine);
        RelocateInstruments();
    }
    RefreshAll();
    return loaded;
}

// No is the preselected button, so confirming without reading deletes nothing. A failed removal is
// silent, and the path stays in `presetPaths_` until the next BuildPresetsMenu, so the indexes of
// the other entries do not shift.
void OutputModule::DeletePreset(const BPath& path)
{
    if (BMessage::ShowMessageBox("", kDeleteQuestion, OV::GP::kIconInformation, OV::GP::kButtonsYesNo,
                                 OV::GP::kButtonNo) != OV::GP::kButtonYes)
        return;
    std::error_code error;
    fs::remove(path.ToFileSystemPath(), error);
}

// Loading and relocation share one hold, so the engine does not resume while instruments still
// point at channels the default lacks; the refresh follows once the hold has ended.
void OutputModule::ResetSection()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    {
        WholeEngineSuspension hold(engine);
        engine->LoadDefaultOutputConfiguration(true);
        RelocateInstruments();
    }
    RefreshAll();
}
