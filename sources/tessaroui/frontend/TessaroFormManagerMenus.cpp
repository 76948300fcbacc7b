// The menu bar: File with the program's own commands and the file menu's
// entries (rebuilt each time File opens), Edit with the history lists, Help with its fixed actions and the
// documents of the documentation folder.

#include "tessaroui/frontend/TessaroFormManager.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/ContentFolders.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/InstPropertiesDialog.h"
#include "tessaroui/dialogs/OptDialog.h"
#include "tessaroui/dialogs/OptSubForm.h"
#include "tessaroui/browser/BrowserContainerForm.h"
#include "tessaroui/dialogs/UndoRedoDialog.h"
#include "tessaroui/frontend/FileMenu.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/KeyCodes.h"
#include "uia/Menu.h"
#include "uia/ShellHelpers.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The items of File before the file menu's entries.
constexpr int32_t kFileItemsBeforeSection = 5;

constexpr const char* kCompanionMissingText = "Portavo is not installed on this computer.";
constexpr const char* kLinkNotOpenedText = "No program to open web links was found (xdg-open). The address is:";

// A Help item that cannot do what it says says so.
void MenusTell(const std::string& text)
{
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconInformation,
                           nullptr);
}

// On failure the user gets the address itself in the message box. Only the fixed sentence goes
// through translation; the address is added after it unchanged.
void MenusOpenLink(const char* url)
{
    if (!OV::UIA::openUrl(url)) MenusTell(TranslateText(kLinkNotOpenedText) + "\n" + url);
}

// Decides from the extension alone, in any letter case: "Guide.PDF" gives ".pdf" and matches,
// "pdf.txt" gives ".txt" and does not.
bool MenusNameHasPdf(const fs::path& file)
{
    std::string extension = file.extension().string();
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes of non-ASCII names can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // A substring test, so the leading dot needs no handling and longer extensions such as ".pdfx"
    // match too.
    return extension.find("pdf") != std::string::npos;
}

// Inserts the entries from position onwards and leaves position one past the last row inserted,
// which RefreshFileMenuSection relies on to find the section's end. Submenus are filled by
// recursion with top false, so the rows skipped in the bar still appear there; greyed is handed
// down unchanged.
void MenusInsertEntries(OV::UIA::HMenu& menu, int32_t& position, const std::vector<FileMenu::Entry>& entries,
                        bool greyed, bool top)
{
    for (const FileMenu::Entry& entry : entries) {
        // The bar's File has these already.
        if (top && (entry.id == FileMenu::kLoad || entry.id == FileMenu::kSaveMultiAs) &&
            entry.kind == FileMenu::Entry::Kind::kItem)
            continue;
        switch (entry.kind) {
        case FileMenu::Entry::Kind::kSeparator: menu.insertSeparator(position++); break;
        case FileMenu::Entry::Kind::kSubMenu: {
            OV::UIA::HMenu sub;
            sub.createPopupMenu();
            // The submenu counts its own rows from 0. In the parent it takes one place, however
            // many children it has.
            int32_t inner = 0;
            MenusInsertEntries(sub, inner, entry.children, greyed, false);
            menu.insertSubMenu(position++, entry.text, sub);
            break;
        }
        case FileMenu::Entry::Kind::kItem: {
            // A negative id marks a row with nothing to run: it gets command 0 and is grey
            // whatever the caller asked for.
            const bool none = entry.id < 0;
            // Recent files and ordinary entries have separate command ranges, since their ids may
            // overlap. RunFileMenuCommand subtracts the same bases: recent file 2 travels as
            // kRecentFileCommandFirst + 2 and comes back as 2.
            const int32_t command = none             ? 0
                                    : entry.recentFile ? TessaroFormManager::kRecentFileCommandFirst + entry.id
                                                       : TessaroFormManager::kFileMenuCommandFirst + entry.id;
            menu.insertItem(position++, entry.text, command, greyed || none ? OV::UIA::kMenuItemGrayed : 0, 0);
            break;
        }
        }
    }
}

} // namespace

