/*
 * Browses one library's folder tree as a single-column list. SetLibraryRoot scans the root for its
 * two base folders; each mode then keeps its own folder, stored relative to the root, and Refresh
 * rebuilds the rows and entries for the current mode. A double click passes from onEvent to
 * openRow, which changes the folder or reports a file through notify. Rows are matched to entries
 * by their text, not by row number. SetLibraryRoot, SetMode and SetCurrentFolder leave the rows
 * untouched, so Refresh has to follow them.
 */
#include "tessaroui/widgets/LibraryList.h"

#include "tessaroui/widgets/ListScrollBars.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The kinds a library list shows: 3 instruments and banks, 4 multis, 0 none.
int32_t libraryListIcon(const fs::path& name)
{
    // Lower-casing lets "A.QZI" match as well. The lambda takes unsigned char because std::tolower
    // is undefined for negative values. The result -1 also serves as the test that keeps other
    // files out of the list.
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".qzi" || extension == ".qzb") return LibraryList::kInstrumentIcon;
    if (extension == ".qzm") return LibraryList::kMultiIcon;
    return -1;
}

bool libraryListHidden(const std::string& name)
{
    return name.empty() || name.front() == '.';
}

// Whether a folder holds an instrument, bank or multi, at any depth (bounded:
// a loop of bind mounts ends here).
bool libraryFolderHasContent(const fs::path& folder, int32_t depth)
{
    if (depth > 16) return false;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (libraryListHidden(name)) continue;
        // symlink_status does not follow links, so a link counts as neither file nor folder and is
        // passed over.
        const fs::file_status status = it->symlink_status(error);
        if (error) return false;
        if (fs::is_regular_file(status) && libraryListIcon(it->path()) >= 0) return true;
        if (fs::is_directory(status) && libraryFolderHasContent(it->path(), depth + 1)) return true;
    }
    return false;
}

} // namespace

uint32_t LibraryList::libraryIconPictureId = 40;

void LibraryList::attach(OV::VUX::ControlParent* parent)
{
    setIconPictureIdA(libraryIconPictureId);
    ListControl::attach(parent);
    SetupListScrollBars(*this, BrowserLook::kDefaultPaneColour);
    setHeaderHidden(true);
    selectionColour = 0xFF3E5A7A;
}

void LibraryList::invalidate(uint32_t bits)
{
    // An invalidate raised from within updateLayout or the base call returns here, which prevents
    // endless recursion.
    if (invalidating) return;
    invalidating = true;
    updateLayout();
    ListControl::invalidate(bits);
    invalidating = false;
}

int32_t LibraryList::SetLibraryRoot(const BPath& newRoot, int32_t libraryId, int32_t subId)
{
    libraryKey[0] = libraryId;
    libraryKey[1] = subId;
    root = newRoot;
    // Everything is cleared before the first early return, so a root that fails leaves no folder
    // of the previous library behind.
    rootFolder.clear();
    instrumentsBase.clear();
    multisBase.clear();
    instrumentsFolder.clear();
    multisFolder.clear();
    freeFolder.clear();
    if (root.IsEmpty() || !root.ToFileSystemPath(rootFolder)) return -1;
    std::error_code error;
    int32_t instrumentFolders = 0;
    fs::path found;
    fs::directory_iterator it(rootFolder, error);
    if (error) return -1;
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        if (!it->is_directory(error) || it->is_symlink(error)) continue;
        const std::string name = it->path().filename().string();
        if (name == "Multis") multisBase = name;
        if (name == "Instruments") {
            ++instrumentFolders;
            found = name;
        }
    }
    if (instrumentFolders == 1) instrumentsBase = found;
    // Each mode starts at its base. An empty base means the library lacks that folder, and Refresh
    // then returns -1 for the mode.
    instrumentsFolder = instrumentsBase;
    multisFolder = multisBase;
    return 0;
}

void LibraryList::SetMode(int32_t newMode)
{
    if (newMode >= kInstruments && newMode <= kBrowse) mode = newMode;
}

fs::path& LibraryList::folderOf(int32_t forMode)
{
    return forMode == kInstruments ? instrumentsFolder : forMode == kMultis ? multisFolder : freeFolder;
}

const fs::path& LibraryList::folderOf(int32_t forMode) const
{
    return forMode == kInstruments ? instrumentsFolder : forMode == kMultis ? multisFolder : freeFolder;
}

const fs::path& LibraryList::baseOf(int32_t forMode) const
{
    // Browse mode has no base; the static empty path gives the returned reference something that
    // outlives the call.
    static const fs::path none;
    return forMode == kInstruments ? instrumentsBase : forMode == kMultis ? multisBase : none;
}

