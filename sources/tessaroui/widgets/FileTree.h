#pragma once
// The browser's folder tree: the browser's scroll-pane look, focusable, and
// a press anywhere on a line hits its node.

#include "vux/core/src/lists/TreeControl.h"

class FileTree : public OV::VUX::TreeControl {
public:
    static const char* TypeName() { return "FileTree"; }

    FileTree();
    void invalidate(uint32_t bits) override;
    void attach(OV::VUX::ControlParent* parent) override;

private:
    bool invalidating = false;
};

// Scrolls the tree so that the node's line stands in the middle of the view.
void CentreTreeNode(OV::VUX::TreeControl& tree, OV::VUX::TreeNode* node);
