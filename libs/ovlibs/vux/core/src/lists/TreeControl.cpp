/*
 * Keeps a tree of owned nodes below an embedded root and shows it as lines of equal pitch.
 * Measuring, hit testing and centring share one depth-first walk, forEachShownLine, while painting
 * recurses through paintNode; both must agree on order and pitch, or clicks land on the wrong
 * node. Pointer and drag events enter through onEvent, change the flags in the nodes and tell the
 * listeners through send. Changes to the tree end in invalidate, which also refreshes the layout
 * unless a batch is open.
 */
#include "vux/core/src/lists/TreeControl.h"

#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/detail/StaticScrollablePaneInitializer.h"
#include "vux/core/src/lists/TextCompare.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"

#include <algorithm>

namespace OV::VUX {

TreeNode::~TreeNode()
{
    for (TreeNode* child : children) delete child;
}

TreeControl::TreeControl()
{
    nodeItem.setFillMode(0);
    // The top byte is alpha, so the highlight is a half transparent white laid over the
    // background.
    nodeItem.setHighlightColour(0x80FFFFFF);
    nodeItem.setInsetLeft(1);
    nodeItem.setInsetRight(1);
    nodeItem.setInsetTop(1);
    nodeItem.setInsetBottom(1);
    nodeItem.setVerticalAlignment(1);
    background.setFillMode(0);
    background.setColour(0xFFB0B0B0);
    root.name = "<root>";
    // The root starts open, so its children appear as soon as they are added.
    root.expanded = 1;
    setViewInsetLeft(3);
    setViewInsetTop(3);
    setViewInsetRight(3);
    setViewInsetBottom(3);
    copyLookFrom(staticScrollablePane);
}

TreeControl::~TreeControl()
{
    // Empties the root while focusNode and dropNode can still be reset; the root's own destructor
    // then finds no children left to delete.
    clearChildren(&root);
}

void TreeControl::attach(ControlParent* parent)
{
    ScrollablePaneControl::attach(parent);
    PictureManager* pictures = parent != nullptr ? parent->getPictureManager() : nullptr;
    FontManager* fonts = parent != nullptr ? parent->getFontManager() : nullptr;
    nodeItem.resolveFont(fonts);
    nodeItem.resolveStateFonts(fonts);
    // Sets the id the background already has, this time with the parent's picture manager at hand.
    background.setPictureId(background.pictureId(), pictures, getDefaultAlphaMode());
    expanderPicture.set(expanderPictureId, pictures);
    if (expanderPicture.get() != nullptr) expanderPicture.get()->setAlphaMode(getDefaultAlphaMode());
    // Only a height of 0 asks for a computed one, and the result is kept for later attaches. A
    // font line of 12 with an icon frame of 16 gives 16; without an icon it gives 12.
    if (lineHeight == 0) {
        const Font* font = nodeItem.getFont();
        lineHeight = font != nullptr ? font->getLineHeight() : 10;
        lineHeight = std::max(lineHeight, expanderPicture.get() != nullptr ? expanderPicture.get()->getFrameHeight() : 10);
    }
}

void TreeControl::detach()
{
    expanderPicture.release();
    background.releasePicture();
    nodeItem.releaseFont();
    nodeItem.releaseStateFonts();
    ScrollablePaneControl::detach();
}

bool TreeControl::isTransparent() const
{
    // Only a plain colour is judged by its alpha here. Modes other than 1, 2 and 3, including the
    // 0 set in the constructor, count as transparent.
    switch (background.fillMode()) {
    case 1: return (background.colour() >> 24) < 255;
    case 2:
    case 3: return background.isTransparent();
    default: return true;
    }
}

void TreeControl::invalidate(uint32_t bits)
{
    // Inside a batch the bits are only gathered, and endNodeBatch passes their union on in one
    // call.
    if (batchDepth > 0) {
        batchDirty = true;
        batchDirtyBits |= bits;
        return;
    }
    // Expanding, adding or removing nodes changes the content size, so the layout is renewed
    // before the control is marked dirty.
    updateLayout();
    Control::invalidate(bits);
}

void TreeControl::endNodeBatch()
{
    // The order of the tests matters: a call without an open batch leaves before the decrement, so
    // the depth cannot go below zero. With depth 2 the inner end lowers it to 1 and returns; the
    // outer one reaches 0 and continues if something was marked.
    if (batchDepth == 0 || --batchDepth > 0 || !batchDirty) return;
    batchDirty = false;
    const uint32_t bits = batchDirtyBits;
    batchDirtyBits = 0;
    invalidate(bits);
}

int32_t TreeControl::iconWidth() const
{
    return expanderPicture.get() != nullptr ? expanderPicture.get()->getFrameWidth() : 10;
}

int32_t TreeControl::textWidth(const std::string& text) const
{
    const Font* font = nodeItem.getFont();
    return font != nullptr ? font->getTextWidth(text) : 0;
}

bool TreeControl::childrenShown(const TreeNode* node) const
{
    // Any one of the three opens a node: its own flag, the control's expandAll, or being selected
    // while expandWhenSelected is set.
    return node->expanded != 0 || expandAll != 0 || (node->expandWhenSelected != 0 && node->selected != 0);
}

template <class Visit> void TreeControl::forEachShownLine(Visit&& visit) const
{
    // Depth-first by an explicit stack: deep folder trees stay off the call stack.
    std::vector<const TreeNode*> pending;
    if (showRoot != 0) {
        pending.push_back(&root);
    } else {
        // Without the root line, its children are the top level whatever the root's expanded flag
        // says. Nodes that are not visible are left out here together with everything below them.
        for (auto it = root.children.rbegin(); it != root.children.rend(); ++it)
            if ((*it)->visible != 0) pending.push_back(*it);
    }
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (!visit(const_cast<TreeNode*>(node))) return;
        // Children are pushed last to first so that the first is popped next. For A and B the
        // stack holds B, A; A and all its shown descendants are visited before B.
        if (childrenShown(node))
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(*it);
    }
}