bool LibraryList::SetCurrentFolder(int32_t forMode, const fs::path& relative)
{
    if (forMode < kInstruments || forMode > kBrowse) return false;
    // Normalising first resolves inner steps by text: "Instruments/../Multis" becomes "Multis" and
    // fails the instruments base, while "a/../../b" becomes "../b" and is refused by its leading
    // "..".
    const fs::path clean = relative.lexically_normal();
    // Nothing above the mode's base, nothing outside the library.
    if (clean.empty() || clean.is_absolute() || *clean.begin() == "..") return false;
    const fs::path& base = baseOf(forMode);
    if (forMode != kBrowse) {
        if (base.empty()) return false;
        // Compares whole path components, so "Instruments2" does not pass as lying below
        // "Instruments". The base must be used up completely for the folder to count as inside it.
        const auto mismatch = std::mismatch(base.begin(), base.end(), clean.begin(), clean.end());
        if (mismatch.first != base.end()) return false;
    }
    std::error_code error;
    if (!fs::is_directory(rootFolder / clean, error)) return false;
    // The root itself is stored as an empty path, the form absoluteFolder and CanGoUp test for.
    folderOf(forMode) = clean == "." ? fs::path() : clean;
    return true;
}

fs::path LibraryList::absoluteFolder(int32_t forMode) const
{
    const fs::path& relative = folderOf(forMode);
    return relative.empty() ? rootFolder : rootFolder / relative;
}

BPath LibraryList::GetCurrentFolder(int32_t forMode) const
{
    if (rootFolder.empty()) return BPath();
    return BPath::FromFileSystemPath(absoluteFolder(forMode < 0 ? mode : forMode), true);
}

bool LibraryList::CanGoUp() const
{
    const fs::path& folder = folderOf(mode);
    if (mode == kBrowse) return !folder.empty();
    const fs::path& base = baseOf(mode);
    // Counts components: "Instruments/Pads" has 2 against 1 for its base, so going up is possible;
    // at the base itself 1 is not more than 1.
    return std::distance(folder.begin(), folder.end()) > std::distance(base.begin(), base.end());
}

int32_t LibraryList::Refresh()
{
    // Rows and entries go first, so each failure below leaves an empty list rather than the
    // previous folder's rows.
    clearRows();
    entries.clear();
    hasUpRow = false;
    if (rootFolder.empty()) return -1;
    const fs::path folder = absoluteFolder(mode);
    // An empty folder means the root in browse mode, but a missing base folder in the other two.
    if (mode != kBrowse && folderOf(mode).empty()) return -1;
    if (CanGoUp()) {
        // The up row gets no entry, so with it present row numbers and entry indexes differ by one
        // from the start.
        const int32_t row = addRow();
        setCellText(row, 0, (folder.filename().string() + "\\..").c_str(), nullptr);
        setRowValue(row, kUpIcon);
        hasUpRow = true;
    }
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return -1;
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (libraryListHidden(name)) continue;
        // A separate error code lets one unreadable entry be skipped; setting the loop's own error
        // would end the listing.
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError) continue;
        if (fs::is_directory(status)) {
            // With a non-zero library id, folders without any instrument, bank or multi below them
            // are hidden; with id 0 every folder that is not hidden by name is listed.
            if (libraryKey[0] != 0 && !libraryFolderHasContent(it->path(), 0)) continue;
            folders.push_back(name);
        } else if (fs::is_regular_file(status) && libraryListIcon(it->path()) >= 0) {
            files.push_back(name);
        }
    }
    // The directory iterator promises no order. This one is by byte value, so "Zed" comes before
    // "alpha", and folders stay ahead of files because the two lists are sorted apart.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const std::string& name : folders) {
        const int32_t row = addRow();
        setCellText(row, 0, name.c_str(), nullptr);
        setRowValue(row, kFolderIcon);
        entries.emplace_back(name, true);
    }
    for (const std::string& name : files) {
        const int32_t row = addRow();
        setCellText(row, 0, name.c_str(), nullptr);
        setRowValue(row, libraryListIcon(name));
        entries.emplace_back(name, false);
    }
    // Row 0 must remain the up row while there is one, since openRow recognises it by that
    // position.
    setFirstSortedRow(hasUpRow ? 1 : 0);
    updateLayout();
    invalidate(kAllDirty);
    return 0;
}

void LibraryList::HighlightRow(int32_t row, bool selected)
{
    if (row < 0 || row >= getRowCount() || !hasIconPictureA()) return;
    // The current frame tells what kind of row it is. Instrument, bank and multi icons have no
    // selected variant, so their frame stays the same.
    const int32_t frame = getRowValue(row);
    if (frame == kFolderIcon || frame == kFolderSelectedIcon) setRowValue(row, selected ? kFolderSelectedIcon : kFolderIcon);
    else if (frame == kUpSelectedIcon || frame == kUpIcon) setRowValue(row, selected ? kUpSelectedIcon : kUpIcon);
    invalidate(kAllDirty);
}

