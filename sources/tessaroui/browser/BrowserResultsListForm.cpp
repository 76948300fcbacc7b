/*
 * Handles the list of database results: its context menus, files dropped on it, and the commands
 * that load, delete or locate the selected items. Item menu and column menu share one menu object,
 * whose id tells onControlEvent which of the two a choice came from. Each command works on the
 * selection at the moment it runs. Dropped files and deletions end by running the query again, so
 * that the list shows the new contents.
 */
#include "tessaroui/browser/BrowserResultsListForm.h"

#include "tessaroui/browser/BrowserViewDatabase.h"
#include "tessaroui/database/DatabaseFiles.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseQueryResult.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tessaroui/dialogs/ShowInFileBrowser.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/BrowserResultsList.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"

#include "formats/files/BPath.h"
#include "gp/FilePath.h"
#include "gp/MessageBox.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/FileTypeProxy.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/MenuHost.h"

#include <filesystem>
#include <vector>

namespace BRWS {
namespace {

constexpr uint32_t kKeyA = 65;

// Files of a kind the database knows; others are skipped. While the
// database's thread is busy the import queues behind its work.
bool addToDatabase(const std::string& path)
{
    if (OV::DB::proxyForFile(path) == nullptr) return false;
    UpdateFileInDatabase(BPath::FromFileSystemPath(path), false);
    return true;
}

bool askUser(const std::string& question)
{
    // Any answer other than OK counts as a refusal.
    return OV::GP::showMessageBox(question.c_str(), question.size(), OV::GP::kButtonsOKCancel, OV::GP::kButtonOK,
                                  OV::GP::kIconQuestion, nullptr) == OV::GP::kButtonOK;
}

} // namespace

BrowserResultsListForm::BrowserResultsListForm()
{
    menu.setId(kItemMenuId);
    menu.addListener(this);
}

BrowserResultsListForm::~BrowserResultsListForm()
{
    // Closed first, while the form that listens to it still exists.
    menu.close();
}

void BrowserResultsListForm::initialize()
{
    OV::VUX::Form::initialize();
    // Loading the resource again makes new controls.
    list = dynamic_cast<BrowserResultsList*>(findControlOfType(kListId, BrowserResultsList::getTypeName()));
}

void BrowserResultsListForm::Wire(DatabaseQueryResult* query, BrowserResultsActions* owner)
{
    queryResult = query;
    actions = owner;
}

// Returns false without opening anything when no item is selected.
bool BrowserResultsListForm::openItemMenu(OV::GP::Point at)
{
    std::vector<int32_t> selected;
    list->GetSelectedItems(selected);
    if (selected.empty()) return false;
    const bool writable = !IsDatabaseReadOnly();
    const std::pair<const char*, int32_t> entries[] = {{"Edit", kEdit},
                                                       {"Load", kLoad},
                                                       {"Delete from Database", kDeleteFromDatabase},
                                                       {"Delete file(s) physically", kDeleteFiles},
                                                       {"Open containing folder", kOpenFolder}};
    // The shared menu may still be open with the column entries, so it is closed before they are
    // cleared.
    menu.close();
    menu.clearMenu();
    for (const auto& [text, command] : entries) {
        // With a read-only database only loading and opening the folder stay available, as neither
        // changes the database or a file.
        const bool enabled = writable || command == kLoad || command == kOpenFolder;
        std::unique_ptr<OV::VUX::DETAIL::MenuEntry> entry = MakeMenuEntry(TranslateText(text), false, enabled, false);
        // The command id travels with the entry and comes back through onControlEvent to
        // RunCommand.
        entry->setCommandId(command);
        menu.addMenuEntry({}, std::move(entry));
    }
    showMenu(kItemMenuId, at);
    return true;
}

void BrowserResultsListForm::openColumnMenu(OV::GP::Point at)
{
    menu.close();
    menu.clearMenu();
    // Needs the point in form coordinates. showMenu converts its own copy, so at.x is still
    // unconverted here.
    list->BuildColumnMenu(menu, at.x);
    showMenu(kColumnMenuId, at);
}

void BrowserResultsListForm::showMenu(int32_t id, OV::GP::Point at)
{
    // onControlEvent tells the menus apart by this id, so it must be set before the menu can send
    // a choice.
    menu.setId(id);
    formPointToWindow(at);
    if (OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this)) menu.showAtPoint(at, manager);
}

// Runs both while the drag hovers and when it drops, collecting the paths each time. False means
// that the drag is not taken here, and onEvent then passes it to the base class.
bool BrowserResultsListForm::onDrag(int32_t event, OV::UIA::Event& drag)
{
    if (!IsDatabaseReady() || IsDatabaseReadOnly()) return false;
    std::vector<std::string> paths;
    // The files stay where they are: a link where the source offers one.
    uint32_t effect = OV::UIA::Event::kDropLink | OV::UIA::Event::kDropCopy;
    if (const auto* rows = dynamic_cast<const BrowserListDropData*>(
            OV::UIA::getInternalDragObject(drag, BrowserListDropData::FormatTag()))) {
        // Rows dragged out of the results are already in the database, so dropping them back is
        // declined.
        if (rows->source == BrowserListDropData::kSourceDatabaseResults) return false;
        effect = OV::UIA::Event::kDropCopy;
        for (const BrowserListDropItem& row : rows->items) {
            std::filesystem::path file;
            // Rows whose path has no file system form are left out.
            if (row.path.ToFileSystemPath(file)) paths.push_back(file.string());
        }
    } else if (const std::optional<std::vector<OV::GP::FilePath>> files =
                   OV::UIA::dragDropDelegate().getDragFileList(drag)) {
        for (const OV::GP::FilePath& file : *files) paths.emplace_back(file.text());
    } else {
        return false;
    }
    // Hovering accepts the drag without looking at file types; addToDatabase sorts out unknown
    // kinds on the drop.
    if (event == OV::UIA::DragEvent::kOver) {
        drag.acceptDrop(this, effect);
        return true;
    }
    bool added = false;
    // The call stands left of the || on purpose. The other way round, the first success would
    // short-circuit the rest and only one file would be imported.
    for (const std::string& path : paths) added = addToDatabase(path) || added;
    // Behind the imports on the database's thread, so the results show what they added.
    if (added && queryResult != nullptr) queryResult->run(DatabaseThread() != nullptr);
    return true;
}