// The order of calls matters in File: the five items up to "Save multi as..." come first, then the
// rebuilt section, then the fixed tail. Adding an item above the section means raising
// kFileItemsBeforeSection with it, or later refreshes will remove and insert at the wrong row.
int32_t TessaroFormManager::BuildMenuBar(OV::UIA::HMenuBar& menuBar)
{
    OV::UIA::HMenu file;
    file.createPopupMenu();
    file.insertItem(-1, TranslateText("New (default)"), kNewDefaultCommand, 0, 0);
    file.insertItem(-1, TranslateText("Load..."), kOpenCommand, 0, OV::UIA::kKeyCtrl | 'O');
    file.insertItem(-1, TranslateText("Save instrument"), kSaveInstrumentCommand, 0, OV::UIA::kKeyCtrl | 'S');
    file.insertItem(-1, TranslateText("Save instrument as..."), kSaveInstrumentAsCommand, 0,
                    OV::UIA::kKeyCtrl | OV::UIA::kKeyShift | 'S');
    file.insertItem(-1, TranslateText("Save multi as..."), kSaveMultiAsCommand, 0, 0);
    // The handle is kept because RefreshFileMenuSection reaches the menu through it, both in the
    // call below and on later rebuilds when this local is gone.
    fileMenuHandle_ = file.handle();
    fileSectionStart_ = kFileItemsBeforeSection;
    fileSectionCount_ = 0;
    RefreshFileMenuSection();
    file.insertSeparator(-1);
    file.insertItem(-1, TranslateText("Audio and MIDI Settings..."), kAudioSettingsCommand, 0, 0);
    file.insertItem(-1, TranslateText("Use computer keyboard for MIDI playback"), kComputerKeyboardCommand, 0, 0);
    file.insertItem(-1, TranslateText("Options..."), kOptionsMenuCommand, 0, 0);
    file.insertSeparator(-1);
    file.insertItem(-1, TranslateText("Exit"), kExitCommand, 0, 0);
    menuBar.insertSubMenu(-1, TranslateText("File"), file);
    OV::UIA::HMenu edit;
    edit.createPopupMenu();
    edit.insertItem(-1, TranslateText("Undo List"), kUndoListCommand, 0, 0);
    edit.insertItem(-1, TranslateText("Redo List"), kRedoListCommand, 0, 0);
    menuBar.insertSubMenu(-1, TranslateText("Edit"), edit);
    OV::UIA::HMenu help;
    help.createPopupMenu();
    DefineHelpMenu(help);
    menuBar.insertSubMenu(-1, TranslateText("Help"), help);
    return menuBar.itemCount();
}

// Replaces the section in place: the old rows go, a fresh list is built, and the new row count is
// stored for the next call. Rows outside the section are untouched as long as fileSectionStart_
// and fileSectionCount_ describe the menu truly.
void TessaroFormManager::RefreshFileMenuSection()
{
    OV::UIA::HMenu file(fileMenuHandle_);
    if (!file.isValid()) return;
    // The index stays the same because the rows below move up after each removal: with start 5 and
    // count 3, row 5 is removed three times.
    for (int32_t i = 0; i < fileSectionCount_; ++i) file.removeItem(fileSectionStart_);
    // Must be read after the old rows are gone and before new ones go in, as the difference at the
    // end becomes the section's size.
    const int32_t before = file.itemCount();
    int32_t position = fileSectionStart_;
    std::vector<FileMenu::Entry> entries;
    if (documentModule_ != nullptr) entries = FileMenu(*documentModule_).BuildRack();
    // If MenusInsertEntries then skips every entry, this separator is the section's last row and
    // is taken out again below, leaving a count of 0.
    if (!entries.empty()) file.insertSeparator(position++);
    // In the bar "Save as" stays, greyed for an empty rack, so that the rows
    // below keep their places.
    const auto saveAs = [](const FileMenu::Entry& e) { return e.kind == FileMenu::Entry::Kind::kSubMenu && e.id == -1 && e.text == TranslateText("Save as"); };
    // The place for the grey "Save as" row is just before this entry; without this entry no such
    // row is added. Its id of -1 makes MenusInsertEntries grey it and give it command 0.
    const auto defaultMulti = std::find_if(entries.begin(), entries.end(),
                                           [](const FileMenu::Entry& e) { return e.id == FileMenu::kSaveAsDefaultMulti; });
    if (defaultMulti != entries.end() && std::none_of(entries.begin(), entries.end(), saveAs))
        entries.insert(defaultMulti, {FileMenu::Entry::Kind::kItem, TranslateText("Save as"), -1, false, {}});
    MenusInsertEntries(file, position, entries, GetBusyCount() > 0 || documentModule_ == nullptr, true);
    // The bar's own separator follows: none of the section's before it.
    if (position > fileSectionStart_ && file.item(position - 1)->kind == OV::UIA::MenuItem::Kind::kSeparator)
        file.removeItem(--position);
    // Measured from the menu, not from entries.size(), because the leading separator, the skipped
    // entries and the trimmed separator make the two differ.
    fileSectionCount_ = file.itemCount() - before;
}

