/*
 * Shows a quick-load tree as side-by-side columns: selecting a folder row fills the column to its
 * right, and links can be loaded, picked or dragged. The columns are copies of one list pattern
 * stored by initialize(), so that has to run before setTree() for them to get its look and size. A
 * column's selection notice reaches onControlEvent(), goes on to openRow() and ends in
 * layoutColumns(), which works from the folders the columns hold. Ticks drive the scrolling, the
 * busy picture and the opening of folders under a drag. Drag state lives in shared members from
 * startDrag() to finishDrag().
 */
#include "tessaroui/browser/QLFoldersForm.h"

#include "gp/MemoryStream.h"
#include "gp/Registry.h"
#include "tessaroui/browser/QLFolderListControl.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/FileList.h"
#include "tessaroui/widgets/ListScrollBars.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/core/src/lists/ListEvents.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

namespace QL {
namespace {

// The key codes the columns answer (masked with 0x1ffff).
constexpr int32_t kFoldersKeyMask = 0x1ffff;
constexpr int32_t kFoldersKeyEnter = 5;
constexpr int32_t kFoldersKeyLeft = 16;
constexpr int32_t kFoldersKeyRight = 17;
// Ctrl held over a folder copies instead of moving.
constexpr uint32_t kFoldersCopyModifier = 0x20000000;

// A file list in the drag wins over a panel's drag object, and a drag with neither gives an empty
// vector. The own data is compared by address; it is null until this form has started a drag, and
// then any panel's object counts as foreign.
std::vector<BPath> foldersDraggedFiles(const OV::UIA::Event& drag, const BrowserListDropData* own)
{
    std::vector<BPath> files;
    if (const std::optional<std::vector<OV::GP::FilePath>> list = OV::UIA::dragDropDelegate().getDragFileList(drag)) {
        for (const OV::GP::FilePath& file : *list)
            files.push_back(BPath::FromFileSystemPath(std::filesystem::path(file.text())));
    } else if (const auto* dragged = dynamic_cast<const BrowserListDropData*>(
                   OV::UIA::getInternalDragObject(drag, BrowserListDropData::FormatTag()))) {
        // Its own rows move or are copied; another panel's become links.
        if (dragged != own)
            for (const BrowserListDropItem& item : dragged->items) files.push_back(item.path);
    }
    return files;
}

// The browser's kind of a dragged link, by tree kind: a multi, a bank, an instrument.
uint16_t foldersDragKind(int32_t treeKind)
{
    switch (treeKind) {
    case Tree::kMultis: return 51;
    case Tree::kBanks: return 54;
    default: return 17;
    }
}

// The label under the pointer: the one entry's name, else how many there are.
std::string foldersDragLabel(const std::vector<QL::Item*>& selection)
{
    if (selection.size() == 1) return selection.front()->name;
    std::string text = TranslateText("%1% items");
    // Three entries turn "%1% items" into "3 items". A translation without the mark is shown as it
    // stands.
    if (const size_t at = text.find("%1%"); at != std::string::npos) text.replace(at, 3, std::to_string(selection.size()));
    return text;
}

// The label in the rows' font on a clear picture a row high.
std::shared_ptr<OV::UIA::Picture> foldersDragPicture(const std::string& label, const OV::VUX::Font* font,
                                                     int32_t height)
{
    // Without a font the picture is a clear strip 32 wide; an empty label still gets a width of 1.
    const int32_t width = std::max(1, font != nullptr ? font->getTextWidth(label) : 32);
    auto picture = std::make_shared<OV::UIA::Picture>();
    // A null picture is no failure for startDrag(): the drag then begins without an image.
    if (!picture->setSize(width, std::max(1, height), true)) return nullptr;
    picture->clear(0);
    if (font != nullptr) font->drawText(*picture, 0, 0, width, std::max(1, height), label);
    return picture;
}

} // namespace

QLFoldersForm::QLFoldersForm()
{
    // onControlEvent() tells the menu's notices from the columns' by this id.
    popup_.setId(kPopupId);
}

QLFoldersForm::~QLFoldersForm()
{
    // The menu has this form as its listener, so it is closed while the form's members still
    // exist.
    popup_.close();
}

void QLFoldersForm::initialize()
{
    // A second call would add the popup listener again and copy the pattern after it was hidden
    // and disabled.
    if (isInitialised()) return;
    OV::VUX::ScrollableForm::initialize();
    // The columns scroll their rows themselves: the form only sideways.
    SetupListScrollBars(*this, BrowserLook::kDefaultPaneColour);
    setVerticalScrollBarMode(0);
    popup_.addListener(this);
    // A control the resource lacks stays null here, which is why the layout code tests each of
    // these pointers before use.
    filler_ = findControl(kFillerId);
    placeholder_ = findControl(kPlaceholderId);
    if (filler_ != nullptr) filler_->setVisible(false);
    busy_ = dynamic_cast<OV::VUX::LabelControl*>(findControl(kBusyId));
    busyPanel_ = findControl(kBusyPanelId);
    if (busy_ != nullptr) busy_->setVisible(false);
    if (busyPanel_ != nullptr) busyPanel_->setVisible(false);
    busyFrames_ = OV::VUX::LabelFrameAnimator(busy_);
    for (int32_t line = 0; line < kEmptyNoteLines; ++line) {
        emptyNote_[size_t(line)] = findControl(kFirstEmptyNoteId + line);
        if (emptyNote_[size_t(line)] != nullptr) emptyNote_[size_t(line)]->setVisible(false);
    }
    // The resource's list is the pattern every column is made from.
    if (auto* pattern = dynamic_cast<QLFolderListControl*>(findControl(kTemplateId))) {
        const OV::GP::Rect rect = pattern->getRect();
        // The pattern's left edge serves twice in layoutColumns(): as the margin before the first
        // column and as the gap between columns.
        columnOrigin_ = rect.left;
        columnWidth_ = rect.width();
        columnTop_ = rect.top;
        OV::GP::MemoryStream stream;
        if (stream.open(3, 128, 2.0f) && pattern->save(stream)) {
            // The stream's position after saving is the number of bytes written, so only that part
            // of its memory is copied. If saving fails the template stays empty and addColumn()
            // makes columns with the control's own defaults.
            const auto size = static_cast<size_t>(stream.storage()->tell());
            columnTemplate_.assign(stream.memory().data(), stream.memory().data() + size);
        }
        // Hidden and disabled after the save, so the stored copy still describes a visible,
        // enabled list.
        pattern->setVisible(false);
        pattern->setEnabled(false);
    }
}

// Null for an index outside the columns. Callers rely on this when they pass a neighbour such as
// column + 1, an active column of -1, or a control id that belongs to no column.
QLFolderListControl* QLFoldersForm::getColumn(int32_t index) const
{
    return index >= 0 && index < getColumnCount() ? columns_[static_cast<size_t>(index)] : nullptr;
}

void QLFoldersForm::removeColumns()
{
    // Columns carry consecutive ids from kFirstColumnId, in the order of columns_. The vector is
    // cleared after the deletions because its length gives the loop its start.
    for (int32_t index = getColumnCount() - 1; index >= 0; --index) deleteControl(kFirstColumnId + index);
    columns_.clear();
}

// A null tree leaves the form with no columns and the placeholder visible. The order matters: the
// selection is saved while tree_ and the columns still belong to the old tree, so that tree must
// still exist here, and tree_ is replaced before addColumn(), which reads it.
void QLFoldersForm::setTree(Tree* tree)
{
    popup_.close();
    scroll_.Stop();
    saveSelectionState();
    removeColumns();
    activeColumn_ = -1;
    tree_ = tree;
    if (placeholder_ != nullptr) placeholder_->setVisible(tree == nullptr);
    if (tree != nullptr) addColumn(&tree->root());
    // For a tree still being read there are no rows to select yet; the first column's
    // reloadCallback restores the selection once they arrive.
    if (tree != nullptr && tree->isLoaded()) restoreSelectionState();
    layoutColumns();
    invalidateAll();
}

void QLFoldersForm::saveSelectionState() const
{
    // A script's file selector keeps no quick-load preference.
    if (tree_ == nullptr || tree_->kind() > Tree::kInstruments) return;
    // The value is a layout number, the column count and one selected row per column. With three
    // columns at rows 2, 0 and 5 it reads "1 3 2 0 5 ". Columns without a folder are counted as
    // well.
    std::string state = "1 " + std::to_string(getColumnCount()) + " ";
    for (const QLFolderListControl* column : columns_) state += std::to_string(column->getSelectedRow()) + " ";
    OV::GP::Registry key;
    if (key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite |
                                                           OV::GP::Registry::KeyCreate | OV::GP::Registry::KeyCurrentUser))
        key.writeString(kSelectionValuePrefix + std::to_string(tree_->kind()), state);
}