void TreeControl::getContentSize(int32_t& width, int32_t& height)
{
    int32_t lines = 0;
    int32_t widest = 0;
    forEachShownLine([&](TreeNode* node) {
        ++lines;
        widest = std::max(widest, textWidth(node->shownText()) + indentPerLevel * node->depth);
        return true;
    });
    // Gap and icon are the same on each line, so they are added once to the widest indent plus
    // text. A text of 50 at depth 2 with an indent of 4 gives 58, and with a gap of 3 and an icon
    // of 10 the width is 71.
    width = widest + textGap + iconWidth();
    height = lines * linePitch();
}

int32_t TreeControl::countShownRows(const TreeNode* node) const
{
    if (node == nullptr) return 0;
    int32_t count = 1;
    if (node->expanded != 0 || expandAll != 0)
        for (const TreeNode* child : node->children) count += countShownRows(child);
    return count;
}

int32_t TreeControl::getContentWidth(const TreeNode* node) const
{
    if (node == nullptr) return 0;
    // Indent and text only; the icon and the gap after it are not part of this width.
    int32_t widest = textWidth(node->shownText()) + indentPerLevel * node->depth;
    if (childrenShown(node))
        for (const TreeNode* child : node->children) widest = std::max(widest, getContentWidth(child));
    return widest;
}

int32_t TreeControl::getNodeIcon(const TreeNode* node) const
{
    // An expanded node without children still shows the collapsed icon, whereas a selected one
    // with expandWhenSelected shows the expanded icon even when it has no children.
    const bool open = ((node->expanded != 0 || expandAll != 0) && !node->children.empty()) ||
                      (node->expandWhenSelected != 0 && node->selected != 0);
    return open ? node->iconExpanded : node->iconCollapsed;
}

TreeNode* TreeControl::addNode(TreeNode* parent, const std::string& name, void* userData, bool sorted,
                               TreeNode* after)
{
    if (parent == nullptr) parent = &root;
    auto* node = new TreeNode();
    node->name = name;
    node->userData = userData;
    node->parent = parent;
    // The depth is fixed from the parent at this moment and drives the indent in measuring, hit
    // testing and painting.
    node->depth = parent->depth + 1;
    auto& siblings = parent->children;
    auto place = siblings.end();
    if (sorted) {
        // The strict comparison puts a new "b" among "A", "B", "C" before "C", behind the equal
        // name. The search relies on the siblings already being in this order.
        place = std::find_if(siblings.begin(), siblings.end(),
                             [&](const TreeNode* child) { return compareTextNoCase(child->name, name) > 0; });
    } else if (after == parent) {
        place = siblings.begin();
    } else if (after != nullptr) {
        // A node that is not a child of this parent is not found, and the new node then goes to
        // the end.
        const auto found = std::find(siblings.begin(), siblings.end(), after);
        if (found != siblings.end()) place = found + 1;
    }
    siblings.insert(place, node);
    invalidate(kAllDirty);
    return node;
}

