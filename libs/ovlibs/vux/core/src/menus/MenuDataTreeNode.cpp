/*
 * Builds and walks a tree of menu entries in which each node is held by pointer, so references
 * from createChild stay valid while siblings are added.
 */
#include "vux/core/src/menus/MenuDataTreeNode.h"

#include <stdexcept>

namespace OV::VUX::DETAIL {

MenuDataTreeNode::~MenuDataTreeNode()
{
    entry_.reset();
    children_.clear();
}

MenuDataTreeNode& MenuDataTreeNode::createChild(std::unique_ptr<MenuEntry> entry)
{
    auto node = std::make_unique<MenuDataTreeNode>();
    node->parent_ = this;
    node->depth_ = depth_ + 1;
    node->entry_ = std::move(entry);
    children_.push_back(std::move(node));
    return *children_.back();
}

void MenuDataTreeNode::clearChildren()
{
    children_.clear();
}

MenuDataTreeNode& MenuDataTreeNode::child(int32_t index) const
{
    if (index < 0 || index >= childCount()) throw std::out_of_range("invalid vector<T> subscript");
    return *children_[static_cast<size_t>(index)];
}

// Path {1, 0} leads to the second child and then to its first. An empty path gives this node.
MenuDataTreeNode& MenuDataTreeNode::walk(const MenuPath& path)
{
    MenuDataTreeNode* node = this;
    for (const int32_t index : path) node = &node->child(index);
    return *node;
}

} // namespace OV::VUX::DETAIL
