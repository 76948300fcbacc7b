/*
 * Adds the browser's scroll bars and full-row hits once the tree is attached, and drops an
 * invalidate that arrives while the base class is still handling one.
 */
#include "tessaroui/widgets/FileTree.h"

#include "tessaroui/widgets/ListScrollBars.h"

FileTree::FileTree()
{
    canFocus_ = true;
}

void FileTree::invalidate(uint32_t bits)
{
    if (invalidating) return;
    invalidating = true;
    TreeControl::invalidate(bits);
    invalidating = false;
}

void FileTree::attach(OV::VUX::ControlParent* parent)
{
    TreeControl::attach(parent);
    SetupListScrollBars(*this, BrowserLook::kDefaultPaneColour);
    setFullRowHits(true);
}

void CentreTreeNode(OV::VUX::TreeControl& tree, OV::VUX::TreeNode* node)
{
    tree.centreNode(node);
}