// Frees everything below the node but not the node itself. It neither lays out nor marks the
// control dirty, which is left to the caller.
void TreeControl::clearChildren(TreeNode* node)
{
    if (node == nullptr) return;
    for (TreeNode* child : node->children) {
        clearChildren(child);
        // The control's own pointers are reset before the delete, so neither is left pointing at a
        // freed node. Pointers held elsewhere, such as in a listener, must be dropped by their
        // holders.
        if (focusNode == child) focusNode = nullptr;
        if (dropNode == child) dropNode = nullptr;
        delete child;
    }
    node->children.clear();
}

bool TreeControl::send(int32_t code, int32_t cause, void* event, GP::Point point, TreeNode* node)
{
    // The record's code field carries the cause, an input event or 0, while the notice code
    // travels as the first argument. The record lives on the stack, so listeners may not keep its
    // address.
    TreeEventInfo info{cause, event, point, node};
    return notifyListeners(code, &info, true);
}

void TreeControl::expandNode(TreeNode* node)
{
    if (node == nullptr || node->expanded != 0) return;
    // Set before the notice, so a listener finds the node already open; children it adds are
    // covered by the invalidate that follows.
    node->expanded = 1;
    send(TreeNotice::kNodeExpanded, 0, nullptr, {0, 0}, node);
    invalidate(kAllDirty);
}

void TreeControl::collapseNode(TreeNode* node)
{
    if (node == nullptr) return;
    // The children come before the early return, so open nodes beneath an already closed one are
    // closed too. Each closed node invalidates by itself, which a batch around the call reduces to
    // one layout.
    for (TreeNode* child : node->children) collapseNode(child);
    if (node->expanded == 0) return;
    node->expanded = 0;
    send(TreeNotice::kNodeCollapsed, 0, nullptr, {0, 0}, node);
    invalidate(kAllDirty);
}

TreeNode* TreeControl::getNextNode(TreeNode* node) const
{
    if (node == nullptr) return nullptr;
    if (node->expanded != 0 && !node->children.empty()) return node->children.front();
    // With no open children, climbs until some ancestor has a next sibling. For the last child of
    // A, followed by B, the answer is B; reaching the root means the node was the last.
    for (TreeNode* at = node; at != nullptr && at != &root; at = at->parent) {
        const auto& siblings = at->parent->children;
        const auto it = std::find(siblings.begin(), siblings.end(), at);
        if (it != siblings.end() && it + 1 != siblings.end()) return *(it + 1);
    }
    return nullptr;
}

TreeNode* TreeControl::getPreviousNode(TreeNode* node) const
{
    if (node == nullptr || node == &root || node->parent == nullptr) return nullptr;
    TreeNode* answer = node->parent;
    const auto& siblings = node->parent->children;
    const auto it = std::find(siblings.begin(), siblings.end(), node);
    // The line above is the previous sibling's last open descendant, found by following last
    // children down. A first child has no previous sibling and answers its parent, except that the
    // root is never answered.
    if (it != siblings.begin() && it != siblings.end()) {
        answer = *(it - 1);
        while (answer->expanded != 0 && !answer->children.empty()) answer = answer->children.back();
    }
    return answer == &root ? nullptr : answer;
}

void TreeControl::deselectAll(TreeNode* node, bool notify)
{
    if (node == nullptr) node = &root;
    if (node->selected != 0) {
        // Sent while the flag is still set, so a listener asking for the selection during the
        // notice still finds this node in it.
        if (notify) send(TreeNotice::kNodeDeselected, 0, nullptr, {0, 0}, node);
        node->selected = 0;
    }
    for (TreeNode* child : node->children) deselectAll(child, notify);
}

void TreeControl::selectNode(TreeNode* node)
{
    // A null or invisible node leaves the present selection as it was.
    if (node == nullptr || node->visible == 0) return;
    std::vector<TreeNode*> all{&root};
    while (!all.empty()) {
        TreeNode* at = all.back();
        all.pop_back();
        at->selected = 0;
        for (TreeNode* child : at->children) all.push_back(child);
    }
    node->selected = 1;
    invalidate(kAllDirty);
}

