/*
 * Drives a tree control with hand-built events and checks node order, notices, layout and drag
 * handling. The trees hang on a recording parent instead of a real form and have a fixed size and
 * line height, so a shown line can be turned into a point by arithmetic. A test builds nodes under
 * the root, sends presses, moves or drag events through handleEvent, then compares the tree's
 * state and the notices gathered in the log. The log also plays the listener that accepts a drop,
 * by answering true to one chosen code. The log is cleared between steps, so each comparison sees
 * just the notices sent since then.
 */
#include "../../controls/tests/RecordingParent.h"

#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/lists/TreeControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tree_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using VUX::TreeNode;

// One notice as the tests compare it. The node is kept by its name, a copy, so an entry stays
// readable whatever happens to the node later.
struct Heard {
    int32_t code;
    std::string node;
    // Lets EXPECT_EQ compare whole vectors of notices, so order and count are checked along with
    // the content.
    bool operator==(const Heard&) const = default;
};

// Listener that records the tree's notices in the order they come. Pointer notices are left out,
// as they would mix with the expected lists wherever the mouse moves. For the other codes data
// must point to a TreeEventInfo; a notice without a node is logged with an empty name.
class TreeLog : public VUX::ControlListener {
public:
    bool onControlEvent(int32_t, int32_t code, void* data) override
    {
        const auto* info = static_cast<const VUX::TreeEventInfo*>(data);
        if (code != VUX::TreeNotice::kPointer) heard.push_back({code, info->node != nullptr ? info->node->name : ""});
        // The answer depends on the code alone. With accept left at 0 the notices the tests list,
        // such as 100106, are all answered false; setting 100103 makes the log agree to a drag
        // over a node.
        return code == accept;
    }
    std::vector<Heard> heard;
    int32_t accept = 0;
};