// Replays the stored rows from left to right. A missing value, another layout number or a row that
// no longer fits ends it without an error, and what was selected up to then stays.
void QLFoldersForm::restoreSelectionState()
{
    if (tree_ == nullptr || tree_->kind() > Tree::kInstruments) return;
    OV::GP::Registry key;
    std::string state;
    if (!key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser) ||
        !key.readString(kSelectionValuePrefix + std::to_string(tree_->kind()), state))
        return;
    std::istringstream text(state);
    int32_t layout = 0;
    int32_t count = 0;
    // The stored count is not relied on alone: the loop stops at the tree's greatest depth plus
    // one, and a negative count runs it not at all.
    if (!(text >> layout >> count) || layout != 1) return;
    // Each row opens the next column; one that is gone ends the walk.
    for (int32_t column = 0; column < std::min(count, Tree::kMaxDepth + 1); ++column) {
        int32_t row = -1;
        QLFolderListControl* list = getColumn(column);
        if (!(text >> row) || list == nullptr || row < 0 || row >= list->getRowCount()) return;
        // This opens the next column, so the following pass finds a list to check its row against.
        selectShown(column, row);
    }
}

// Appends a column to the right. It becomes part of the form through addControl(), and columns_
// keeps a plain pointer to it that removeColumns() drops.
void QLFoldersForm::addColumn(Node* folder)
{
    auto* column = new QLFolderListControl();
    // The pattern is loaded before the id is set, since the copy would otherwise bring its own id
    // along and replace the column's.
    if (!columnTemplate_.empty()) {
        OV::GP::MemoryStream stream;
        if (stream.openConstBuffer(columnTemplate_.data(), columnTemplate_.size())) column->load(stream);
    }
    // Its rows are carried out of the panel.
    column->setCellsDraggable(true);
    // The count is read before the push, so the id minus kFirstColumnId is the column's index, as
    // onControlEvent() and removeColumns() expect.
    column->setId(kFirstColumnId + getColumnCount());
    addControl(column);
    column->setFolder(tree_, folder);
    // The first column refills when the tree arrives from its reading.
    if (columns_.empty()) column->reloadCallback = [this] { restoreSelectionState(); };
    // Pushed after the test for the first column, which needs columns_ still empty, and before the
    // listener is added, so that a notice's id already finds its column.
    columns_.push_back(column);
    column->addListener(this);
    layoutColumns();
}