TreeNode* TreeControl::getNodeAt(GP::Point point, bool* onIcon) const
{
    if (onIcon != nullptr) *onIcon = false;
    if (point.x < view.left || point.x >= view.right || point.y < view.top || point.y >= view.bottom) return nullptr;
    const int32_t pitch = std::max(1, linePitch());
    // The scroll offset is negative when scrolled down. With y 14, view top 3, offset -22 and
    // pitch 11 this is 33 / 11 = 3, the fourth line.
    const int32_t line = (point.y - view.top - scrollOffset.y) / pitch;
    if (point.y - view.top - scrollOffset.y < 0) return nullptr;
    TreeNode* found = nullptr;
    int32_t index = 0;
    forEachShownLine([&](TreeNode* node) {
        if (index++ == line) found = node;
        return found == nullptr;
    });
    if (found == nullptr) return nullptr;
    const int32_t start = view.left + scrollOffset.x + indentPerLevel * found->depth;
    const int32_t end = fullRowHits != 0 ? view.right : start + iconWidth() + textGap + textWidth(found->shownText());
    if (fullRowHits == 0 && (point.x < start || point.x >= end)) return nullptr;
    // The gap belongs to the icon: with start 11, icon 10 and gap 3, x from 11 to 23 toggles the
    // node. With full row hits, a point left of start finds the node but not its icon.
    if (onIcon != nullptr) *onIcon = point.x >= start && point.x < start + iconWidth() + textGap;
    return found;
}

TreeNode* TreeControl::getFirstSelected() const
{
    std::vector<TreeNode*> selected;
    getSelectedNodes(selected);
    return selected.empty() ? nullptr : selected.front();
}

// Appends in display order without clearing out, and includes nodes hidden inside collapsed
// parents.
void TreeControl::getSelectedNodes(std::vector<TreeNode*>& out) const
{
    std::vector<const TreeNode*> pending{&root};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (node->selected != 0) out.push_back(const_cast<TreeNode*>(node));
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(*it);
    }
}

void TreeControl::getExpandedNodes(std::vector<TreeNode*>& out) const
{
    std::vector<const TreeNode*> pending{&root};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (node->expanded != 0) out.push_back(const_cast<TreeNode*>(node));
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(*it);
    }
}

int32_t TreeControl::getRowOffset(TreeNode* from, TreeNode* node, int32_t start) const
{
    if (from == nullptr || node == nullptr) return 0;
    int32_t running = start;
    std::vector<const TreeNode*> pending{from};
    while (!pending.empty()) {
        const TreeNode* at = pending.back();
        pending.pop_back();
        // running drops by one pitch per line passed and is negated here. With start 5 and pitch
        // 11, a node two lines below from answers 22 - 5 = 17.
        if (at == node) return -running;
        running -= linePitch();
        if (at->expanded != 0 || expandAll != 0)
            for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) pending.push_back(*it);
    }
    return 0;
}

void TreeControl::centreNode(TreeNode* node)
{
    int32_t line = -1;
    int32_t index = 0;
    forEachShownLine([&](TreeNode* at) {
        if (at == node) line = index;
        ++index;
        return line < 0;
    });
    // A node inside a closed parent was not met by the walk, and the view then stays where it is.
    if (line < 0) return;
    const int32_t offset = view.height() / 2 - line * linePitch();
    setScrollPosition({scrollOffset.x, std::min(0, offset)}, false);
    invalidate(kAllDirty);
}

bool TreeControl::handleNodePress(GP::Point point, bool shift)
{
    bool onIcon = false;
    TreeNode* node = getNodeAt(point, &onIcon);
    if (node == nullptr || node->visible == 0) return false;
    // A press on the icon only opens or closes; it leaves selection and focus alone and does not
    // arm a drag.
    if (onIcon) {
        node->expanded = node->expanded != 0 ? 0 : 1;
        send(node->expanded != 0 ? TreeNotice::kNodeExpanded : TreeNotice::kNodeCollapsed, UIA::WindowEvent::kMouseButton,
             nullptr, point, node);
    } else {
        // Pressing the root's label clears the selection instead of selecting the root.
        if (node == &root) {
            deselectAll(&root, true);
            focusNode = nullptr;
        } else if (shift && shiftToggles != 0) {
            node->selected = node->selected != 0 ? 0 : 1;
            send(node->selected != 0 ? TreeNotice::kNodeSelected : TreeNotice::kNodeDeselected,
                 UIA::WindowEvent::kMouseButton, nullptr, point, node);
        } else if (node->selected == 0) {
            deselectAll(&root, true);
            node->selected = 1;
            send(TreeNotice::kNodeSelected, UIA::WindowEvent::kMouseButton, nullptr, point, node);
        }
        if (node != &root) focusNode = node;
        if (dragEnabled != 0) {
            // The drag itself starts in onEvent, once the pointer has moved far enough from this
            // point.
            pressArmed = 1;
            pressPoint = point;
        }
    }
    invalidate(kAllDirty);
    return true;
}

