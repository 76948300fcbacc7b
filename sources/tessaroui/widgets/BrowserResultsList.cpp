/*
 * Shows a query's result as rows and keeps the selection, the column layouts and the sort order
 * around it. The selection maps each row to its item id, so SetResults can find the same items
 * again in a new result. Changes to it raise selectionChanged, and tellOwner then passes the ids
 * on once. Sorting moves no rows here: sortChanged turns the sort key into an ordering for
 * queryOwner. Layouts are loaded in attach and saved in detach, and in between the current one
 * lives in the columns themselves.
 */
#include "tessaroui/widgets/BrowserResultsList.h"

#include "gp/RegistryBackEnd.h"
#include "tessaroui/widgets/BrowserListColumns.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tslibs/attributedb/Database.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/lists/ListEvents.h"

#include <algorithm>
#include <string>

namespace BRWS {

namespace {

constexpr const char* kResultsFlags = "BrowserResultsListModifiedFlags";
constexpr const char* kResultsSortColumn = "BrowserResultsListSortCol";
constexpr const char* kResultsSortDirection = "BrowserResultsListSortDirection";
// Reads merge the user's and the machine's keys; writes go to the user's.
constexpr int32_t kResultsReadRoot = 2;
constexpr int32_t kResultsWriteRoot = 0;

std::string resultsOrderName(int32_t layout)
{
    // The first layout has the plain name and later ones count from 2, so layout 1 is stored as
    // "BrowserResultsListOrder 2".
    return layout == 0 ? std::string("BrowserResultsListOrder") : "BrowserResultsListOrder " + std::to_string(layout + 1);
}

} // namespace

// Starts with an empty worker, so there is a result to ask before the first SetResults.
BrowserResultsList::BrowserResultsList()
    : ListControlFitCustomColumns(kBrowserColumnCount)
    , results(std::make_shared<OV::DB::Query::Vector::EmptyWorker>())
{
    setSelectionMode(2);
}

BrowserResultsList::~BrowserResultsList() = default;

void BrowserResultsList::attach(OV::VUX::ControlParent* parent)
{
    ListControlFitCustomColumns::attach(parent);
    SetFitColumn(kColumnName);
    setDefaultRowHeight(18);
    setRevealSelection(true);
    // Results are carried onto the rack and onto the attribute lists.
    setCellsDraggable(true);
    LoadSettings();
}

void BrowserResultsList::detach()
{
    // Saved before the base class detaches, because the current layout is read from the live
    // columns.
    SaveSettings();
    if (selectionTarget)
        if (ItemSelectionTarget* target = selectionTarget())
            target->clear();
    ListControlFitCustomColumns::detach();
}

// Shows Name with Bank for layout 0 and Name with Comment for the others, at the table's widths.
void BrowserResultsList::applyDefaultLayout(int32_t index)
{
    HoldFitGuard(true);
    const auto& table = BrowserColumnTable();
    // Name alone first: the last shown column cannot be hidden.
    setColumnShown(kColumnName, true);
    for (int32_t column = 1; column < kBrowserColumnCount; ++column)
        setColumnShown(column, false);
    setColumnShown(index == 0 ? kColumnBank : kColumnComment, true);
    // Widths are set by view position but the table is ordered by data column, so each position is
    // translated first. The fit column gets no width here.
    for (int32_t view = 0; view < getColumnCount(); ++view)
        if (dataColumnFromView(view) != GetFitColumn())
            setColumnWidth(view, table[size_t(dataColumnFromView(view))].defaultWidth);
    HoldFitGuard(false);
    updateLayout();
}

void BrowserResultsList::BuildColumnMenu(::EasyPopupMenuControl& menu, int32_t x)
{
    const int32_t view = getColumnAt(x);
    // Kept as a data column id, which still names the same column after others are shown, hidden
    // or moved; -1 means the click met no column.
    menuColumnId = view >= 0 && view < getColumnCount() ? dataColumnFromView(view) : -1;
    const auto& table = BrowserColumnTable();
    for (int32_t column = 0; column < kBrowserColumnCount; ++column) {
        std::unique_ptr<OV::VUX::DETAIL::MenuEntry> entry =
            MakeMenuEntry(table[size_t(column)].header, isColumnShown(column), true, true);
        // The command id is the data column id, the number ChooseMenuColumn takes.
        entry->setCommandId(column);
        menu.addMenuEntry({}, std::move(entry));
    }
}

void BrowserResultsList::ChooseMenuColumn(int32_t columnId)
{
    if (columnId < 0 || columnId >= kBrowserColumnCount) return;
    const bool show = !isColumnShown(columnId);
    // A refused change, such as hiding the last shown column, leaves layout and menu column
    // untouched.
    if (!setColumnShown(columnId, show)) return;
    // Looked up only after the column is shown, since showing it may shift the view positions.
    const int32_t at = menuColumnId >= 0 ? viewColumnFromData(menuColumnId) : -1;
    // A newly shown column moves to the place of the one the menu was opened on. That place is
    // then forgotten, so a later choice does not reuse it.
    if (show && at >= 0) {
        moveColumn(viewColumnFromData(columnId), at);
        menuColumnId = -1;
    }
    updateLayout();
    invalidate(kAllDirty);
}

void BrowserResultsList::LoadSettings()
{
    int32_t flags = 0;
    OV::GP::readRegistryInt(kResultsFlags, 0, flags, kResultsReadRoot);
    // Bit n marks layout n as sized by the user: flags of 2 marks layout 1 only.
    for (int32_t n = 0; n < kLayoutCount; ++n)
        layoutUserSized[size_t(n)] = (flags >> n) & 1;
    int32_t column = 0;
    int32_t direction = 0;
    OV::GP::readRegistryInt(kResultsSortColumn, 0, column, kResultsReadRoot);
    OV::GP::readRegistryInt(kResultsSortDirection, 0, direction, kResultsReadRoot);

    for (int32_t n = kLayoutCount - 1; n >= 0; --n) {
        std::string text;
        const bool stored = OV::GP::readRegistryString(resultsOrderName(n), "", text, kResultsReadRoot) &&
                            text.rfind(kLayoutPrefix, 0) == 0;
        // An older format, a column outside the table or more columns than
        // it has: the defaults.
        if (!stored || !restoreColumnLayout(text.substr(std::char_traits<char>::length(kLayoutPrefix))))
            applyDefaultLayout(n);
        // Read back from the list rather than kept from the registry, so stored and default
        // layouts end up in the same form, without the prefix.
        layouts[size_t(n)] = getColumnLayout();
    }
    // The first layout is the one shown.
    restoreColumnLayout(layouts[0]);
    SetUserSized(layoutUserSized[0] != 0);
    currentLayout = 0;
    // The registry holds a data column id while sort keys use view positions, so this must follow
    // the restoring of the first layout. A hidden column has no position to sort by.
    const int32_t view = viewColumnFromData(column);
    sortKeys.clear();
    if (view >= 0 && direction >= 0 && direction <= 1)
        sortKeys.push_back({view, direction});
    std::fill(sortMarkers.begin(), sortMarkers.end(), 2);
    // Markers run the other way from directions: direction 0 sets marker 1, direction 1 sets
    // marker 0, and 2 stands for an unsorted column. The index is valid because a key exists only
    // when view is not negative.
    if (!sortKeys.empty())
        sortMarkers[size_t(view)] = direction == 0 ? 1 : 0;
}

// The current layout is copied out of the columns first, since layouts holds only what was last
// stored for it. The sort settings are not written here; sortChanged writes them as they change.
void BrowserResultsList::SaveSettings()
{
    if (currentLayout >= 0 && currentLayout < kLayoutCount) {
        layouts[size_t(currentLayout)] = getColumnLayout();
        layoutUserSized[size_t(currentLayout)] = IsUserSized() ? 1 : 0;
    }
    uint32_t flags = 0;
    for (int32_t n = 0; n < kLayoutCount; ++n)
        flags |= uint32_t(layoutUserSized[size_t(n)] & 1) << n;
    OV::GP::writeRegistryUInt(kResultsFlags, flags, kResultsWriteRoot);
    for (int32_t n = 0; n < kLayoutCount; ++n)
        OV::GP::writeRegistryString(resultsOrderName(n), kLayoutPrefix + layouts[size_t(n)], kResultsWriteRoot);
}

void BrowserResultsList::SelectLayoutSet(int32_t index)
{
    // The layout being left is stored before its columns are replaced, or the user's changes to it
    // would be lost.
    if (currentLayout >= 0 && currentLayout < kLayoutCount) {
        layouts[size_t(currentLayout)] = getColumnLayout();
        layoutUserSized[size_t(currentLayout)] = IsUserSized() ? 1 : 0;
    }
    // An index outside the range is kept too: the columns stay as they are, and later saves skip
    // copying them into a layout.
    currentLayout = index;
    if (index < 0 || index >= kLayoutCount)
        return;
    HoldFitGuard(true);
    restoreColumnLayout(layouts[size_t(index)]);
    SetUserSized(layoutUserSized[size_t(index)] != 0);
    HoldFitGuard(false);
    updateLayout();
}

int32_t BrowserResultsList::getRowCount() const { return results ? results->size() : 0; }

int32_t BrowserResultsList::GetItemAt(int32_t row) const
{
    int32_t item = -1;
    if (results)
        results->itemAt(item, row);
    return item;
}

bool BrowserResultsList::isRowSelected(int32_t row) const { return selection.count(row) != 0; }

// Stores the item beside the row at the moment of selection. Selecting a row again raises no
// change but still moves the focus to it; deselecting clears the focus only when the focused item
// is on that row.
void BrowserResultsList::storeRowSelected(int32_t row, bool selected)
{
    if (selected) {
        if (selection.emplace(row, GetItemAt(row)).second)
            selectionChanged = 1;
        focusItem = GetItemAt(row);
        return;
    }
    if (selection.erase(row) != 0) {
        selectionChanged = 1;
        if (focusItem >= 0 && results && results->indexOf(focusItem) == row)
            focusItem = -1;
    }
}

// The header asks by data column, already turned from the view's order.
std::string BrowserResultsList::getColumnTitle(int32_t dataColumn) const
{
    return dataColumn >= 0 && dataColumn < kBrowserColumnCount ? BrowserColumnTable()[size_t(dataColumn)].header : "";
}

void BrowserResultsList::getCell(int32_t row, int32_t dataColumn, OV::VUX::AlphaNumericalValue& value) const
{
    value.type = OV::VUX::AlphaNumericalValue::kText;
    value.text.clear();
    if (row < 0 || row >= getRowCount() || dataColumn < 0 || dataColumn >= kBrowserColumnCount)
        return;
    value.text = ItemCellText(GetItemAt(row), dataColumn);
}

int32_t BrowserResultsList::getColumnKind(int32_t) const { return OV::VUX::AlphaNumericalValue::kText; }

void BrowserResultsList::getCellText(int32_t row, int32_t column, std::string& text) const
{
    OV::VUX::AlphaNumericalValue value;
    getCell(row, dataColumnFromView(column), value);
    text = value.text;
}

// The keys passed in are ignored; sortChanged works from the sortKeys member.
void BrowserResultsList::sortRows(const std::vector<SortKey>&) { sortChanged(); }

void BrowserResultsList::sortChanged()
{
    if (queryOwner == nullptr)
        return;
    // Only the first key counts, so the list sorts by one column at a time.
    if (sortKeys.size() > 1)
        sortKeys.resize(1);
    std::fill(sortMarkers.begin(), sortMarkers.end(), 2);
    OV::DB::QueryOrdering ordering;
    // Without a key, or with direction 2, the ordering stays empty and is still handed to
    // queryOwner, which removes the earlier sort. Tempo sorted with direction 1 gives id 8,
    // descending true and marker 0.
    if (!sortKeys.empty() && sortKeys[0].direction >= 0 && sortKeys[0].direction <= 1) {
        const SortKey& key = sortKeys[0];
        const int32_t id = dataColumnFromView(key.column);
        sortMarkers[size_t(key.column)] = key.direction == 0 ? 1 : 0;
        if (id >= 0 && id < kBrowserColumnCount) {
            const BrowserColumnDefinition& column = BrowserColumnTable()[size_t(id)];
            OV::DB::SortCriterion criterion;
            criterion.key = OV::DB::Database::instance().findPropertyKey(column.key);
            criterion.noValue.kind = column.kind;
            criterion.descending = key.direction == 1;
            ordering.push_back(criterion);
            // The data column id is stored, not the view position, so the setting still fits after
            // columns are moved.
            OV::GP::writeRegistryInt(kResultsSortColumn, id, kResultsWriteRoot);
        }
        OV::GP::writeRegistryInt(kResultsSortDirection, key.direction, kResultsWriteRoot);
    } else {
        // LoadSettings accepts directions 0 and 1 only, so a stored 2 comes back as no sort.
        OV::GP::writeRegistryInt(kResultsSortDirection, 2, kResultsWriteRoot);
    }
    queryOwner->SetOrdering(ordering);
}

void BrowserResultsList::SetResults(std::shared_ptr<OV::DB::Query::Vector::Worker> result)
{
    // A null result becomes an empty worker, so the size and indexOf calls below have an object to
    // work on.
    results = result ? std::move(result) : std::make_shared<OV::DB::Query::Vector::EmptyWorker>();
    int32_t first = -1;
    // Rows of the old result mean nothing in the new one, so the items are collected before the
    // selection is cleared and then looked up again. If item 7 moves from row 2 to row 5, the
    // selection becomes 5 to 7 and first is 5; items no longer in the result drop out.
    if (!selection.empty()) {
        std::vector<int32_t> items;
        for (const auto& [row, item] : selection)
            items.push_back(item);
        std::sort(items.begin(), items.end());
        selection.clear();
        if (results->size() > 0)
            for (const int32_t item : items)
                if (const int32_t row = results->indexOf(item); row >= 0) {
                    selection.emplace(row, item);
                    first = first < 0 ? row : std::min(first, row);
                }
        // Raised even if the same items survive, so the owner is told after each result that meets
        // a selection.
        selectionChanged = 1;
        // With no survivor first is still -1, and the list scrolls to the top.
        ensureRowVisible(std::max(first, 0));
        tellOwner();
    }
    focusItem = first >= 0 ? GetItemAt(first) : -1;
    invalidate(kAllDirty);
}

// Appends to out without clearing it, so callers pass an empty vector when they want the selection
// alone.
void BrowserResultsList::GetSelectedItems(std::vector<int32_t>& out) const
{
    for (const auto& [row, item] : selection)
        out.push_back(item);
}

void BrowserResultsList::LoadSelected()
{
    std::vector<int32_t> items;
    GetSelectedItems(items);
    if (!items.empty() && actions != nullptr)
        actions->LoadItems(items);
}

// Fills the selection directly instead of through storeRowSelected, so the focus stays where it
// was and the owner hears once, after the last row.
void BrowserResultsList::SelectAll()
{
    selection.clear();
    for (int32_t row = 0; row < getRowCount(); ++row)
        selection.emplace(row, GetItemAt(row));
    selectionChanged = 1;
    invalidate(kAllDirty);
    tellOwner();
}

void BrowserResultsList::tellOwner()
{
    if (!selectionChanged)
        return;
    std::vector<int32_t> items;
    GetSelectedItems(items);
    if (selectionTarget)
        if (ItemSelectionTarget* target = selectionTarget())
            target->setItems(items);
    // Cleared even when there was no target, so a target that turns up later is not told of this
    // change.
    selectionChanged = 0;
}

bool BrowserResultsList::notify(int32_t code, OV::VUX::ListEventInfo& info)
{
    if (code == OV::VUX::ListNotice::kDragStart) {
        std::vector<int32_t> items;
        GetSelectedItems(items);
        // An empty selection starts no drag, yet the notice still counts as handled and does not
        // go on to the base class.
        if (!items.empty() && actions != nullptr)
            actions->DragItems(items);
        return true;
    }
    if (code == OV::VUX::ListNotice::kDragEnded)
        return true;
    return ListControlFitCustomColumns::notify(code, info);
}

bool BrowserResultsList::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const OV::GP::Rect& pane = getView();
        const bool onHeader = isHeaderVisible() && mouse.y >= pane.top && mouse.y < pane.top + getHeaderHeight() &&
                              mouse.x >= pane.left && mouse.x < pane.right;
        // Alt must be held alone: with Ctrl or Shift as well, the click goes on to the usual
        // handling.
        const uint32_t held = mouse.modifiers & (OV::UIA::kKeyAlt | OV::UIA::kKeyCtrl | OV::UIA::kKeyShift);
        if (onHeader && mouse.button == OV::UIA::kLeftButton && held == OV::UIA::kKeyAlt) {
            const int32_t column = getColumnAt(mouse.x);
            if (column >= 0 && column < getColumnCount()) {
                // The release removes the column's sort.
                if (mouse.click == OV::UIA::kButtonUp)
                    setSortColumn(column, 2);
                // The press is taken as well as the release, so the base class does not see an Alt
                // click on a column's header.
                return true;
            }
        }
    }
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // A double click on a row loads what is selected: its first click selected the row.
        if (mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kDoubleClick) {
            const int32_t row = getRowAt(mouse.y);
            if (row >= 0 && row < getRowCount() && isRowSelected(row)) {
                LoadSelected();
                return true;
            }
        }
    }
    // The top four bits of the key value are masked off before the comparison. Enter is taken even
    // when nothing is selected, in which case LoadSelected does nothing.
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr &&
        (static_cast<const OV::UIA::KeyRecord*>(record)->key & 0x0FFFFFFFu) == OV::UIA::kKeyEnter) {
        LoadSelected();
        return true;
    }
    // The base class may change the selection several times during one event, so the owner is told
    // only after it returns.
    const bool handled = ListControlFitCustomColumns::onEvent(event, record, extra);
    if (handled)
        tellOwner();
    return handled;
}

} // namespace BRWS