void QLFoldersForm::showFolderInColumn(int32_t column, Node* folder)
{
    if (QLFolderListControl* list = getColumn(column)) list->setFolder(tree_, folder);
    layoutColumns();
}

// The columns side by side from the template's place, as wide as the content
// they make; the view keeps its offset as far as the content still reaches.
void QLFoldersForm::layoutColumns()
{
    // Columns emptied by clearColumnsFrom() stay as controls without a folder, so the content
    // reaches only to the last one that has a folder.
    const OV::UIA::Size size = getSize();
    int32_t shown = 0;
    for (int32_t index = 0; index < getColumnCount(); ++index)
        if (columns_[static_cast<size_t>(index)]->getFolder() != nullptr) shown = index + 1;
    // With an origin of 4 and a width of 180 the pitch is 185. Three shown columns make an extent
    // of 4 + 3 * 185 = 559; they start at 4, 189 and 374, each 181 wide with a gap of 4.
    const int32_t pitch = columnWidth_ + 1 + columnOrigin_;
    const int32_t extent = columnOrigin_ + shown * pitch;
    // The full height is set first because whether the horizontal bar shows depends on the width
    // given here; the test below then sees the result.
    setBaseSize({std::max(extent, size.width), size.height});
    // Shown, the bar takes its height from the content too.
    if (isHorizontalShown()) setBaseSize({std::max(extent, size.width), getView().height()});
    // The bar, when shown, takes its height from the columns.
    const int32_t height = std::max(columnTop_, getView().height());
    for (int32_t index = 0; index < getColumnCount(); ++index) {
        const int32_t left = columnOrigin_ + index * pitch;
        const OV::GP::Rect rect{left, columnTop_, left + columnWidth_ + 1, height};
        // An unchanged rectangle is not set again, as this method runs on every selection and
        // resize.
        if (columns_[static_cast<size_t>(index)]->getRect() != rect) columns_[static_cast<size_t>(index)]->setRect(rect);
    }
    if (placeholder_ != nullptr) {
        OV::GP::Rect rect = placeholder_->getRect();
        rect.right = rect.left + std::max(0, size.width - rect.left);
        placeholder_->setRect(rect);
    }
    const int32_t right = extent;
    if (filler_ != nullptr) {
        // The filler covers what the columns leave free. With an extent of 559 in a form 700 wide
        // it spans 559 to 700; with no tree the placeholder is shown in its place.
        filler_->setVisible(right < size.width && tree_ != nullptr);
        if (right < size.width) filler_->setRect({right, 0, size.width, height});
    }
    // The offset is applied again once the new content size is known, without an animation.
    setScrollPosition(getScrollOffset(), false);
    placeBusy(shown);
    updateEmptyNote();
    invalidateAll();
}

// Puts the busy panel over the last shown column and centres the picture on it while the tree is
// being read. The argument is the number of shown columns, and the test for more than zero is what
// keeps the index shown - 1 valid.
void QLFoldersForm::placeBusy(int32_t shown)
{
    const bool busy = tree_ != nullptr && !tree_->isLoaded() && shown > 0;
    if (busyPanel_ != nullptr && busyPanel_->isVisible() != busy) busyPanel_->setVisible(busy);
    if (busy_ != nullptr && busy_->isVisible() != busy) busy_->setVisible(busy);
    if (!busy) return;
    const OV::GP::Rect column = columns_[static_cast<size_t>(shown - 1)]->getRect();
    if (busyPanel_ != nullptr && busyPanel_->getRect() != column) busyPanel_->setRect(column);
    if (busy_ != nullptr) {
        const OV::GP::Rect own = busy_->getRect();
        // For a column at 4 that is 181 wide and a picture 31 wide, the left edge is 4 + (181 -
        // 31) / 2 = 79.
        const int32_t left = column.left + (column.width() - own.width()) / 2;
        const int32_t top = column.top + (column.height() - own.height()) / 2;
        const OV::GP::Rect placed{left, top, left + own.width(), top + own.height()};
        if (own != placed) busy_->setRect(placed);
    }
}

// Runs on every tick. Once layoutColumns() has hidden the picture the first test fails, so the end
// of a reading causes one layout and not one per tick.
void QLFoldersForm::stepBusy()
{
    // The list arrived: the layout takes the picture away.
    if (busy_ != nullptr && busy_->isVisible() && tree_ != nullptr && tree_->isLoaded()) layoutColumns();
    busyFrames_.step();
}

// Starts a scroll that brings the columns first to last into view. When they don't all fit, the
// left test comes first, so a left edge out of view wins over the right one. Nothing happens if
// either index has no column.
void QLFoldersForm::revealColumns(int32_t first, int32_t last)
{
    const QLFolderListControl* from = getColumn(first);
    const QLFolderListControl* to = getColumn(last);
    if (from == nullptr || to == nullptr) return;
    const OV::GP::Rect& shown = getView();
    const OV::GP::Point offset = getScrollOffset();
    OV::GP::Point target = offset;
    // In the view's coordinates.
    const int32_t left = from->getRect().left + offset.x;
    const int32_t right = to->getRect().right + columnOrigin_ + offset.x;
    if (left < shown.left) target.x = shown.left - from->getRect().left;
    else if (right > shown.right) target.x = shown.right - (to->getRect().right + columnOrigin_);
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    getContentSize(contentWidth, contentHeight);
    // Keeps the target within the content. A view 400 wide over content 700 wide allows -300 to 0;
    // content narrower than the view allows 0 alone.
    target.x = std::clamp(target.x, std::min(0, shown.width() - contentWidth), 0);
    scroll_.Start(offset, target);
}