bool TreeControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The base class goes first and may consume the event. Ticks go on regardless, because the
    // autoscroll below depends on them.
    if (ScrollablePaneControl::onEvent(event, record, extra) && event != ToolkitEvent::kTick) return true;
    switch (event) {
    case ToolkitEvent::kTick:
        if (autoScroll != 0) {
            const GP::Point before = scrollOffset;
            setScrollPosition({scrollOffset.x, scrollOffset.y + autoScroll}, false);
            // An offset that did not change means the scroll limit is reached, so the autoscroll
            // ends itself.
            if (scrollOffset == before) autoScroll = 0;
            invalidate(kAllDirty);
        }
        return false;
    case UIA::WindowEvent::kMouseButton: {
        auto* mouse = static_cast<UIA::MouseButtonRecord*>(record);
        const GP::Point point{mouse->x, mouse->y};
        // Goes out for each button event, before the control acts on it and with a null node off
        // the lines. The node is looked up again afterwards, since a listener may have changed the
        // tree.
        send(TreeNotice::kPointer, event, mouse, point, getNodeAt(point, nullptr));
        if (mouse->button != UIA::kLeftButton) return false;
        if (mouse->click == UIA::kButtonDown) return handleNodePress(point, (mouse->modifiers & UIA::kKeyShift) != 0);
        if (mouse->click == UIA::kButtonUp) {
            pressArmed = 0;
            return false;
        }
        if (mouse->click == UIA::kDoubleClick) {
            bool onIcon = false;
            TreeNode* node = getNodeAt(point, &onIcon);
            if (node == nullptr || node->visible == 0 || onIcon) return false;
            // The notice precedes the change here, unlike in expandNode, so a listener still sees
            // the old flag. The node must survive the notice, because its flag is written next.
            send(node->expanded != 0 ? TreeNotice::kNodeCollapsed : TreeNotice::kNodeExpanded, event, mouse, point, node);
            node->expanded = node->expanded != 0 ? 0 : 1;
            invalidate(kAllDirty);
            return true;
        }
        return false;
    }
    case UIA::WindowEvent::kMouseMove:
    case UIA::WindowEvent::kMouseDrag: {
        if (pressArmed == 0) return false;
        const auto* move = static_cast<const UIA::MouseMoveRecord*>(record);
        const bool zero = dragThreshold.x == 0 && dragThreshold.y == 0;
        // Both distances must stay within the threshold to hold the drag back: with 4 by 4, a move
        // of (4, 4) waits and (5, 0) starts. A zero threshold starts on the first move event.
        if (!zero && std::abs(move->x - pressPoint.x) <= dragThreshold.x &&
            std::abs(move->y - pressPoint.y) <= dragThreshold.y)
            return false;
        // Disarmed before the notice, so one press starts at most one drag.
        pressArmed = 0;
        send(TreeNotice::kDragStart, UIA::WindowEvent::kMouseMove, record, {0, 0}, nullptr);
        return true;
    }
    case UIA::WindowEvent::kMouseLeave:
        autoScroll = 0;
        pressArmed = 0;
        if (dropNode != nullptr) {
            dropNode = nullptr;
            invalidate(kAllDirty);
        }
        return false;
    case UIA::DragEvent::kOver: {
        if (acceptsDrops == 0) return false;
        auto* drag = static_cast<UIA::Event*>(record);
        if (drag == nullptr) return false;
        const GP::Point point{drag->x, drag->y};
        TreeNode* node = getNodeAt(point, nullptr);
        // The listeners' answer decides whether the node takes the drop; off the nodes they are
        // not asked.
        const bool accepted = node != nullptr && send(TreeNotice::kDragOver, event, drag, point, node);
        autoScroll = 0;
        if (point.x >= rect_.left && point.x < rect_.right) {
            // The step grows toward the edge: 20 on the top row of pixels and 5 on the sixteenth,
            // -19 on the bottom row and -4 on the sixteenth from below. It applies whether or not
            // the node accepts.
            if (point.y >= rect_.top && point.y < rect_.top + 16) autoScroll = rect_.top - point.y + 20;
            else if (point.y < rect_.bottom && point.y >= rect_.bottom - 16) autoScroll = rect_.bottom - point.y - 20;
        }
        TreeNode* target = accepted ? node : nullptr;
        // Drag events repeat over the same node, so only a change of target causes a redraw.
        if (target != dropNode) {
            dropNode = target;
            invalidate(kAllDirty);
        }
        if (accepted) drag->acceptDrop(this, UIA::Event::kDropCopy | UIA::Event::kDropMove);
        if (autoScroll != 0) drag->addDragListener(this);
        return true;
    }
    case UIA::DragEvent::kDrop: {
        auto* drag = static_cast<UIA::Event*>(record);
        // The target is the node last accepted by kOver, not a new hit test; it is null when none
        // was.
        send(TreeNotice::kDrop, event, drag, drag != nullptr ? GP::Point{drag->x, drag->y} : GP::Point{}, dropNode);
        return true;
    }
    case UIA::DragEvent::kLeave:
        autoScroll = 0;
        if (dropNode != nullptr) {
            dropNode = nullptr;
            invalidate(kAllDirty);
        }
        return true;
    default: return false;
    }
}

