#pragma once
// One column of the quick-load folders form: the children of one folder of a
// quick-load tree, folders first and then links, each group by name (case
// folded), with the tree kind's icon frames. It follows the tree's changes
// through the listener interface; only folders are renamed in place, and only
// once the form asked for it. UI thread only.

#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/widgets/List2ControlEx.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace QL {

class QLFolderListControl : public List2ControlEx, public TreeListener {
public:
    static const char* TypeName() { return "QLFolderListControl"; }
    static constexpr int32_t kIconPicture = 219;
    static constexpr int32_t kFolderFrame = 6;
    // The icon cell, then the name.
    static constexpr int32_t kIconColumn = 0;
    static constexpr int32_t kNameColumn = 1;
    static constexpr int32_t kIconWidth = 18;

    QLFolderListControl();
    ~QLFolderListControl() override;

    // Shows the folder's children (nothing for a null folder).
    void setFolder(QL::Tree* tree, QL::Node* folder);
    QL::Tree* getTree() const { return tree_; }
    QL::Node* getFolder() const { return folder_; }
    const QL::Item* getRowItem(int32_t row) const;
    QL::Item* getRowItem(int32_t row);
    int32_t rowOf(const QL::Item& item) const;
    // Opens the name of a folder row for editing; false for a link or a
    // locked or loading tree.
    bool beginRename(int32_t row);
    // Selects the first row whose name starts with the typed digit or capital
    // or a later one, the last row when none does; false for other keys.
    bool typeAhead(uint32_t key);

    bool isCellEditable(int32_t row, int32_t column) const override;
    // The name takes the width the icon and the scroll bar leave.
    void setRect(const OV::GP::Rect& rect) override;
    bool notify(int32_t code, OV::VUX::ListEventInfo& info) override;

    void itemAdded(const QL::Node& parent, const QL::Item& item) override;
    void itemRemoved(const QL::Node& parent, const QL::Item& item) override;
    void itemRenamed(const QL::Node& parent, const QL::Item& item) override;
    void treeDestroyed(const QL::Tree& tree) override;
    // The tree was read again: only its root is still the same folder.
    void loadComplete() override;
    // Called once a reading of the tree refilled the root's rows.
    std::function<void()> reloadCallback;

private:
    void fill(const QL::Item* without);

    QL::Tree* tree_ = nullptr;
    QL::Node* folder_ = nullptr;
    std::vector<QL::Item*> rows_;
    bool renaming_ = false;
};

// Folders before links, then names compared without case.
bool itemLess(const QL::Item& a, const QL::Item& b);

} // namespace QL