// The note is for a tree that has finished loading and has an empty root. It is called on every
// tick, so rectangles and visibility are set only when they differ.
void QLFoldersForm::updateEmptyNote()
{
    const bool shown = tree_ != nullptr && contextMenuEnabled && tree_->kind() <= Tree::kInstruments &&
                       tree_->isLoaded() && tree_->root().children.empty();
    // Right of the first column, to the view's edge.
    const int32_t left = columnOrigin_ + columnWidth_ + 1 + 12;
    for (OV::VUX::Control* line : emptyNote_) {
        if (line == nullptr) continue;
        OV::GP::Rect rect = line->getRect();
        if (rect.left != left) {
            // The right edge goes first: width() is still computed from the old left edge.
            rect.right = left + rect.width();
            rect.left = left;
            line->setRect(rect);
        }
        if (line->isVisible() != shown) line->setVisible(shown);
    }
}

void QLFoldersForm::setViewSize(OV::UIA::Size size)
{
    OV::VUX::ScrollableForm::setViewSize(size);
    // The host may set a size before initialisation, when the column measures and the controls are
    // not there yet.
    if (isInitialised()) layoutColumns();
}

// Empties the columns but keeps the controls for openRow() to use again. It does no layout: a
// caller follows with layoutColumns(), or the extent would still count the emptied columns.
void QLFoldersForm::clearColumnsFrom(int32_t column)
{
    for (int32_t index = column; index < getColumnCount(); ++index) {
        QLFolderListControl* list = columns_[static_cast<size_t>(index)];
        list->setFolder(tree_, nullptr);
    }
}

// Makes the columns right of this one match the row. Deeper columns are emptied first, so those
// that showed the previous folder's descendants don't outlive the change; then a folder fills the
// next column, or a new one if none exists yet. A link reports a pick, except while selectShown()
// is at work.
void QLFoldersForm::openRow(int32_t column, int32_t row)
{
    QLFolderListControl* list = getColumn(column);
    QL::Item* item = list != nullptr ? list->getRowItem(row) : nullptr;
    if (item == nullptr) return;
    clearColumnsFrom(column + 1);
    if (item->isLeaf() && pickCallback && !revealing_) pickCallback(static_cast<const Leaf&>(*item));
    if (!item->isLeaf()) {
        if (column + 1 < getColumnCount())
            showFolderInColumn(column + 1, static_cast<Node*>(item));
        else
            addColumn(static_cast<Node*>(item));
    }
    layoutColumns();
    // One column of context is kept on the left: a folder opened in column 2 brings 1 to 3 into
    // view, a link there 1 to 2.
    revealColumns(std::max(column - 1, 0), std::min(item->isLeaf() ? column : column + 1, getColumnCount() - 1));
}

void QLFoldersForm::setColumnWidth(int32_t width)
{
    columnWidth_ = width;
    layoutColumns();
}

// Moves the selection by one row and wraps at the ends. Only the sign of the direction counts.
// False means that the column has no rows or the direction is zero.
bool QLFoldersForm::stepSelection(int32_t direction)
{
    QLFolderListControl* list = getColumn(activeColumn_ >= 0 ? activeColumn_ : 0);
    const int32_t rows = list != nullptr ? list->getRowCount() : 0;
    if (rows == 0 || direction == 0) return false;
    int32_t current = -1;
    for (int32_t row = 0; row < rows && current < 0; ++row)
        if (list->isRowSelected(row)) current = row;
    const int32_t step = direction > 0 ? 1 : -1;
    // Nothing selected: the first row going on, the last going back.
    const int32_t next = current < 0 ? (step > 0 ? 0 : rows - 1) : (current + step + rows) % rows;
    activeColumn_ = activeColumn_ >= 0 ? activeColumn_ : 0;
    list->selectCell(next, 0, false, false, true);
    return true;
}

// Follows the path one part per column, so "Keys/Grand" selects "Keys" in column 0 and looks for
// "Grand" in column 1, which that selection filled. Names must match exactly, case included. On a
// miss it returns false and leaves the parts already found selected.
bool QLFoldersForm::reveal(const std::filesystem::path& relative)
{
    if (tree_ == nullptr || relative.empty()) return false;
    int32_t column = 0;
    for (const std::filesystem::path& part : relative) {
        QLFolderListControl* list = getColumn(column);
        if (list == nullptr) return false;
        int32_t found = -1;
        for (int32_t row = 0; row < list->getRowCount() && found < 0; ++row)
            if (const QL::Item* item = list->getRowItem(row); item != nullptr && item->name == part.string())
                found = row;
        if (found < 0) return false;
        selectShown(column, found);
        ++column;
    }
    return true;
}

// The caller must have checked that the column exists. openRow() is called here directly, so the
// next column is filled on return whether or not selectCell() sent a notice.
void QLFoldersForm::selectShown(int32_t column, int32_t row)
{
    activeColumn_ = column;
    // Shown, not picked: a script already holds this file.
    revealing_ = true;
    getColumn(column)->selectCell(row, 0, false, false, true);
    openRow(column, row);
    revealing_ = false;
}

