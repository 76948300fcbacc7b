// The script panel's file selectors: one folder list per declared selector
// of each shown script slot, kept across rebuilds while the folder, file
// type and column width stay and the script wrote no folder; a file the
// script wrote shows again once in a kept list; a pick hands the file to
// the script.

#include "tessaroui/editor/ScriptUIModule.h"

#include "engine/face/BEngineOperations.h"
#include "tessaroui/browser/QLFoldersForm.h"
#include "tessaroui/browser/QuickLoadTree.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace script_ui_file_selectors {

constexpr int32_t kBasePath = 72;
constexpr int32_t kFilePath = 73;
constexpr int32_t kFileType = 74;
constexpr int32_t kColumnWidthCode = 88;
constexpr int32_t kFileSelectorFormId = 40;
// A list narrower than this takes the standard width.
constexpr int32_t kNarrowestColumn = 15;
constexpr int32_t kStandardColumn = 150;

} // namespace script_ui_file_selectors

using namespace script_ui_file_selectors;

ScriptUIModule::ScriptUIModule() : ScriptUIModule(false) {}

ScriptUIModule::ScriptUIModule(bool multi)
    : multi_(multi), gridOriginX_(multi ? kMultiGridOriginX : kGridOriginX), fileSelectors_(kFileSelectorEntries)
{
    presetSubfolder_.SetFromString(multi ? "Multiscripts/" : "Scripts/");
}

ScriptUIModule::~ScriptUIModule() = default;

QL::QLFoldersSubFormControl* ScriptUIModule::GetFileSelector(int32_t scriptSlot, int32_t index) const
{
    const int32_t entry = scriptSlot * 3 + index;
    if (scriptSlot < 0 || index < 0 || index > 2 || entry >= kFileSelectorEntries)
        return nullptr;
    return fileSelectors_[size_t(entry)].widget;
}

void ScriptUIModule::removeFileSelector(int32_t entry)
{
    FileSelector& selector = fileSelectors_[size_t(entry)];
    if (selector.widget != nullptr)
        deleteControl(selector.widget->getId());
    // The tree goes after the form that shows it.
    selector = {};
}

void ScriptUIModule::createFileSelectors()
{
    BEngineOperations* engine = GetEngine();
    const auto text = [&](int32_t slot, int32_t index, int32_t code) {
        return std::string(engine->GetScriptControlProperty(programIndex_, slot, kFileSelector, index, code).text);
    };
    const auto number = [&](int32_t slot, int32_t index, int32_t code) {
        return engine->GetScriptControlProperty(programIndex_, slot, kFileSelector, index, code).integer;
    };
    for (int32_t entry = 0; entry < kFileSelectorEntries; ++entry) {
        const int32_t slot = entry / 3;
        const int32_t index = entry % 3;
        if (index >= engine->GetScriptControlCount(programIndex_, slot, kFileSelector)) {
            removeFileSelector(entry);
            continue;
        }
        // Taken whether or not the list is made again now.
        const bool declarationChanged = engine->TakeFileSelectorChanged(programIndex_, slot, index);
        const std::string base = text(slot, index, kBasePath);
        // Without a folder an existing list keeps what it shows.
        if (base.empty())
            continue;
        const int32_t fileType = number(slot, index, kFileType);
        const int32_t width = number(slot, index, kColumnWidthCode);
        const int32_t columnWidth = width > kNarrowestColumn ? width : kStandardColumn;
        // A folder that is not the instrument's own is not listed: the
        // selector stays as it was.
        const std::filesystem::path folder = engine->ResolveScriptSelectorFolder(programIndex_, base);
        if (folder.empty())
            continue;
        // The file to show, only when it lies in the folder and exists.
        std::error_code error;
        const std::string picked = text(slot, index, kFilePath);
        std::filesystem::path reveal;
        if (!picked.empty() && std::filesystem::exists(picked, error)) {
            reveal = std::filesystem::weakly_canonical(picked, error).lexically_relative(folder);
            if (error || reveal.empty() || *reveal.begin() == "..")
                reveal.clear();
        }
        FileSelector& selector = fileSelectors_[size_t(entry)];
        // A folder written again, even the same one, reads it afresh.
        const bool same = selector.widget != nullptr && selector.base == base && selector.fileType == fileType &&
                          selector.columnWidth == columnWidth && !declarationChanged;
        if (!same) {
            removeFileSelector(entry);
            const int32_t kind = fileType == 3 ? QL::Tree::kScriptArrays
                                               : fileType == 4 ? QL::Tree::kAudioFiles : QL::Tree::kMidiFiles;
            selector.tree = std::make_unique<QL::Tree>(kind);
            selector.tree->loadFolder(BPath::FromFileSystemPath(folder, true));
            // The script's folder is only read: no renames, moves or deletes.
            selector.tree->setLocked(true);
            selector.base = base;
            selector.fileType = fileType;
            selector.columnWidth = columnWidth;
            auto* widget = new QL::QLFoldersSubFormControl();
            widget->setId(kFileSelectorIdBase + entry);
            widget->setFormTypeName(QL::QLFoldersForm::kTypeName);
            widget->setFormId(kFileSelectorFormId);
            widget->setRect({0, 0, 87, 18});
            widget->setVisible(false);
            widget->setEnabled(false);
            addControl(widget);
            selector.widget = widget;
            if (QL::QLFoldersForm* form = widget->getFoldersForm()) {
                form->contextMenuEnabled = false;
                form->setTree(selector.tree.get());
                form->setColumnWidth(columnWidth);
                form->pickCallback = [this, entry](const QL::Leaf& file) { pickFile(entry, file.target); };
            }
        }
        // A new list shows its file; a kept one only when the script wrote a
        // file since, and then the first of the script's lists takes the flag.
        const bool fresh = !same && !reveal.empty();
        const bool reselect = !fresh && engine->TakeFileSelectorsReselect(programIndex_, slot);
        QL::QLFoldersForm* form = selector.widget->getFoldersForm();
        if (form != nullptr && !reveal.empty() && (fresh || reselect))
            form->reveal(reveal);
    }
}

void ScriptUIModule::pickFile(int32_t entry, const BPath& file)
{
    BEngineOperations* engine = GetEngine();
    // A list already gone, or a row naming no file, hands nothing on.
    if (engine == nullptr || fileSelectors_[size_t(entry)].widget == nullptr || file.IsEmpty())
        return;
    const std::filesystem::path path = file.ToFileSystemPath();
    const int32_t slot = entry / 3;
    const int32_t index = entry % 3;
    const std::string texts[3] = {path.string(), path.filename().string(), path.stem().string()};
    for (int32_t field = 0; field < 3; ++field)
        engine->SetScriptControlText(programIndex_, slot, kFileSelector, index,
                                     ThroughCodePage(texts[field]).c_str(), field);
    engine->QueueScriptControlCallback(programIndex_, slot, kFileSelector, index, 0, 0, false);
}

void ScriptUIModule::stepFileSelectors()
{
    BEngineOperations* engine = GetEngine();
    for (int32_t entry = 0; entry < kFileSelectorEntries; ++entry) {
        QL::QLFoldersSubFormControl* widget = fileSelectors_[size_t(entry)].widget;
        if (widget == nullptr)
            continue;
        const int32_t request = engine->TakeFileSelectorRequest(programIndex_, entry / 3, entry % 3);
        if (request != 0 && widget->getFoldersForm() != nullptr)
            widget->getFoldersForm()->stepSelection(request);
    }
}

