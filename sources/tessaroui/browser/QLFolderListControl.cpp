/*
 * Shows the children of one tree folder as a sorted column of folders and leaves, with renaming of
 * folders and type-ahead. The control listens to its tree, and each change of the shown folder
 * goes through fill, which rebuilds rows_ and the cells together so that row numbers and items
 * agree. rows_ holds plain pointers to items that the folder owns, so they must be replaced before
 * an item goes away. A rename is handed to the tree, whose notice then brings the new name back
 * into the list.
 */
#include "tessaroui/browser/QLFolderListControl.h"

#include "tessaroui/widgets/ListScrollBars.h"
#include "uia/KeyCodes.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListEvents.h"

#include <algorithm>
#include <cctype>

namespace QL {
namespace {

// The leaf's icon frame by tree kind: a multi, a bank, an instrument; in a
// script's file selector a MIDI file, a script array, and no icon for an
// audio file.
int32_t folderListLeafFrame(int32_t kind)
{
    switch (kind) {
    case QL::Tree::kMultis: return 2;
    case QL::Tree::kBanks: return 5;
    case QL::Tree::kMidiFiles: return 3;
    case QL::Tree::kScriptArrays: return 4;
    case QL::Tree::kAudioFiles: return 0;
    default: return 1;
    }
}

} // namespace

bool itemLess(const QL::Item& a, const QL::Item& b)
{
    // Folders sort before leaves whatever their names: folders "b" and "A" with a leaf "a" come
    // out as A, b, a.
    if (a.isLeaf() != b.isLeaf()) return !a.isLeaf();
    // Bytes are taken as unsigned char because tolower is undefined for negative values other than
    // EOF. Names that differ just in case count as equal, and the stable sort in fill keeps those
    // in the folder's order.
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

QLFolderListControl::QLFolderListControl()
{
    setColumnCount(2);
    setColumn(kIconColumn, "", kIconWidth);
    setColumn(kNameColumn, "", 150);
    // A text cell: its in-place edit commits text.
    setColumnKind(kNameColumn, 2);
    storeSortable(false);
    setRowIconPictureIdA(kIconPicture);
}

QLFolderListControl::~QLFolderListControl()
{
    // Without this the tree would go on calling a destroyed control.
    if (tree_ != nullptr) tree_->removeListener(this);
}

void QLFolderListControl::setFolder(QL::Tree* tree, QL::Node* folder)
{
    // The listener moves only when the tree changes, so showing another folder of the same tree
    // does not register twice.
    if (tree != tree_) {
        if (tree_ != nullptr) tree_->removeListener(this);
        tree_ = tree;
        if (tree_ != nullptr) tree_->addListener(this);
    }
    // A folder without a tree is dropped, which hides and empties the list.
    folder_ = tree != nullptr ? folder : nullptr;
    setVisible(folder_ != nullptr);
    setEnabled(folder_ != nullptr);
    fill(nullptr);
}

void QLFolderListControl::fill(const QL::Item* without)
{
    // An open edit belongs to a row that is about to be replaced, so it is ended before the rows
    // change.
    endEditing(false);
    rows_.clear();
    if (folder_ != nullptr)
        for (const auto& child : folder_->children)
            if (child.get() != without) rows_.push_back(child.get());
    // The new order may put other items in a row, so the loop below rewrites text, icon and
    // selection for every row.
    std::stable_sort(rows_.begin(), rows_.end(), [](const QL::Item* a, const QL::Item* b) { return itemLess(*a, *b); });
    setRowCount(static_cast<int32_t>(rows_.size()), true);
    const int32_t leafFrame = folderListLeafFrame(tree_ != nullptr ? tree_->kind() : QL::Tree::kInstruments);
    for (size_t row = 0; row < rows_.size(); ++row) {
        const auto index = static_cast<int32_t>(row);
        setCellText(index, kNameColumn, rows_[row]->name);
        setRowIconA(index, rows_[row]->isLeaf() ? leafFrame : kFolderFrame);
        storeRowSelected(index, false);
    }
    invalidate(kAllDirty);
}

const QL::Item* QLFolderListControl::getRowItem(int32_t row) const
{
    return row >= 0 && row < static_cast<int32_t>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
}

QL::Item* QLFolderListControl::getRowItem(int32_t row)
{
    return row >= 0 && row < static_cast<int32_t>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
}

int32_t QLFolderListControl::rowOf(const QL::Item& item) const
{
    // Looks for the same object, not the same name; the answer is -1 when the item is not listed.
    const auto found = std::find(rows_.begin(), rows_.end(), &item);
    return found == rows_.end() ? -1 : static_cast<int32_t>(found - rows_.begin());
}

void QLFolderListControl::setRect(const OV::GP::Rect& rect)
{
    List2ControlEx::setRect(rect);
    setColumnWidth(kIconColumn, kIconWidth);
    // The name takes what remains after the icon, the scroll bar and 4 pixels, and at least 20.
    setColumnWidth(kNameColumn, std::max(20, rect.width() - kIconWidth - BrowserLook::kBarThickness - 4));
}

bool QLFolderListControl::isCellEditable(int32_t row, int32_t column) const
{
    const QL::Item* item = getRowItem(row);
    // Leaves cannot be renamed here, nor can folders while the tree is loading or locked.
    return renaming_ && column == kNameColumn && item != nullptr && !item->isLeaf() && tree_ != nullptr &&
           tree_->isLoaded() && !tree_->isLocked();
}

bool QLFolderListControl::beginRename(int32_t row)
{
    // The flag comes before the test because isCellEditable requires it. A failure clears it
    // again, so the cell does not stay editable.
    renaming_ = true;
    if (!isCellEditable(row, kNameColumn) || !startEditing(row, kNameColumn)) {
        renaming_ = false;
        return false;
    }
    return true;
}

bool QLFolderListControl::typeAhead(uint32_t key)
{
    // A key held with Ctrl or Alt is a shortcut, not typing.
    if ((key & (OV::UIA::kKeyCtrl | OV::UIA::kKeyAlt)) != 0) return false;
    // The modifiers are cut off after they were tested above, leaving the bare key for the range
    // checks.
    key &= OV::UIA::kKeyPartMask;
    if (folder_ == nullptr || !((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))) return false;
    // Starts at the last row as the fallback. With "Bass", "Keys" and "Strings", C finds "Keys" as
    // the first initial not below it, and Z ends on "Strings". An empty folder gives -1, so the
    // selection is just cleared.
    int32_t found = static_cast<int32_t>(rows_.size()) - 1;
    for (size_t row = 0; row < rows_.size(); ++row) {
        const std::string& name = rows_[row]->name;
        // A name starting with a multi-byte character never matches.
        const auto first = name.empty() ? -1 : static_cast<int>(static_cast<signed char>(name.front()));
        if (first >= 0 && std::toupper(first) >= static_cast<int>(key)) {
            found = static_cast<int32_t>(row);
            break;
        }
    }
    clearSelection(true);
    // Selecting tells the form, which opens a folder in the next column.
    if (found >= 0) selectCell(found, kNameColumn, false, false, false);
    invalidate(kAllDirty);
    return true;
}

bool QLFolderListControl::notify(int32_t code, OV::VUX::ListEventInfo& info)
{
    // Once this has cleared the flag, a value change is no longer taken as a rename, so the text
    // has to come before the commit notice.
    if (code == OV::VUX::ListNotice::kEditCommitted || code == OV::VUX::ListNotice::kEditCancelled) renaming_ = false;
    if (code == OV::VUX::ControlNotice::kValueChanged && info.data != nullptr && renaming_) {
        // The tree decides; its notice shows the new name, a refusal keeps the old.
        const auto* edited = static_cast<const OV::VUX::TextEditCommitRecord*>(info.data);
        // Resolved before the rename and not used after it, as the tree's notice may refill rows_
        // during the call.
        QL::Item* item = getRowItem(info.row);
        if (item != nullptr && folder_ != nullptr && tree_ != nullptr && edited->text != nullptr)
            tree_->rename(*folder_, *item, edited->text);
        return OV::VUX::DETAIL::ListControlDefImpl::notify(code, info);
    }
    return List2ControlEx::notify(code, info);
}

void QLFolderListControl::itemAdded(const QL::Node& parent, const QL::Item& /*item*/)
{
    if (&parent == folder_) fill(nullptr);
}

void QLFolderListControl::itemRemoved(const QL::Node& parent, const QL::Item& item)
{
    // The removed item is passed on to be left out, because it may still be among the folder's
    // children when the notice comes.
    if (&parent == folder_) fill(&item);
}

void QLFolderListControl::itemRenamed(const QL::Node& parent, const QL::Item& item)
{
    if (&parent != folder_) return;
    fill(nullptr);
    // The new name can sort to a different place, so the item is looked up again after the refill,
    // which also cleared its selection.
    const int32_t row = rowOf(item);
    if (row >= 0) storeRowSelected(row, true);
}

void QLFolderListControl::loadComplete()
{
    if (tree_ == nullptr || folder_ == nullptr) return;
    // Only the root is kept across a load. Any other folder is dropped by comparing its address,
    // without reading the node, and the column hides.
    if (folder_ != &tree_->root()) folder_ = nullptr;
    setVisible(folder_ != nullptr);
    setEnabled(folder_ != nullptr);
    fill(nullptr);
    // Runs last, when the list already shows the reloaded root.
    if (folder_ != nullptr && reloadCallback) reloadCallback();
}

void QLFolderListControl::treeDestroyed(const QL::Tree& tree)
{
    if (&tree != tree_) return;
    // No removeListener here, as the tree is going away; with tree_ null the destructor does not
    // call it either. fill then drops the pointers into the tree.
    tree_ = nullptr;
    folder_ = nullptr;
    fill(nullptr);
}

} // namespace QL