void QLFoldersForm::loadItem(const QL::Item& item, int32_t slot)
{
    if (!item.isLeaf() || !loadCallback) return;
    // A slot of -1 means that none was chosen; the menu's slots count from 0.
    loadCallback({static_cast<const Leaf&>(item).target}, slot);
}

// Passes the selected links to one loadCallback call in row order. Selected folders are skipped,
// and a selection without links makes no call.
void QLFoldersForm::loadSelection(int32_t column)
{
    QLFolderListControl* list = getColumn(column);
    if (list == nullptr || !loadCallback) return;
    std::vector<BPath> files;
    for (int32_t row = 0; row < list->getRowCount(); ++row)
        if (const QL::Item* item = list->getRowItem(row); item != nullptr && item->isLeaf() && list->isRowSelected(row))
            files.push_back(static_cast<const Leaf*>(item)->target);
    if (!files.empty()) loadCallback(files, -1);
}

// Fills the popup for a row, or for the column itself when the row has no entry, and notes both
// indices for runCommand(). False means there is nothing to show, as for a column without a folder
// or a folder row in a locked tree.
bool QLFoldersForm::buildContextMenu(int32_t column, int32_t row)
{
    popup_.clearMenu();
    menuColumn_ = column;
    menuRow_ = row;
    QLFolderListControl* list = getColumn(column);
    Node* folder = list != nullptr ? list->getFolder() : nullptr;
    if (folder == nullptr || tree_ == nullptr) return false;
    const QL::Item* item = list->getRowItem(row);
    if (item != nullptr && item->isLeaf()) {
        popup_.addEntry({}, TranslateText("Load"), "", kLoadCommand);
        if (slotNameCallback) {
            OV::VUX::DETAIL::MenuPath submenu;
            for (int32_t slot = 0; slot < kSlotCount; ++slot) {
                std::string name;
                if (!slotNameCallback(slot, name)) continue;
                // The submenu is made at the first slot that has a name, so without named slots no
                // empty one appears. Slot 0 is listed as "1 - " and its name.
                if (submenu.empty()) popup_.addSubMenu(submenu, {}, TranslateText("Load into slot"), 0);
                popup_.addEntry(submenu, std::to_string(slot + 1) + " - " + name, "", kFirstSlotCommand + slot);
            }
        }
    }
    const bool editable = !tree_->isLocked() && tree_->isLoaded();
    if (item != nullptr && editable) {
        popup_.addEntry({}, TranslateText("Delete from Quick Load"), "", kDeleteCommand);
        if (!item->isLeaf()) popup_.addEntry({}, TranslateText("Rename folder"), "", kRenameCommand);
    }
    if (editable) popup_.addEntry({}, TranslateText("Add new folder"), "", kNewFolderCommand);
    return popup_.entryCount({}) > 0;
}

// Looks the column and row up again from the stored indices instead of keeping an item pointer, as
// the tree may have changed while the menu was open. An entry that is gone makes the load and
// delete commands do nothing.
void QLFoldersForm::runCommand(int32_t command)
{
    QLFolderListControl* list = getColumn(menuColumn_);
    Node* folder = list != nullptr ? list->getFolder() : nullptr;
    if (folder == nullptr || tree_ == nullptr) return;
    QL::Item* item = list->getRowItem(menuRow_);
    if (command >= kFirstSlotCommand && command < kFirstSlotCommand + kSlotCount) {
        if (item != nullptr) loadItem(*item, command - kFirstSlotCommand);
        return;
    }
    switch (command) {
    case kLoadCommand:
        if (item != nullptr) loadItem(*item, -1);
        break;
    case kDeleteCommand:
        if (item != nullptr) {
            // The columns right of a removed folder showed what it held.
            if (list->isRowSelected(menuRow_)) clearColumnsFrom(menuColumn_ + 1);
            tree_->remove(*folder, *item);
            layoutColumns();
        }
        break;
    case kRenameCommand:
        list->beginRename(menuRow_);
        break;
    case kNewFolderCommand:
        // The column adds its row as the tree's listener during addNewFolder(), which is how
        // rowOf() can find the folder right after.
        if (const Node* added = tree_->addNewFolder(*folder)) list->beginRename(list->rowOf(*added));
        break;
    default: break;
    }
}

// A folder row receives the drop itself; a link row or the empty space below the rows stands for
// the folder the column shows. Null means that the column shows none.
Node* QLFoldersForm::dropTarget(int32_t column, int32_t row)
{
    QLFolderListControl* list = getColumn(column);
    if (list == nullptr || list->getFolder() == nullptr) return nullptr;
    QL::Item* item = list->getRowItem(row);
    return item != nullptr && !item->isLeaf() ? static_cast<Node*>(item) : list->getFolder();
}

// Adds dragged files as links and directories as folders. With checkOnly it returns at the first
// entry the tree would take and changes nothing, which getDropEffect() depends on. The result of a
// real drop is true if at least one entry was added.
bool QLFoldersForm::dropFiles(Node& folder, const OV::UIA::Event& drag, bool checkOnly)
{
    if (tree_ == nullptr || tree_->isLocked() || !tree_->isLoaded()) return false;
    bool any = false;
    for (const BPath& file : foldersDraggedFiles(drag, dropData_.get())) {
        const std::filesystem::path path = file.ToFileSystemPath();
        std::error_code error;
        // The error-code form doesn't throw: a path that can't be examined counts as no directory
        // and goes on to the link test.
        if (std::filesystem::is_directory(path, error)) {
            if (!tree_->canAddFolderOf(folder, path)) continue;
            if (checkOnly) return true;
            // The call stands left of the || so that it still runs when an earlier entry has
            // already set the flag.
            any = tree_->addFolderOf(folder, path) != nullptr || any;
            continue;
        }
        if (!tree_->accepts(file)) continue;
        if (checkOnly) return true;
        any = tree_->addLink(folder, file) != nullptr || any;
    }
    return any;
}