// A tree as a form holds it, lines 10 high and 1 apart, no font: without
// full-row hits a line's hot area is only its icon and gap (13 pixels).
class TestTree : public VUX::TreeControl {
public:
    explicit TestTree(control_test::RecordingParent* parent)
    {
        // The geometry and flags are set straight on the members, before attaching and before
        // updateLayout, which thus runs with the final rectangle and full-row hits on.
        rect_ = {0, 0, 200, 120};
        enabled_ = true;
        visible_ = true;
        attach(parent);
        addListener(&log);
        setFullRowHits(true);
        updateLayout();
    }
    // A point on the node's icon (or its label), by its shown line.
    OV::GP::Point linePoint(int32_t line, int32_t depth, bool icon) const
    {
        return {getView().left + getScrollOffset().x + 4 * depth + (icon ? 2 : 30),
                getView().top + getScrollOffset().y + line * 11 + 5};
    }
    bool mouse(OV::GP::Point point, int32_t click, uint32_t modifiers = 0)
    {
        // Sends a left-button record through the same entry point a window would use and passes on
        // whether the tree took it.
        UIA::MouseButtonRecord record{point.x, point.y, modifiers, UIA::kLeftButton, click};
        return handleEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    TreeLog log;
    using TreeControl::pressArmed;
};

class TreeControlTest : public ::testing::Test {
protected:
    // Runs before each test body, so the region allocator is ready before the first tree is built
    // and laid out.
    void SetUp() override { OV::GP::initRegionNodeAllocator(); }
    std::vector<std::string> names(const TreeNode* parent) const
    {
        std::vector<std::string> out;
        for (const TreeNode* child : parent->children) out.push_back(child->name);
        return out;
    }
    // The parent of the trees. As a fixture member it outlives the trees, which are locals of the
    // test bodies.
    control_test::RecordingParent form;
};

// The fourth argument of addNode asks for sorted insertion. "A" and "a" compare equal, so the
// later one goes behind the earlier.
TEST_F(TreeControlTest, SortedNodesInsertCaseInsensitivelyAndEqualNamesKeepTheirOrder)
{
    TestTree tree(&form);
    TreeNode* root = tree.getRoot();
    tree.addNode(root, "b", nullptr, true, nullptr);
    tree.addNode(root, "A", nullptr, true, nullptr);
    tree.addNode(root, "a", nullptr, true, nullptr);
    EXPECT_EQ(names(root), (std::vector<std::string>{"A", "a", "b"}));

    // Unsorted, the last argument gives the place: null appends, the parent itself puts the node
    // first, and a sibling puts it right behind that sibling. With "first" already in front,
    // children[2] is "a".
    TreeNode* c = tree.addNode(root, "c", nullptr, false, nullptr);
    tree.addNode(root, "first", nullptr, false, root);
    tree.addNode(root, "after-a", nullptr, false, root->children[2]);
    EXPECT_EQ(names(root), (std::vector<std::string>{"first", "A", "a", "after-a", "b", "c"}));
    EXPECT_EQ(c->depth, 1);
    EXPECT_EQ(tree.addNode(c, "deep", nullptr, true, nullptr)->depth, 2);
}

// A folder's name may hold bytes that are no UTF-8: each orders as U+FFFD,
// after every letter, and the node goes in without failing.
TEST_F(TreeControlTest, NamesWithBytesThatAreNoUTF8SortAsReplacementCharacters)
{
    TestTree tree(&form);
    TreeNode* root = tree.getRoot();
    for (const char* name : {"\xE9t\xE9", "zed", "caf\xE9", "Caf\xC3\xA9", "cafe"})
        tree.addNode(root, name, nullptr, true, nullptr);
    // The three "caf" names differ in the fourth character once case is folded: E, then the
    // accented letter, then the stray byte. The name that starts with a stray byte falls behind
    // "zed" for the same reason.
    EXPECT_EQ(names(root), (std::vector<std::string>{"cafe", "Caf\xC3\xA9", "caf\xE9", "zed", "\xE9t\xE9"}));
}

TEST_F(TreeControlTest, CollapsingFiresBottomUpAndExpandingOnlyTheNode)
{
    TestTree tree(&form);
    TreeNode* node = tree.addNode(tree.getRoot(), "node", nullptr, false, nullptr);
    TreeNode* child = tree.addNode(node, "child", nullptr, false, nullptr);
    TreeNode* grandchild = tree.addNode(child, "grandchild", nullptr, false, nullptr);
    tree.addNode(grandchild, "leaf", nullptr, false, nullptr);

    // Nodes can be expanded while their ancestors are still collapsed. The second call on "node"
    // finds it expanded already and sends nothing, hence three notices for four calls.
    tree.expandNode(grandchild);
    tree.expandNode(child);
    tree.expandNode(node);
    tree.expandNode(node);
    EXPECT_EQ(tree.log.heard, (std::vector<Heard>{{100108, "grandchild"}, {100108, "child"}, {100108, "node"}}));

    tree.log.heard.clear();
    tree.collapseNode(node);
    // Collapsing a node collapses its expanded descendants as well, deepest first. "leaf" was not
    // expanded and is not reported.
    EXPECT_EQ(tree.log.heard, (std::vector<Heard>{{100109, "grandchild"}, {100109, "child"}, {100109, "node"}}));
    tree.log.heard.clear();
    tree.collapseNode(node);
    EXPECT_TRUE(tree.log.heard.empty());
}

TEST_F(TreeControlTest, DisplayOrderFollowsTheExpandedFlags)
{
    TestTree tree(&form);
    TreeNode* a = tree.addNode(tree.getRoot(), "a", nullptr, false, nullptr);
    TreeNode* a1 = tree.addNode(a, "a1", nullptr, false, nullptr);
    TreeNode* a2 = tree.addNode(a, "a2", nullptr, false, nullptr);
    TreeNode* b = tree.addNode(tree.getRoot(), "b", nullptr, false, nullptr);

    // A collapsed node's children are skipped, so the next one after "a" is its sibling. Once the
    // flag is set the walk enters the children, and from the last child it climbs back to "b".
    // Backwards from "b" it lands on the last shown child, and the walk stops at "a" without
    // returning the root.
    EXPECT_EQ(tree.getNextNode(a), b);
    a->expanded = 1;
    EXPECT_EQ(tree.getNextNode(a), a1);
    EXPECT_EQ(tree.getNextNode(a2), b);
    EXPECT_EQ(tree.getNextNode(b), nullptr);
    EXPECT_EQ(tree.getPreviousNode(b), a2);
    EXPECT_EQ(tree.getPreviousNode(a1), a);
    EXPECT_EQ(tree.getPreviousNode(a), nullptr);
    // The root shown, then a, a1, a2, b: five lines of 11 pixels.
    int32_t width = 0;
    int32_t height = 0;
    tree.getContentSize(width, height);
    EXPECT_EQ(height, 55);
    EXPECT_EQ(tree.countShownRows(tree.getRoot()), 5);
    EXPECT_EQ(tree.getRowOffset(tree.getRoot(), b, 0), 44);
}

// Nodes added in a batch mark nothing dirty until its outermost end, which
// lays the tree out as adding them one by one does: the scroll range reaches
// the last line.
TEST_F(TreeControlTest, ABatchOfNodesIsLaidOutOnceAtItsEnd)
{
    // Opens the batch twice but closes it once, so the caller holds the outermost end and can look
    // at the tree in between.
    const auto fill = [](TestTree& tree, bool batched) {
        if (batched) {
            tree.beginNodeBatch();
            tree.beginNodeBatch();
        }
        TreeNode* parent = tree.addNode(tree.getRoot(), "folder", nullptr, false, nullptr);
        parent->expanded = 1;
        for (int32_t i = 0; i < 30; ++i) tree.addNode(parent, "child " + std::to_string(i), nullptr, false, nullptr);
        if (batched) tree.endNodeBatch();
    };
    TestTree single(&form);
    fill(single, false);
    // Far beyond the range on purpose: the tree clamps it, and the resulting offset shows how far
    // its layout reaches.
    single.setScrollPosition({0, -10000}, false);

    TestTree batched(&form);
    // Clears the flags left from construction, so a zero after filling proves that the added nodes
    // marked nothing.
    batched.validate();
    fill(batched, true);
    EXPECT_EQ(batched.dirtyFlags(), 0u) << "the inner end of a nested batch";
    batched.endNodeBatch();
    EXPECT_EQ(batched.dirtyFlags(), VUX::Control::kAllDirty);
    batched.setScrollPosition({0, -10000}, false);
    // The root, the folder and 30 children: 32 lines of 11 pixels.
    EXPECT_EQ(batched.getScrollOffset().y, batched.getView().height() - 32 * 11);
    EXPECT_EQ(batched.getScrollOffset(), single.getScrollOffset());
    // An end without a batch does nothing.
    batched.validate();
    batched.endNodeBatch();
    EXPECT_EQ(batched.dirtyFlags(), 0u);
}

TEST_F(TreeControlTest, PressesSelectReplaceOrToggleAndTheIconExpands)
{
    TestTree tree(&form);
    tree.setShowRoot(false);
    TreeNode* a = tree.addNode(tree.getRoot(), "a", nullptr, false, nullptr);
    TreeNode* b = tree.addNode(tree.getRoot(), "b", nullptr, false, nullptr);
    TreeNode* c = tree.addNode(tree.getRoot(), "c", nullptr, false, nullptr);
    tree.addNode(c, "c1", nullptr, false, nullptr);
    tree.setShiftToggles(true);

    EXPECT_TRUE(tree.mouse(tree.linePoint(0, 1, false), UIA::kButtonDown));
    EXPECT_TRUE(tree.mouse(tree.linePoint(1, 1, false), UIA::kButtonDown, UIA::kKeyShift));
    EXPECT_TRUE(a->selected && b->selected);
    // A plain press on a selected node keeps the Shift selection.
    tree.mouse(tree.linePoint(1, 1, false), UIA::kButtonDown);
    EXPECT_TRUE(a->selected && b->selected);

    tree.log.heard.clear();
    tree.mouse(tree.linePoint(2, 1, false), UIA::kButtonDown);
    // Replacing the selection reports the deselected nodes (100107) before the newly selected one
    // (100106).
    EXPECT_EQ(tree.log.heard, (std::vector<Heard>{{100107, "a"}, {100107, "b"}, {100106, "c"}}));
    EXPECT_EQ(tree.getFocusNode(), c);

    // The icon's press flips once; the double click on the icon that follows does not.
    tree.log.heard.clear();
    tree.mouse(tree.linePoint(2, 1, true), UIA::kButtonDown);
    tree.mouse(tree.linePoint(2, 1, true), UIA::kButtonUp);
    EXPECT_FALSE(tree.mouse(tree.linePoint(2, 1, true), UIA::kDoubleClick));
    EXPECT_EQ(c->expanded, 1);
    EXPECT_EQ(tree.log.heard, (std::vector<Heard>{{100108, "c"}}));
    // A double click on the label collapses it.
    EXPECT_TRUE(tree.mouse(tree.linePoint(2, 1, false), UIA::kDoubleClick));
    EXPECT_EQ(c->expanded, 0);

    // Past the label and below the lines nothing is hit without full-row hits.
    tree.setFullRowHits(false);
    EXPECT_FALSE(tree.mouse(tree.linePoint(0, 1, false), UIA::kButtonDown));
    EXPECT_FALSE(tree.mouse(tree.linePoint(6, 1, false), UIA::kButtonDown));
    tree.setFullRowHits(true);
    EXPECT_TRUE(tree.mouse(tree.linePoint(0, 1, false), UIA::kButtonDown));
    EXPECT_FALSE(tree.mouse(tree.linePoint(6, 1, false), UIA::kButtonDown));
}

TEST_F(TreeControlTest, SelectNodeLeavesOneSelectionSilentlyAndSkipsHiddenNodes)
{
    TestTree tree(&form);
    TreeNode* a = tree.addNode(tree.getRoot(), "a", nullptr, false, nullptr);
    TreeNode* b = tree.addNode(tree.getRoot(), "b", nullptr, false, nullptr);
    a->selected = 1;
    tree.getRoot()->selected = 1;
    b->visible = 0;
    // A hidden node is not selected, and the attempt leaves the existing selection alone. Once
    // visible, selecting it clears both "a" and the root.
    tree.selectNode(b);
    EXPECT_EQ(a->selected, 1);
    b->visible = 1;
    tree.selectNode(b);
    std::vector<TreeNode*> selected;
    tree.getSelectedNodes(selected);
    EXPECT_EQ(selected, std::vector<TreeNode*>{b});
    EXPECT_TRUE(tree.log.heard.empty());
}

TEST_F(TreeControlTest, ADragStartsPastTheThresholdAndAutoscrollsNearTheEdges)
{
    TestTree tree(&form);
    tree.setDragEnabled(true);
    tree.setAcceptsDrops(true);
    tree.addNode(tree.getRoot(), "a", nullptr, false, nullptr);
    tree.getRoot()->children[0]->selected = 0;

    tree.mouse(tree.linePoint(1, 1, false), UIA::kButtonDown);
    UIA::MouseMoveRecord move{tree.linePoint(1, 1, false).x, tree.linePoint(1, 1, false).y, 0};
    // With no threshold set, a move at the very point of the press already starts the drag.
    EXPECT_TRUE(tree.handleEvent(UIA::WindowEvent::kMouseMove, &move, 0));
    EXPECT_EQ(tree.log.heard.back().code, 100102);

    tree.setDragThreshold(3, 3);
    tree.mouse(tree.linePoint(1, 1, false), UIA::kButtonDown);
    // The distance must exceed the threshold: 3 pixels do not start a drag, 4 do.
    move.x += 3;
    EXPECT_FALSE(tree.handleEvent(UIA::WindowEvent::kMouseMove, &move, 0));
    move.x += 1;
    EXPECT_TRUE(tree.handleEvent(UIA::WindowEvent::kMouseMove, &move, 0));

    tree.log.accept = 100103;
    UIA::Event drag;
    drag.offeredEffects = UIA::Event::kDropCopy;
    drag.x = tree.linePoint(0, 0, false).x;
    drag.y = 4;
    EXPECT_TRUE(tree.handleEvent(UIA::DragEvent::kOver, &drag, 0));
    // Both speeds fit an edge band 20 pixels deep: 20 - 4 = 16 at the top, and 100 - 115 = -15 at
    // the bottom of the 120-pixel tree. The sign gives the direction in which the content moves.
    EXPECT_EQ(tree.getAutoScroll(), 16);
    EXPECT_EQ(tree.getDropNode(), tree.getRoot());
    drag.y = 115;
    tree.handleEvent(UIA::DragEvent::kOver, &drag, 0);
    EXPECT_EQ(tree.getAutoScroll(), -15);
    tree.log.heard.clear();
    drag.y = tree.linePoint(1, 1, false).y;
    drag.x = tree.linePoint(1, 1, false).x;
    tree.handleEvent(UIA::DragEvent::kOver, &drag, 0);
    tree.handleEvent(UIA::DragEvent::kDrop, &drag, 0);
    EXPECT_EQ(tree.log.heard, (std::vector<Heard>{{100103, "a"}, {100104, "a"}}));
    tree.handleEvent(UIA::DragEvent::kLeave, &drag, 0);
    EXPECT_EQ(tree.getDropNode(), nullptr);
}

} // namespace tree_test
