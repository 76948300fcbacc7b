#pragma once
// A tree of named nodes, one indented line per shown node, with an icon that
// doubles as the expander. Selection by pointer (Shift toggles when allowed),
// expand and collapse by the icon or a double click on the label, drag start
// past a threshold and drops onto nodes with autoscroll near the edges. No
// keyboard handling of its own. UI thread only.

#include "vux/core/src/controls/ScrollablePaneControl.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/detail/SelectableTextPanelItem.h"
#include "vux/resource/ResourceRef.h"

#include <string>
#include <vector>

namespace OV::UIA {
class Picture;
}

namespace OV::VUX {

class PictureManager;

namespace TreeNotice {
constexpr int32_t kPointer = 100101;
constexpr int32_t kDragStart = 100102;
constexpr int32_t kDragOver = 100103;
constexpr int32_t kDrop = 100104;
constexpr int32_t kNodeSelected = 100106;
constexpr int32_t kNodeDeselected = 100107;
constexpr int32_t kNodeExpanded = 100108;
constexpr int32_t kNodeCollapsed = 100109;
} // namespace TreeNotice

// Owned by its parent; the root by the control.
struct TreeNode {
    TreeNode() = default;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    ~TreeNode();

    std::string name;
    // Drawn and measured instead of the name when not empty.
    std::string displayText;
    void* userData = nullptr;
    int32_t depth = 0;
    int32_t iconCollapsed = -1;
    int32_t iconExpanded = -1;
    std::vector<TreeNode*> children;
    TreeNode* parent = nullptr;
    uint8_t flag = 0;
    uint8_t expanded = 0;
    uint8_t selected = 0;
    uint8_t expandWhenSelected = 0;
    uint8_t visible = 1;

    const std::string& shownText() const { return displayText.empty() ? name : displayText; }
};

struct TreeEventInfo {
    int32_t code = 0;
    void* event = nullptr;
    GP::Point point;
    TreeNode* node = nullptr;
};

class TreeControl : public ScrollablePaneControl {
public:
    static const char* getTypeName() { return "Tree View"; }

    TreeControl();
    ~TreeControl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;
    bool isTransparent() const override;
    void invalidate(uint32_t bits) override;
    void getContentSize(int32_t& width, int32_t& height) override;
    int32_t getVerticalLineStep() override { return linePitch(); }
    int32_t getHorizontalLineStep() override { return 10; }

    // Drawing, overridable by the application's trees.
    virtual void paintTree(UIA::Picture& picture, const GP::Rect& clip);
    // The node's line and, when its children are shown, theirs; the height used.
    virtual int32_t paintNode(UIA::Picture& picture, TreeNode* node, int32_t y, const GP::Rect& clip);
    virtual int32_t getNodeIcon(const TreeNode* node) const;

    // Sorted: before the first child whose name is greater (case-insensitive),
    // so equal names keep their order. Else after `after` (the parent: first),
    // or at the end.
    TreeNode* addNode(TreeNode* parent, const std::string& name, void* userData, bool sorted, TreeNode* after);
    void clearChildren(TreeNode* node);
    // Between these the control is laid out and marked dirty once, at the
    // outermost end: adding a node otherwise lays out every shown line, which
    // makes filling a large tree quadratic. Pairs nest.
    void beginNodeBatch() { ++batchDepth; }
    void endNodeBatch();
    void expandNode(TreeNode* node);
    // The subtree deepest first, each expanded node announced.
    void collapseNode(TreeNode* node);
    // Display order by the expanded flags only.
    TreeNode* getNextNode(TreeNode* node) const;
    TreeNode* getPreviousNode(TreeNode* node) const;
    void deselectAll(TreeNode* node, bool notify);
    // The node under a point of the control, or null.
    TreeNode* getNodeAt(GP::Point point, bool* onIcon) const;
    TreeNode* getFirstSelected() const;
    void getSelectedNodes(std::vector<TreeNode*>& out) const;
    void getExpandedNodes(std::vector<TreeNode*>& out) const;
    // The node's row distance below `from`'s, plus start; 0 or less when not shown.
    int32_t getRowOffset(TreeNode* from, TreeNode* node, int32_t start) const;
    int32_t countShownRows(const TreeNode* node) const;
    int32_t getContentWidth(const TreeNode* node) const;
    // Leaves exactly that node selected, without notices.
    void selectNode(TreeNode* node);
    // The node's line in the middle of the view.
    void centreNode(TreeNode* node);

    TreeNode* getRoot() { return &root; }
    const TreeNode* getRoot() const { return &root; }
    TreeNode* getFocusNode() const { return focusNode; }
    TreeNode* getDropNode() const { return dropNode; }
    int32_t getLineHeight() const { return lineHeight; }
    int32_t getAutoScroll() const { return autoScroll; }

    void setExpanderPictureId(uint32_t id) { expanderPictureId = id; }
    void setLineHeight(int32_t height) { lineHeight = height; }
    void setLineSpacing(int32_t spacing) { lineSpacing = spacing; }
    void setIndentPerLevel(int32_t indent) { indentPerLevel = indent; }
    void setFullRowHits(bool on) { fullRowHits = on ? 1 : 0; }
    void setExpandAll(bool on) { expandAll = on ? 1 : 0; }
    void setShiftToggles(bool on) { shiftToggles = on ? 1 : 0; }
    void setShowRoot(bool on) { showRoot = on ? 1 : 0; }
    void setDragEnabled(bool on) { dragEnabled = on ? 1 : 0; }
    void setAcceptsDrops(bool on) { acceptsDrops = on ? 1 : 0; }
    void setDragThreshold(int32_t x, int32_t y) { dragThreshold = {x, y}; }
    DETAIL::SelectableTextPanelItem& getNodeItem() { return nodeItem; }
    DETAIL::PanelItem& getBackground() { return background; }

protected:
    bool send(int32_t code, int32_t cause, void* event, GP::Point point, TreeNode* node);
    bool handleNodePress(GP::Point point, bool shift);
    int32_t linePitch() const { return lineHeight + lineSpacing; }
    int32_t iconWidth() const;
    int32_t textWidth(const std::string& text) const;
    bool childrenShown(const TreeNode* node) const;
    // The shown lines top to bottom; the visitor answers false to stop.
    template <class Visit> void forEachShownLine(Visit&& visit) const;

    uint32_t expanderPictureId = 0;
    DETAIL::ResourceRef<UIA::Picture, PictureManager> expanderPicture;
    int32_t lineSpacing = 1;
    int32_t textGap = 3;
    int32_t indentPerLevel = 4;
    int32_t autoScroll = 0;
    uint8_t fullRowHits = 0;
    DETAIL::SelectableTextPanelItem nodeItem;
    DETAIL::PanelItem background;
    int32_t lineHeight = 10;
    TreeNode root;
    TreeNode* focusNode = nullptr;
    uint8_t expandAll = 0;
    uint8_t shiftToggles = 0;
    uint8_t showRoot = 1;
    uint8_t dragEnabled = 0;
    uint8_t acceptsDrops = 0;
    TreeNode* dropNode = nullptr;
    uint8_t pressArmed = 0;
    GP::Point pressPoint;
    GP::Point dragThreshold;
    int32_t batchDepth = 0;
    uint32_t batchDirtyBits = 0;
    bool batchDirty = false;
};

} // namespace OV::VUX