bool QLFoldersForm::startDrag(int32_t column, int32_t row)
{
    QLFolderListControl* list = getColumn(column);
    if (list == nullptr || list->getFolder() == nullptr || list->getRowItem(row) == nullptr || tree_ == nullptr ||
        list->isEditing())
        return false;
    // Dragging a row outside the selection makes it the whole selection; dragging a selected row
    // takes the others along.
    if (!list->isRowSelected(row)) {
        list->clearSelection(true);
        list->setRowSelected(row, true, true);
    }
    std::vector<QL::Item*> selection;
    for (int32_t index = 0; index < list->getRowCount(); ++index)
        if (QL::Item* item = list->getRowItem(index); item != nullptr && list->isRowSelected(index))
            selection.push_back(item);
    QL::Item* dragged = list->getRowItem(row);
    const auto folder =
        std::find_if(selection.begin(), selection.end(), [](const QL::Item* item) { return !item->isLeaf(); });
    // The first selected folder stands for the whole drag in place of the pressed row. That way
    // the next test refuses a locked tree's drag if a folder is anywhere in the selection, while
    // links can still be carried out.
    if (folder != selection.end()) dragged = *folder;
    if (!dragged->isLeaf() && tree_->isLocked()) return false;

    dragFolder_ = list->getFolder();
    dragItem_ = dragged;
    dragSelection_ = selection;
    // The object is made once and refilled for each drag, and isOwnDrag() recognises it by its
    // address. A selection of folders alone leaves it without items but still marks the drag as
    // the form's own.
    if (!dropData_) {
        dropData_ = std::make_shared<BrowserListDropData>();
        dropData_->source = BrowserListDropData::kSourceQuickLoad;
    }
    // The rest of the program takes files only.
    dropData_->Clear();
    for (const QL::Item* item : selection)
        if (item->isLeaf()) dropData_->AddItem(static_cast<const Leaf*>(item)->target, foldersDragKind(tree_->kind()));
    // Remembers, per shown folder, its entry when exactly one is selected. Hovering changes this
    // map as it opens folders, so a second copy keeps the state from before the drag for a drop
    // that copies.
    selectionMemory_.clear();
    for (QLFolderListControl* shown : columns_)
        if (shown->getFolder() != nullptr && shown->getSelectedRowCount() == 1)
            if (const QL::Item* selected = shown->getRowItem(shown->getSelectedRow()))
                selectionMemory_[shown->getFolder()] = selected;
    savedSelectionMemory_ = selectionMemory_;
    dropped_ = false;

    auto image = std::make_shared<OV::UIA::DragDropSupport::DragImage>();
    const std::shared_ptr<OV::UIA::Picture> picture =
        foldersDragPicture(foldersDragLabel(selection), list->getCellItem(QLFolderListControl::kNameColumn).getFont(),
                           list->getRowHeight(row));
    if (picture != nullptr) {
        image->picture = picture.get();
        image->x = picture->width() / 2;
        image->y = picture->height() / 2;
    }
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    // The picture lives until the drag has started with it.
    OV::UIA::dragDropDelegate().startInternalDragFrom(this, dropData_,
                                                      OV::UIA::Event::kDropCopy | OV::UIA::Event::kDropMove,
                                                      frame != nullptr ? frame->getWindowOf() : nullptr, image,
                                                      [picture] {});
    return true;
}

bool QLFoldersForm::isOwnDrag(const OV::UIA::Event& drag) const
{
    return dropData_ != nullptr && dragItem_ != nullptr &&
           OV::UIA::getInternalDragObject(drag, BrowserListDropData::FormatTag()) == dropData_.get();
}

// Answers for both the drag over and the drop. Files from elsewhere can only be copied. An own
// entry is refused by the folder it comes from, by a folder that has an entry of the same name,
// and, if it is a folder, by itself and the folders inside it.
uint32_t QLFoldersForm::getDropEffect(const Node& target, const OV::UIA::Event& drag, bool copyRequested) const
{
    if (tree_ == nullptr || !tree_->isLoaded() || tree_->isLocked()) return OV::UIA::Event::kDropNone;
    if (!isOwnDrag(drag))
        return const_cast<QLFoldersForm*>(this)->dropFiles(const_cast<Node&>(target), drag, true)
                   ? OV::UIA::Event::kDropCopy
                   : OV::UIA::Event::kDropNone;
    // Only the pressed entry is checked, not the others of the selection.
    if (&target == dragFolder_ || Tree::containsName(target, dragItem_->name) ||
        (!dragItem_->isLeaf() && Tree::isInside(target, *dragItem_)))
        return OV::UIA::Event::kDropNone;
    return copyRequested ? OV::UIA::Event::kDropCopy : OV::UIA::Event::kDropMove;
}