bool BrowserResultsListForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if ((event == OV::UIA::DragEvent::kOver || event == OV::UIA::DragEvent::kDrop) && record != nullptr &&
        onDrag(event, *static_cast<OV::UIA::Event*>(record)))
        return true;
    if (list != nullptr && event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const OV::GP::Rect area = list->getRect();
        const bool inList = mouse.x >= area.left && mouse.x < area.right && mouse.y >= area.top && mouse.y < area.bottom;
        // The press selects a row not yet selected, the release opens the menu.
        const int32_t row = inList ? list->getRowAt(mouse.y) : -1;
        const int32_t column = inList ? list->getColumnAt(mouse.x) : -1;
        const bool onHeader = inList && list->isHeaderVisible() && mouse.y < area.top + list->getHeaderHeight();
        // The header is tested before the rows. A right press on it is swallowed, and the release
        // opens the column menu.
        if (mouse.button == OV::UIA::kRightButton && onHeader && column >= 0 && column < list->getColumnCount()) {
            if (mouse.click == OV::UIA::kButtonUp) openColumnMenu({mouse.x, mouse.y});
            return true;
        }
        if (mouse.button == OV::UIA::kRightButton && row >= 0 && row < list->getRowCount() && column >= 0 &&
            column < list->getColumnCount()) {
            if (mouse.click == OV::UIA::kButtonUp)
                openItemMenu({mouse.x, mouse.y});
            else if (!list->isRowSelected(row)) {
                // Reached only for a row not yet selected. A right-click on one of five selected
                // rows therefore keeps all five, and the menu acts on them together.
                list->clearSelection(false);
                list->setRowSelected(row, true, true);
            }
            return true;
        }
    }
    if (list != nullptr && list->isFocused() && event == OV::UIA::WindowEvent::kKeyDown && record != nullptr) {
        const uint32_t key = static_cast<const OV::UIA::KeyRecord*>(record)->key;
        // The key code sits in the low 16 bits and is compared apart from the Ctrl flag, so
        // further modifiers above those bits do not prevent the match.
        if ((key & OV::UIA::kKeyCtrl) != 0 && (key & 0xFFFFu) == kKeyA) {
            list->SelectAll();
            return true;
        }
    }
    return OV::VUX::Form::onEvent(event, record, extra);
}

bool BrowserResultsListForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || data == nullptr || list == nullptr) return false;
    const int32_t entry = getEventEntryId(menu, *static_cast<const OV::VUX::MenuPathNoticeRecord*>(data));
    if (controlId == kColumnMenuId) list->ChooseMenuColumn(entry);
    else if (controlId == kItemMenuId) RunCommand(entry);
    else return false;
    return true;
}

// Checks for write access again although the menu already disables such entries, as the database
// may have become read-only while the menu was open. Both delete commands also need the user's OK.
void BrowserResultsListForm::RunCommand(int32_t command)
{
    if (list == nullptr) return;
    const bool writable = !IsDatabaseReadOnly();
    switch (command) {
    case kEdit:
        if (writable && actions != nullptr) actions->EditItems();
        break;
    case kLoad: list->LoadSelected(); break;
    case kDeleteFiles:
        if (writable && askUser(TranslateText("Really move the selected files to the Trash?"))) DeleteSelected(true);
        break;
    case kDeleteFromDatabase:
        if (writable && askUser(TranslateText("Really remove the selected items from the database?")))
            DeleteSelected(false);
        break;
    case kOpenFolder: openContainingFolder(); break;
    default: break;
    }
}

void BrowserResultsListForm::DeleteSelected(bool deleteFiles)
{
    std::vector<int32_t> items;
    // The ids are copied out first, so removing items cannot disturb the loop.
    list->GetSelectedItems(items);
    if (items.empty()) return;
    OV::DB::Database& db = OV::DB::Database::instance();
    for (int32_t item : items) {
        // Only a local file named by the item, and only to the Trash: a file
        // the Trash refuses stays where it is, never unlinked.
        const std::string path = deleteFiles ? BrowserViewDatabase::ItemPath(item) : std::string();
        std::error_code error;
        if (!path.empty() && std::filesystem::is_regular_file(path, error) &&
            !OV::GP::FilePath(path).moveToRecycleBin(false)) {
            const std::string text = TranslateText("Can't delete ") + path + "!";
            OV::GP::showMessageBox(text.c_str(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconNone,
                                   nullptr);
        }
        db.removeItem(item);
    }
    // One run after the loop is enough, however many items were removed.
    if (queryResult != nullptr) queryResult->run(false);
}

void BrowserResultsListForm::openContainingFolder()
{
    std::vector<int32_t> items;
    list->GetSelectedItems(items);
    if (items.empty()) return;
    // Only the first selected item counts, even when the selection spans several folders.
    const std::string path = BrowserViewDatabase::ItemPath(items.front());
    std::error_code error;
    // The overload with an error code reports a failed lookup as false instead of throwing, so a
    // missing file simply opens nothing.
    if (!path.empty() && std::filesystem::is_regular_file(path, error)) ShowInFileBrowser(BPath::FromFileSystemPath(path));
}

} // namespace BRWS