bool LibraryList::GetSelectedPaths(std::vector<BPath>& out) const
{
    out.clear();
    const fs::path folder = absoluteFolder(mode);
    // Each match is removed from this copy, so two rows with equal text yield two entries instead
    // of the first one twice. A selected up row finds no entry and is skipped.
    std::vector<std::pair<std::string, bool>> left = entries;
    for (const int32_t row : getSelectedRows()) {
        const std::string text = getCellText(row, 0);
        const auto found = std::find_if(left.begin(), left.end(), [&](const auto& entry) { return entry.first == text; });
        if (found == left.end()) continue;
        out.push_back(BPath::FromFileSystemPath(folder / found->first, found->second));
        left.erase(found);
    }
    return !out.empty();
}

void LibraryList::notify(int32_t code, void* event, int32_t row, const BPath& path)
{
    LibraryListEventInfo info;
    info.event = event;
    info.row = row;
    info.column = row >= 0 ? 0 : -1;
    // The cast requires callers to pass a mouse button record or null. The info itself lives on
    // the stack, so a listener has to copy whatever it wants to keep.
    if (const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(event)) info.modifiers = mouse->modifiers;
    info.path = path;
    info.mode = mode;
    notifyListeners(code, &info, true);
}

bool LibraryList::openRow(int32_t row, void* event)
{
    if (row < 0 || row >= getRowCount()) return false;
    if (hasUpRow && row == 0) {
        fs::path& folder = folderOf(mode);
        // From "Instruments/Pads" this leads to "Instruments"; in browse mode "Pads" becomes the
        // empty path, which is the root.
        folder = folder.parent_path();
        Refresh();
        notify(LibraryListNotice::kFolderChanged, event, row, GetCurrentFolder());
        notify(LibraryListNotice::kFolderShown, event, -1, BPath());
        return true;
    }
    const std::string text = getCellText(row, 0);
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == text; });
    if (found == entries.end()) return false;
    const fs::path at = absoluteFolder(mode) / found->first;
    if (found->second) {
        // The entry is used before Refresh, which clears entries and so invalidates found.
        folderOf(mode) /= found->first;
        Refresh();
        // The folder is already the new one, while row is the number clicked before the rebuild
        // and may now belong to another entry.
        notify(LibraryListNotice::kFolderChanged, event, row, GetCurrentFolder());
        notify(LibraryListNotice::kFolderShown, event, -1, BPath());
        return true;
    }
    notify(LibraryListNotice::kFileOpened, event, row, BPath::FromFileSystemPath(at));
    return true;
}

bool LibraryList::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event != OV::UIA::WindowEvent::kMouseButton || record == nullptr)
        return ListControl::onEvent(event, record, extra);
    auto* mouse = static_cast<OV::UIA::MouseButtonRecord*>(record);
    if (mouse->button == OV::UIA::kRightButton) {
        if (mouse->click == OV::UIA::kButtonUp) {
            // The notice carries row -1 and no path; the press before it has already gone to the
            // base list as a left press, so the selection tells what the menu is for.
            notify(LibraryListNotice::kContextMenu, record, -1, BPath());
            return true;
        }
        // A right press selects the row under the pointer, as a left one does.
        OV::UIA::MouseButtonRecord left = *mouse;
        left.button = OV::UIA::kLeftButton;
        left.click = OV::UIA::kButtonDown;
        return ListControl::onEvent(event, &left, extra);
    }
    // The base list handles the click first, because openRow may rebuild the rows it refers to.
    const bool handled = ListControl::onEvent(event, record, extra);
    if (mouse->button != OV::UIA::kLeftButton || mouse->click != OV::UIA::kDoubleClick) return handled;
    int32_t row = -1;
    int32_t column = -1;
    bool onHeader = false;
    bool onIcon = false;
    hitTest({mouse->x, mouse->y}, row, column, onHeader, onIcon);
    if (onHeader || row < 0) return handled;
    // openRow stands first so that an already handled click cannot short-circuit it away.
    return openRow(row, record) || handled;
}

void DialogList::paintRow(OV::UIA::Picture& picture, int32_t row, const OV::GP::Rect& rect)
{
    // The row's value, which holds the icon frame in a library list, is not consulted here.
    // Without a font the selection fill is still painted, and columns of zero width are skipped.
    const Row& record = *rows[static_cast<size_t>(row)];
    if (record.selected != 0) picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), selectionColour);
    if (cellItem.getFont() == nullptr) return;
    for (int32_t c = 0; c < kMaxColumns; ++c) {
        if (columnWidths[c] <= 0) continue;
        const int32_t left = rect.left + getColumnLeft(c);
        const OV::GP::Rect cell{left, rect.top, left + columnWidths[c], rect.bottom};
        if (cell.width() > 0) cellItem.draw(picture, cell, 0, view, &record.cells[c], record.selected != 0);
    }
}