// The effect is worked out afresh from this event's modifiers, since Ctrl may have changed after
// the last drag-over.
bool QLFoldersForm::dropOnFolder(Node& target, const OV::UIA::Event& drag)
{
    if (!isOwnDrag(drag)) return dropFiles(target, drag, false);
    const uint32_t effect = getDropEffect(target, drag, (drag.modifiers & kFoldersCopyModifier) != 0);
    if (effect == OV::UIA::Event::kDropNone) return false;
    for (QL::Item* item : dragSelection_) {
        // An entry gone since the drag began is not touched.
        Node* from = tree_->parentOf(*item);
        if (from == nullptr) continue;
        if (effect == OV::UIA::Event::kDropCopy)
            tree_->copyInto(target, *item);
        else
            tree_->move(*from, target, *item);
    }
    // A copy leaves the originals in place, so the selection from before the drag comes back.
    // After a move the target folder remembers the moved entry, and restoreSelectionMemory() can
    // select it there.
    if (effect == OV::UIA::Event::kDropCopy)
        selectionMemory_ = savedSelectionMemory_;
    else
        selectionMemory_[&target] = dragItem_;
    dropped_ = true;
    return true;
}

// Rebuilds the open path from the remembered entries, starting at the root. It stops at the first
// column whose folder has no remembered entry or no longer holds it, then drops both maps.
void QLFoldersForm::restoreSelectionMemory()
{
    QLFolderListControl* first = getColumn(0);
    if (first != nullptr) first->clearSelection(false);
    clearColumnsFrom(1);
    // Each remembered entry selected opens the next column for the next.
    for (int32_t index = 0; index < getColumnCount(); ++index) {
        QLFolderListControl* list = columns_[static_cast<size_t>(index)];
        Node* folder = list->getFolder();
        if (folder == nullptr) break;
        const auto remembered = selectionMemory_.find(folder);
        const int32_t row = remembered != selectionMemory_.end() ? list->rowOf(*remembered->second) : -1;
        if (row < 0) break;
        list->setRowSelected(row, true, true);
    }
    layoutColumns();
    invalidateAll();
    selectionMemory_.clear();
    savedSelectionMemory_.clear();
}

void QLFoldersForm::finishDrag(uint32_t effect)
{
    // The dropped_ flag is set by dropOnFolder() for own drags alone, so a drag that ended outside
    // this form leaves the columns as they are.
    if (dropped_ && (effect == OV::UIA::Event::kDropCopy || effect == OV::UIA::Event::kDropMove))
        restoreSelectionMemory();
}

// The columns take no keyboard focus of their own: the one last clicked or
// stepped into answers the keys.
int32_t QLFoldersForm::focusedColumn() const
{
    for (int32_t index = 0; index < getColumnCount(); ++index)
        if (columns_[static_cast<size_t>(index)]->isFocused()) return index;
    // With no focus and no active column this is -1, for which getColumn() gives null and
    // handleKey() ignores the key.
    return activeColumn_ < getColumnCount() ? activeColumn_ : -1;
}

// True means the key was used up here; false lets onEvent() pass it to the base form. Enter counts
// as used even if no link was selected.
bool QLFoldersForm::handleKey(int32_t key)
{
    const int32_t column = focusedColumn();
    QLFolderListControl* list = getColumn(column);
    if (list == nullptr) return false;
    switch (key & kFoldersKeyMask) {
    case kFoldersKeyEnter: loadSelection(column); return true;
    case kFoldersKeyLeft:
        if (column == 0) return false;
        list->clearSelection(true);
        clearColumnsFrom(column + 1);
        layoutColumns();
        setControlFocus(getColumn(column - 1), true);
        activeColumn_ = column - 1;
        // Stepping left from column 4 brings 2 to 4 into view, from column 2 it is 0 to 2.
        revealColumns(column < 3 ? 0 : column - 2, column);
        return true;
    case kFoldersKeyRight: {
        const QL::Item* item = list->getRowItem(list->getSelectedRow());
        QLFolderListControl* next = getColumn(column + 1);
        // The step right needs a selected folder with at least one entry, as there would be no row
        // to select otherwise.
        if (item == nullptr || item->isLeaf() || next == nullptr || next->getRowCount() == 0) return false;
        setControlFocus(next, true);
        activeColumn_ = column + 1;
        next->setRowSelected(0, true, true);
        return true;
    }
    default:
        // The typed key still goes on: with the computer keyboard playing, it plays too.
        list->typeAhead(static_cast<uint32_t>(key));
        return false;
    }
}

// Restarts the countdown when the pointer reaches another row. Staying on the same row lets it run
// down, and once it has fired that row doesn't start it again until another has been hovered.
void QLFoldersForm::noteHover(int32_t column, int32_t row)
{
    if (tree_ == nullptr || tree_->isLocked() || (column == hoverColumn_ && row == hoverRow_)) return;
    hoverColumn_ = column;
    hoverRow_ = row;
    hoverCountdown_ = kHoverTicks;
}

// Opens the folder the drag rests on, so a drop can reach deeper levels. Resting on a link closes
// the columns to the right and forgets the entry remembered for that folder.
void QLFoldersForm::openHoveredFolder()
{
    QLFolderListControl* list = getColumn(hoverColumn_);
    const QL::Item* item = list != nullptr && list->getFolder() != nullptr ? list->getRowItem(hoverRow_) : nullptr;
    if (item == nullptr) return;
    if (item->isLeaf()) {
        list->clearSelection(true);
        clearColumnsFrom(hoverColumn_ + 1);
        layoutColumns();
        selectionMemory_.erase(list->getFolder());
        return;
    }
    selectionMemory_[list->getFolder()] = item;
    // A selected folder is already open in the next column.
    if (list->isRowSelected(hoverRow_)) return;
    // Selecting opens the folder in the next column.
    list->clearSelection(false);
    list->setRowSelected(hoverRow_, true, true);
}