// Expects a command from one of the two file menu ranges: whatever is not a recent file is taken
// as an ordinary entry. True is returned even when the command is ignored.
bool TessaroFormManager::RunFileMenuCommand(int32_t command)
{
    // Nothing is opened or saved while the engine works.
    if (documentModule_ == nullptr || GetBusyCount() > 0) return true;
    // The ids are resolved by a new FileMenu, not the one that built the rows, so both must give
    // an id the same meaning.
    FileMenu menu(*documentModule_);
    if (command >= kRecentFileCommandFirst && command < kRecentFileCommandEnd)
        menu.OpenRecentFile(command - kRecentFileCommandFirst);
    else
        menu.Run(command - kFileMenuCommandFirst);
    return true;
}

// The redo flag only reaches the dialog; UndoRedo is given just the program and the step value the
// dialog returned. A value of 0 changes nothing, and the host is notified only after UndoRedo
// succeeds.
void TessaroFormManager::ShowHistoryList(bool redo)
{
    BEngineOperations* engine = GetEngine();
    const int32_t program = CurrentInstrument();
    if (engine == nullptr || frameResources_ == nullptr || program < 0 || GetBusyCount() > 0) return;
    const int32_t steps = ShowUndoRedoDialog(frameResources_, program, redo);
    if (steps == 0 || !engine->UndoSteps().UndoRedo(program, steps)) return;
    if (documentModule_ != nullptr)
        if (ModuleHost* host = documentModule_->GetHost()) host->QueueNotification({program, 0}, nullptr);
}

void TessaroFormManager::ShowInstrumentOptions(int32_t programIndex)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || frameResources_ == nullptr || GetBusyCount() > 0) return;
    ShowInstrumentOptionsDialog(frameResources_, *engine->GetOwnerEngine(), programIndex);
}

void TessaroFormManager::ShowOptionsDialog()
{
    // The flags outlive the inner block so that they are acted on after the dialog and its
    // resources are destroyed. Leaving early inside the block skips ActOnOptionsFlags altogether.
    int32_t flags = 0;
    {
        // The dialog's own resources: the pages' set is added to them.
        OV::VUX::ResourceManager resources;
        if (!resources.load(1, 1)) return;
        // Declared after the resources it points to, so it is destroyed before them.
        OptDialog dialog(&resources, GetEngine());
        if (!dialog.IsReady()) return;
        OV::UIA::WindowProperties properties;
        properties.setTitle(OptDialog::kTitle);
        if (OV::VUX::WindowingFrame* frame = getWindowingFrame()) properties.parent = frame->getWindowOf();
        flags = dialog.RunModal(properties);
    }
    ActOnOptionsFlags(flags);
}

// The flags are independent bits and several may be set at once. The views are refreshed before
// the database tab is shown, and the sample rate comes last. A browser that is null or of another
// type fails the cast and its step is skipped.
void TessaroFormManager::ActOnOptionsFlags(int32_t flags)
{
    if ((flags & OptSubForm::kRefreshBrowserViews) != 0)
        if (auto* browser = dynamic_cast<BrowserContainerForm*>(mainForms_.browser)) browser->ActivateViews(-1);
    if ((flags & OptSubForm::kRefreshInstruments) != 0) host_.QueueNotification({-1, 0}, nullptr);
    // The tab runs the database update the page asked for.
    if ((flags & OptSubForm::kShowDatabaseTab) != 0)
        if (auto* browser = dynamic_cast<BrowserContainerForm*>(mainForms_.browser)) browser->ShowDatabaseView();
    if ((flags & OptSubForm::kApplySampleRate) != 0 && hooks_.applyDeviceSampleRate) hooks_.applyDeviceSampleRate();
}

