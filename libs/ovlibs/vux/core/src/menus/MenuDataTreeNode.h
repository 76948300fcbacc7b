#pragma once
// One node of a menu's entry tree: it owns its entry and its children. An
// entry is addressed by the path of child indices from the root; the empty
// path is the root level.

#include "vux/core/src/menus/MenuEntry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::VUX::DETAIL {

using MenuPath = std::vector<int32_t>;

class MenuDataTreeNode {
public:
    MenuDataTreeNode() = default;
    MenuDataTreeNode(const MenuDataTreeNode&) = delete;
    MenuDataTreeNode& operator=(const MenuDataTreeNode&) = delete;
    // The entry goes before the children.
    ~MenuDataTreeNode();

    // A new last child, one level deeper, owning the entry.
    MenuDataTreeNode& createChild(std::unique_ptr<MenuEntry> entry);
    void clearChildren();

    // Throws std::out_of_range ("invalid vector<T> subscript") for an index
    // that does not exist; nothing is changed then.
    MenuDataTreeNode& child(int32_t index) const;
    MenuDataTreeNode& walk(const MenuPath& path);

    int32_t childCount() const { return static_cast<int32_t>(children_.size()); }
    MenuDataTreeNode* parent() const { return parent_; }
    int32_t depth() const { return depth_; }
    MenuEntry* entry() const { return entry_.get(); }

private:
    std::vector<std::unique_ptr<MenuDataTreeNode>> children_;
    MenuDataTreeNode* parent_ = nullptr;
    int32_t depth_ = 0;
    std::unique_ptr<MenuEntry> entry_;
};

} // namespace OV::VUX::DETAIL