bool QLFoldersForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        if (const std::optional<OV::GP::Point> at = scroll_.Step()) setScrollPosition(*at, false);
        // The decrement fires the opening once, on the step from 1 to 0; at 0 the first test keeps
        // it idle.
        if (hoverCountdown_ > 0 && --hoverCountdown_ == 0) openHoveredFolder();
        stepBusy();
        // The list fills on its reading thread and by edits elsewhere.
        updateEmptyNote();
    }
    if (event == OV::UIA::DragEvent::kFinished) {
        // A missing record counts as a drag that ended without a drop.
        finishDrag(record != nullptr ? *static_cast<const uint32_t*>(record) : OV::UIA::Event::kDropNone);
        return true;
    }
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        // The columns leave the right button to the form: its press opens the menu.
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse->button == OV::UIA::kRightButton && contextMenuEnabled) {
            // Other right-button events are used up without opening a second menu.
            if (mouse->click != OV::UIA::kButtonDown) return true;
            // The columns lie in the scrolled content.
            const OV::GP::Point offset = getScrollOffset();
            // The reverse of the step in revealColumns(): at an offset of -200, a click at 50 lies
            // at 250 in the content.
            const OV::GP::Point point{mouse->x - offset.x, mouse->y - offset.y};
            for (int32_t index = 0; index < getColumnCount(); ++index) {
                QLFolderListControl* list = columns_[static_cast<size_t>(index)];
                const OV::GP::Rect area = list->getRect();
                if (list->getFolder() == nullptr || point.x < area.left || point.x >= area.right ||
                    point.y < area.top || point.y >= area.bottom)
                    continue;
                int32_t column = -1;
                int32_t row = -1;
                CellAtPoint(*list, point, column, row);
                // A press on a row outside the selection selects it, so the menu's entry is also
                // the one highlighted. Below the rows the selection stays as it is.
                if (row >= 0 && !list->isRowSelected(row)) {
                    list->clearSelection(false);
                    list->setRowSelected(row, true, true);
                }
                if (!buildContextMenu(index, row)) return true;
                list->endEditing(true);
                OV::GP::Point at = point;
                formPointToWindow(at);
                if (OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this)) popup_.showAtPoint(at, manager);
                return true;
            }
        }
    }
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr &&
        handleKey(static_cast<int32_t>(static_cast<const OV::UIA::KeyRecord*>(record)->key)))
        return true;
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

bool QLFoldersForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kPopupId) {
        if (code != OV::VUX::ControlNotice::kValueChanged || data == nullptr) return false;
        // The entry's id is the command number given to it in buildContextMenu().
        runCommand(getEventEntryId(popup_, *static_cast<const OV::VUX::MenuPathNoticeRecord*>(data)));
        return true;
    }
    // Ids of other controls give an index without a column, and their notices are left alone.
    const int32_t column = controlId - kFirstColumnId;
    QLFolderListControl* list = getColumn(column);
    auto* info = static_cast<OV::VUX::ListEventInfo*>(data);
    if (list == nullptr || info == nullptr) return false;
    switch (code) {
    case OV::VUX::ListNotice::kCellPressed: {
        if (info->code != OV::UIA::WindowEvent::kMouseButton || info->data == nullptr) return false;
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(info->data);
        const QL::Item* item = list->getRowItem(info->row);
        if (item == nullptr) return false;
        // Before the load: a popup host may close over it.
        revealColumns(std::max(column - 1, 0), std::min(item->isLeaf() ? column : column + 1, getColumnCount() - 1));
        if (mouse->button == OV::UIA::kLeftButton && mouse->click == OV::UIA::kDoubleClick) loadItem(*item, -1);
        // False even after a double click, so the press is not reported as handled.
        return false;
    }
    case OV::VUX::ListNotice::kDragStart: return startDrag(column, info->row);
    case OV::VUX::ListNotice::kRowSelected:
        activeColumn_ = column;
        openRow(column, info->row);
        return false;
    case OV::VUX::ListNotice::kDragOver:
    case OV::VUX::ListNotice::kDrop: {
        auto* drag = static_cast<OV::UIA::Event*>(info->data);
        Node* target = dropTarget(column, info->row);
        if (drag == nullptr || target == nullptr) return false;
        if (code == OV::VUX::ListNotice::kDrop) return dropOnFolder(*target, *drag);
        // Noted before the effect is known: a folder that refuses the drop can still be opened to
        // reach those inside it. A drop has returned by now and starts no countdown.
        noteHover(column, info->row);
        const uint32_t effects = getDropEffect(*target, *drag, (drag->modifiers & kFoldersCopyModifier) != 0);
        if (effects == OV::UIA::Event::kDropNone) return false;
        drag->acceptDrop(list, effects);
        return true;
    }
    default: return false;
    }
}

OV::VUX::Form* QLFoldersSubFormControl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    // Null if the resource made a form of another type; setRect() then does without it.
    form_ = dynamic_cast<QLFoldersForm*>(form);
    return form;
}

void QLFoldersSubFormControl::setRect(const OV::GP::Rect& rect)
{
    OV::VUX::SubFormControl::setRect(rect);
    // Only the view follows the host: the content is as wide as the columns.
    if (form_ != nullptr) form_->setViewSize({rect.width(), rect.height()});
}

} // namespace QL