void TreeControl::draw(UIA::Picture& picture)
{
    updateLayout();
    {
        UIA::PictureStateGuard guard(picture, rect_);
        background.draw(picture, rect_, 0, rect_);
        picture.setClipRect(view);
        paintTree(picture, view);
    }
    UIA::PictureStateGuard guard(picture, rect_);
    paintBars(picture, GP::Region(rect_));
}

void TreeControl::paintTree(UIA::Picture& picture, const GP::Rect& clip)
{
    int32_t y = view.top + scrollOffset.y;
    if (showRoot != 0) {
        paintNode(picture, &root, y, clip);
        return;
    }
    // Skips the same invisible nodes as forEachShownLine, which keeps painted lines and hit
    // testing aligned.
    for (TreeNode* child : root.children)
        if (child->visible != 0) y += paintNode(picture, child, y, clip);
}

int32_t TreeControl::paintNode(UIA::Picture& picture, TreeNode* node, int32_t y, const GP::Rect& clip)
{
    const int32_t pitch = linePitch();
    // Only the node's own line is skipped outside the clip; its children may still reach into it
    // and are handled below.
    if (y + pitch > clip.top && y < clip.bottom) {
        const GP::Rect line{view.left, y, view.right, y + lineHeight};
        const bool highlighted = node == dropNode || node->selected != 0;
        const int32_t x = view.left + scrollOffset.x + indentPerLevel * node->depth;
        // The drop colour wins over the selection colour when a node is both.
        if (highlighted) picture.fillRect(line.left, line.top, line.width(), line.height(),
                                          node == dropNode ? 0x80FF0000 : nodeItem.highlightColour());
        const int32_t icon = getNodeIcon(node);
        // The icon number is the frame to copy. A negative one, or no picture, falls back to a
        // plus sign in the node's font.
        if (icon >= 0 && expanderPicture.get() != nullptr) {
            UIA::Picture::copyPicture(picture, x, y, *expanderPicture.get(), icon);
        } else if (nodeItem.getFont() != nullptr) {
            const std::string plus = "+";
            nodeItem.drawCell(picture, {x, y, x + iconWidth(), y + lineHeight}, plus, false, false);
        }
        const int32_t textLeft = x + iconWidth() + textGap;
        if (nodeItem.getFont() != nullptr)
            nodeItem.drawCell(picture, {textLeft, y, line.right, y + lineHeight}, node->shownText(), false,
                              !isEnabled());
    }
    int32_t used = pitch;
    if (childrenShown(node))
        for (TreeNode* child : node->children) {
            if (y + used >= clip.bottom) {
                // Children starting below the clip are counted, not painted. Their height still
                // goes into the result, by which the caller places the next sibling.
                used += countShownRows(child) * pitch;
                continue;
            }
            used += paintNode(picture, child, y + used, clip);
        }
    return used;
}

} // namespace OV::VUX