void TessaroFormManager::DefineHelpMenu(OV::UIA::HMenu& help)
{
    // Both are emptied together: document ids are counted from the size of helpDocuments_, so a
    // rebuild starts again at kHelpFirstDocument.
    helpActions_.clear();
    helpDocuments_.clear();
    // Actions are stored under the bare id, while the menu row carries kHelpCommandFirst + id.
    const auto add = [&](int32_t id, const char* text, std::function<void()> action) {
        helpActions_[id] = std::move(action);
        help.insertItem(-1, TranslateText(text), kHelpCommandFirst + id, 0, 0);
    };
    add(kHelpCompanionApp, "Launch Portavo", [] {
        if (!OV::UIA::startCompanionApp(nullptr)) MenusTell(TranslateText(kCompanionMissingText));
    });
    help.insertSeparator(-1);
    add(kHelpOnlineDocumentation, "Online Documentation", [] { MenusOpenLink(kOnlineDocumentationUrl); });
    add(kHelpKnowledgeBase, "Online Knowledge Base", [] { MenusOpenLink(kKnowledgeBaseUrl); });
    help.insertSeparator(-1);
    // The hook is tested when the item is chosen, so it may be set after the menu is built.
    add(kHelpAbout, "About Tessaro", [this] {
        if (hooks_.showAbout) hooks_.showAbout();
    });
    // A copy, so the appends below leave documentationFolder_ as it was.
    BPath folder = documentationFolder_;
    if (folder.IsEmpty()) {
        folder = GetUserContentFolder();
        if (!folder.IsEmpty()) {
            folder.Append(BPath("Tessaro", true));
            folder.Append(BPath("Documentation", true));
        }
    }
    std::error_code ec;
    // The error_code overload returns false for a missing or unreadable folder instead of
    // throwing; Help then ends at its fixed items.
    if (folder.IsEmpty() || !fs::is_directory(folder.ToFileSystemPath(), ec)) return;
    help.insertSeparator(-1);
    AddDocumentEntries(help, folder, 0);
}

// Lists one folder level: PDFs, then a submenu for each subfolder, then the other files. Ids run
// on through the recursion, so files in subfolders are numbered before this level's other files.
// With depth starting at 0, folders are entered down to depth 4 and those found there are left
// out.
void TessaroFormManager::AddDocumentEntries(OV::UIA::HMenu& menu, const BPath& folder, int32_t depth)
{
    std::error_code ec;
    std::vector<fs::path> pdfs;
    std::vector<fs::path> folders;
    std::vector<fs::path> others;
    // If the folder cannot be opened the loop body never runs; an error part way ends the loop and
    // keeps what was gathered so far.
    for (fs::directory_iterator it(folder.ToFileSystemPath(), ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that one entry whose type cannot be read is passed over without
        // ending the loop.
        std::error_code kind;
        if (it->is_directory(kind))
            folders.push_back(it->path());
        else if (it->is_regular_file(kind))
            (MenusNameHasPdf(it->path()) ? pdfs : others).push_back(it->path());
    }
    // Plain byte order of name and extension.
    const auto byName = [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); };
    std::sort(pdfs.begin(), pdfs.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(others.begin(), others.end(), byName);
    const int32_t lastId = kHelpCommandLast - kHelpCommandFirst;
    const auto addFiles = [&](const std::vector<fs::path>& files) {
        for (const fs::path& file : files) {
            // With three documents already listed the next id is kHelpFirstDocument + 3, so the
            // push below must happen once for each id used. Past lastId the remaining files are
            // left out, which keeps commands inside the Help range.
            const int32_t id = kHelpFirstDocument + int32_t(helpDocuments_.size());
            if (id > lastId) return;
            helpDocuments_.push_back(BPath::FromFileSystemPath(file));
            // Opened by the desktop's program, the path one argument of its own.
            helpActions_[id] = [path = file.string()] { OV::UIA::openWith(path); };
            menu.insertItem(-1, FileMenu::DisplayName(file.filename().string()), kHelpCommandFirst + id, 0, 0);
        }
    };
    addFiles(pdfs);
    // Deep enough for any manual; a link loop ends here.
    if (depth < 4)
        for (const fs::path& sub : folders) {
            OV::UIA::HMenu submenu;
            submenu.createPopupMenu();
            AddDocumentEntries(submenu, BPath::FromFileSystemPath(sub, true), depth + 1);
            menu.insertSeparator(-1);
            menu.insertSubMenu(-1, FileMenu::DisplayName(sub.filename().string()), submenu);
        }
    addFiles(others);
}
