/*
 * Builds a scrolling column of library boxes, sorts and stacks it, and lets the left button carry
 * a box to a new place. Rebuild fills allBoxes and shownBoxes; LayoutItems then stacks shownBoxes
 * from the top down. A press in onEvent notes a box, a move past the threshold lifts it out of
 * shownBoxes, DragOver keeps the insertion index, and the release leads through
 * DropAtInsertionPoint to FinishMove, which puts the box back and writes the positions to the
 * records. Ticks run AnimationStep: mode 1 closes the gap a lifted box left, mode 2 opens one for
 * its return.
 */
#include "tessaroui/browser/BrowserLibraries.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/LibraryFolders.h"
#include "tessaroui/browser/BrowserViewLibraries.h"
#include "tessaroui/browser/LibraryItem.h"
#include "tessaroui/widgets/LibraryList.h"
#include "tessaroui/widgets/ListScrollBars.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr int32_t kReorderMilliseconds = 500;

// The sort key for names, lowercased byte by byte. A box without a library gets an empty key and
// so sorts first.
std::string libraryListLower(const LibraryItemSFC* box)
{
    const BLibraryInfo* library = box != nullptr && box->box != nullptr ? box->box->GetLibrary() : nullptr;
    std::string name = library != nullptr ? library->GetName() : std::string();
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold in non-ASCII names.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

const BLibraryInfo* libraryOfBox(const LibraryItemSFC* box)
{
    return box != nullptr && box->box != nullptr ? box->box->GetLibrary() : nullptr;
}

} // namespace

OV::VUX::Form* BrowserLibrariesSFC::createForm()
{
    listForm = new BrowserLibraries();
    return listForm;
}

// A box without a library counts as index 0 on either side. Nothing is below 0, hence the early
// false for the right side, and the order stays a valid one for the sort.
bool BrowserLibraries::CompareLibrariesByUserIndex(const LibraryItemSFC* a, const LibraryItemSFC* b)
{
    const BLibraryInfo* left = libraryOfBox(a);
    const BLibraryInfo* right = libraryOfBox(b);
    if (right == nullptr) return false;
    const uint32_t leftIndex = left != nullptr ? left->GetUserListIndex() : 0;
    return leftIndex < right->GetUserListIndex();
}

bool BrowserLibraries::CompareLibrariesByName(const LibraryItemSFC* a, const LibraryItemSFC* b)
{
    return libraryListLower(a) < libraryListLower(b);
}

void BrowserLibraries::initialize()
{
    OV::VUX::ScrollableForm::initialize();
    setBackgroundMode(1);
    setBackgroundColor(kPaneColour);
    SetupListScrollBars(*this, kPaneColour);
    setVerticalScrollBarMode(2);
    setHorizontalScrollBarMode(0);
    setBaseSize({0, 0});
}

// The base class takes the size first, because LayoutItems reads the view width that results from
// it.
void BrowserLibraries::setSize(OV::UIA::Size size)
{
    OV::VUX::ScrollableForm::setSize(size);
    LayoutItems();
}

// The lists, the marker and the lifted box point at controls of this form, so they are emptied
// together with the controls. The drag indexes stay as they are; ResetDrag clears those.
void BrowserLibraries::ClearItems()
{
    deleteAllControls();
    allBoxes.clear();
    shownBoxes.clear();
    marker = nullptr;
    liftedBox = nullptr;
}

// Stable, so boxes with equal keys, such as several records still at the same user index, keep the
// order Rebuild gave them. An order mode other than 0 or 1 leaves that order untouched.
void BrowserLibraries::sortShown()
{
    if (orderMode == 0) std::stable_sort(shownBoxes.begin(), shownBoxes.end(), CompareLibrariesByUserIndex);
    else if (orderMode == 1) std::stable_sort(shownBoxes.begin(), shownBoxes.end(), CompareLibrariesByName);
}

void BrowserLibraries::Rebuild()
{
    ResetDrag();
    ClearItems();
    std::vector<BLibraryInfo*> records;
    // The record with both ids 0 goes in first when there is one, so it also wins over a listed
    // record of the same name.
    if (BLibraryInfo* empty = BLibraryInfo::Find(0, 0)) records.push_back(empty);
    for (const auto& listed : ListLibraries()) {
        BLibraryInfo* record = BLibraryInfo::Find(listed->GetLibraryId(), listed->GetSubId());
        if (record != nullptr && std::find(records.begin(), records.end(), record) == records.end())
            records.push_back(record);
    }
    std::vector<std::string> names;
    for (BLibraryInfo* record : records) {
        if (record->IsUserRemoved() || record->GetVisibility() != 3) continue;
        // The first record of a name wins.
        if (std::find(names.begin(), names.end(), record->GetName()) != names.end()) continue;
        // The name is taken even if the box below fails to build; a later record of that name is
        // then skipped too.
        names.push_back(record->GetName());
        auto* host = new LibraryItemSFC();
        host->setId(kFirstBoxId + static_cast<int32_t>(allBoxes.size()));
        host->setFormId(LibraryItem::kFormId);
        host->setFormTypeName(LibraryItem::kTypeName);
        // Set before addControl, and host->box is tested only after it: a host that still has no
        // box by then is removed again. Its id is free for the next one, since ids count the boxes
        // kept.
        host->list = this;
        addControl(host);
        if (host->box == nullptr) {
            deleteControl(host->getId());
            continue;
        }
        if (const OV::VUX::Form* form = host->getSubForm())
            host->setRect({0, 0, form->getSize().width, form->getSize().height});
        host->box->SetLibrary(record, this);
        allBoxes.push_back(host);
    }
    shownBoxes = allBoxes;
    marker = new OV::VUX::LabelControl();
    marker->setId(kMarkerId);
    marker->setBackgroundMode(1);
    marker->setBackgroundColor(0xffffffff);
    marker->setLayer(6);
    marker->setVisible(false);
    marker->setEnabled(false);
    addControl(marker);
    sortShown();
    LayoutItems();
}

// The scroll offset is zero or negative, so content scrolled by 90 pixels has offset -90 and a
// visible top of 90.
int32_t BrowserLibraries::VisibleTop() const
{
    return -getScrollOffset().y;
}

int32_t BrowserLibraries::VisibleBottom() const
{
    return -getScrollOffset().y + getViewRect().height();
}

// Stacks the shown boxes without gaps, except that the box being animated keeps its own top and
// the boxes after it follow. With 40 pixel boxes, a moving one at top 70 puts the next at 110. So
// AnimationStep need only place one box for the rest to slide along.
void BrowserLibraries::LayoutItems()
{
    LibraryItemSFC* moving = nullptr;
    if (animationTarget >= 0) {
        const int32_t index = animationMode == 1 ? liftedIndex : insertionIndex;
        if (animationMode == 1 && index >= 0 && index < static_cast<int32_t>(shownBoxes.size())) moving = shownBoxes[static_cast<size_t>(index)];
        else if (animationMode == 2 && index >= 0 && index < static_cast<int32_t>(shownBoxes.size())) moving = shownBoxes[static_cast<size_t>(index)];
        else if (index < 0) ResetDrag();
    }
    // The content area: the view less the upright bar, which is always shown.
    const int32_t width = std::max(0, getViewRect().width() - 15);
    int32_t y = 0;
    for (LibraryItemSFC* box : shownBoxes) {
        const OV::GP::Rect rect = box->getRect();
        const int32_t height = rect.height();
        const int32_t top = box == moving ? rect.top : y;
        if (rect.top != top || rect.left != 0 || rect.right != width)
            box->setRect({0, top, width, top + height});
        if (box->box != nullptr && box->box->getSize().width != width) box->box->setSize({width, height});
        y = top + height;
        // An open box is followed by one free pixel, which belongs to no box when a press is
        // matched to one.
        if (box->box != nullptr && box->box->IsExpanded()) ++y;
    }
    setBaseSize({width, y});
    invalidateAll();
}

// Chooses the loader by the extension, whatever its case. False without a path or an owner tab and
// for other extensions; otherwise the tab's own answer.
bool BrowserLibraries::LoadLibraryFile(const BPath& path)
{
    if (path.IsEmpty() || ownerTab == nullptr) return false;
    std::string extension = path.GetExtension(false);
    if (extension.size() != 3) return false;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "qzi" || extension == "qzb") return ownerTab->LoadFilesIntoSlot({path}, -1);
    if (extension == "qzm") return ownerTab->LoadMultiFile(path);
    return false;
}

// Lifting needs a second box to trade places with. The index check here is what lets
// BeginAnimation use liftedIndex unchecked. Clearing the press leaves dragging as the one sign
// that the pointer is in use.
bool BrowserLibraries::StartDrag(int32_t index)
{
    if (!reorderAllowed || shownBoxes.size() < 2 || index < 0 || index >= static_cast<int32_t>(shownBoxes.size()))
        return false;
    liftedIndex = index;
    pressX = -1;
    pressY = -1;
    pressedIndex = -1;
    BeginAnimation(1);
    dragging = true;
    return true;
}

void BrowserLibraries::BeginAnimation(int32_t mode)
{
    animationMode = mode;
    if (mode != 1) return;
    // The lifted box leaves shownBoxes but stays in allBoxes, hidden. From here liftedIndex names
    // the box that followed it, which is the one mode 1 moves up.
    liftedBox = shownBoxes[static_cast<size_t>(liftedIndex)];
    liftedBox->setVisible(false);
    const bool last = liftedIndex == static_cast<int32_t>(shownBoxes.size()) - 1;
    const int32_t top = liftedBox->getRect().top;
    shownBoxes.erase(shownBoxes.begin() + liftedIndex);
    if (last) {
        // Nothing follows: no gap to close.
        animationMode = 0;
        animationTarget = -1;
        LayoutItems();
        return;
    }
    // With 60 pixel boxes, lifting the first gives target 0, and the next box travels from 60 to
    // 0. As 0 is a real target, -1 stands for no animation.
    animationTarget = top;
    animationTicks = 0;
}

// Takes content coordinates, not view ones. The insertion index counts places in the list without
// the lifted box and may equal its size, meaning the end.
void BrowserLibraries::DragOver(OV::UIA::Point content)
{
    lastDragX = content.x;
    lastDragY = content.y;
    if (liftedBox == nullptr) return;
    insertionIndex = static_cast<int32_t>(shownBoxes.size());
    // Going backwards leaves the smallest index whose bottom lies below the pointer. For boxes
    // ending at 60 and 120, y 70 gives 1, y 20 gives 0 and y 130 keeps 2.
    for (int32_t index = insertionIndex - 1; index >= 0; --index)
        if (content.y < shownBoxes[static_cast<size_t>(index)]->getRect().bottom) insertionIndex = index;
    if (marker == nullptr) return;
    int32_t top = 0;
    if (insertionIndex > 0) {
        const int32_t bottom = shownBoxes[static_cast<size_t>(insertionIndex - 1)]->getRect().bottom;
        // Three pixels across the joint: a box ending at 60 gets the marker from 58 to 61. Near
        // the top it starts at 0 instead of going negative.
        top = bottom < 3 ? 0 : bottom - 2;
    }
    marker->setRect({2, top, getViewRect().width(), top + 3});
    marker->setVisible(true);
}

void BrowserLibraries::DropAtInsertionPoint()
{
    if (liftedBox == nullptr || insertionIndex < 0) {
        ResetDrag();
        return;
    }
    // Set before the branch, because FinishMove puts the box back only in mode 2.
    animationMode = 2;
    if (marker != nullptr) marker->setVisible(false);
    if (insertionIndex < static_cast<int32_t>(shownBoxes.size())) {
        // The box at the insertion place must slide down by the height of the lifted one: with 60
        // above and a height of 40, its target is 100. At the end of the list nothing has to move,
        // so the move finishes at once.
        const int32_t above = insertionIndex > 0 ? shownBoxes[static_cast<size_t>(insertionIndex - 1)]->getRect().bottom : 0;
        animationTarget = above + liftedBox->getRect().height();
        animationTicks = 0;
    } else {
        FinishMove();
    }
}

void BrowserLibraries::DragFinished(bool droppedOnList)
{
    dragging = false;
    if (droppedOnList) {
        DropAtInsertionPoint();
        return;
    }
    // Dropped elsewhere or cancelled: the box goes back where it came from.
    insertionIndex = liftedIndex;
    DropAtInsertionPoint();
}

void BrowserLibraries::AnimationStep()
{
    const int32_t index = animationMode == 1 ? liftedIndex : insertionIndex;
    if (index < 0) {
        ResetDrag();
        LayoutItems();
        return;
    }
    // No box stands at that place, so there is nothing to slide.
    if (index >= static_cast<int32_t>(shownBoxes.size())) {
        FinishMove();
        return;
    }
    LibraryItemSFC* box = shownBoxes[static_cast<size_t>(index)];
    const OV::GP::Rect rect = box->getRect();
    const int32_t y = rect.top;
    const int32_t target = animationTarget;
    ++animationTicks;
    // Mode 1 travels upwards and mode 2 downwards, so passing the target is tested the other way
    // round.
    const bool reached = animationMode == 1 ? target >= y : y >= target;
    if (reached || std::abs(target - y) <= 1) {
        box->setRect({rect.left, target, rect.right, target + rect.height()});
        FinishMove();
        return;
    }
    // The start is the present top and the distance is what remains, while the elapsed time runs
    // on from the start of the animation. The one pixel tolerance above ends the last steps.
    const int32_t top = EaseOutExpo(AnimationMilliseconds(animationTicks), y, target - y, kReorderMilliseconds);
    box->setRect({rect.left, top, rect.right, top + rect.height()});
    LayoutItems();
}

// After mode 1 this only stops the animation: the box stays lifted and the drag indexes stay
// valid. After mode 2 the whole drag ends.
void BrowserLibraries::FinishMove()
{
    if (animationMode == 2 && liftedBox != nullptr) {
        const auto at = std::min(static_cast<size_t>(std::max(insertionIndex, 0)), shownBoxes.size());
        shownBoxes.insert(shownBoxes.begin() + static_cast<std::ptrdiff_t>(at), liftedBox);
        liftedBox->setVisible(true);
        // Every record is numbered afresh by its place, not just the moved one. A box without a
        // library is skipped but still uses up a number.
        for (size_t position = 0; position < shownBoxes.size(); ++position) {
            const BLibraryInfo* shown = libraryOfBox(shownBoxes[position]);
            if (shown == nullptr) continue;
            if (BLibraryInfo* record = BLibraryInfo::Find(shown->GetLibraryId(), shown->GetSubId()))
                record->SetUserListIndex(static_cast<uint32_t>(position));
        }
        pressedIndex = -1;
        pressX = -1;
        pressY = -1;
        liftedBox = nullptr;
        liftedIndex = -1;
        insertionIndex = -1;
        if (marker != nullptr) marker->setVisible(false);
    }
    animationMode = 0;
    animationTarget = -1;
    LayoutItems();
}

// Drops a press, a lift and an animation without writing any order. It leaves dragging alone.
void BrowserLibraries::ResetDrag()
{
    pressedIndex = -1;
    liftedIndex = -1;
    insertionIndex = -1;
    pressX = -1;
    pressY = -1;
    // A box still lifted comes back where the order has room for it.
    if (liftedBox != nullptr) {
        // The box is appended at the end, not at its former place; the search prevents it from
        // being listed twice.
        if (std::find(shownBoxes.begin(), shownBoxes.end(), liftedBox) == shownBoxes.end())
            shownBoxes.push_back(liftedBox);
        liftedBox->setVisible(true);
    }
    liftedBox = nullptr;
    if (marker != nullptr) marker->setVisible(false);
    animationTarget = -1;
    animationMode = 0;
}

// True when the event is used up. The caller must pass a record that is not null and one of the
// three pointer events, since any event but a button is read as a move.
bool BrowserLibraries::handlePointer(int32_t event, void* record)
{
    if (event == OV::UIA::WindowEvent::kMouseButton) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse->button != OV::UIA::kLeftButton) return false;
        const OV::UIA::Point content{mouse->x - getScrollOffset().x, mouse->y - getScrollOffset().y};
        if (mouse->click == OV::UIA::kButtonUp) {
            // The drag ends before the capture goes, so that losing it changes nothing.
            if (dragging) {
                const bool inside = mouse->x >= 0 && mouse->y >= 0 && mouse->x < getViewRect().width() &&
                                    mouse->y < getViewRect().height();
                if (inside) DragOver(content);
                DragFinished(inside);
                releaseMouse();
                return true;
            }
            if (pressedIndex >= 0) {
                if (liftedBox != nullptr) DropAtInsertionPoint();
                else ResetDrag();
                // The press is already cleared, so a capture loss reported now finds nothing to
                // undo.
                releaseMouse();
                return true;
            }
            return false;
        }
        return false;
    }
    const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
    const OV::UIA::Point content{move->x - getScrollOffset().x, move->y - getScrollOffset().y};
    if (dragging) {
        DragOver(content);
        return true;
    }
    // The pointer must go more than 5 pixels along one axis: a shift of 5 still counts as a click,
    // 6 lifts the box.
    if (pressedIndex >= 0 && pressX >= 0 &&
        (std::abs(content.x - pressX) > kDragThreshold || std::abs(content.y - pressY) > kDragThreshold)) {
        if (StartDrag(pressedIndex)) {
            DragOver(content);
        } else {
            ResetDrag();
            releaseMouse();
        }
        return true;
    }
    return pressedIndex >= 0;
}

bool BrowserLibraries::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA::WindowEvent;
    if (event == OV::VUX::ToolkitEvent::kTick) {
        if (animationTarget >= 0) AnimationStep();
        if (dragging) {
            // Near an edge the list scrolls on while a box is carried.
            const int32_t fromTop = lastDragY - VisibleTop();
            int32_t width = 0;
            int32_t height = 0;
            getContentSize(width, height);
            const OV::GP::Point offset = getScrollOffset();
            // Scrolls 30 pixels a tick but stops at the top: an offset of -20 becomes 0, not 10.
            if (fromTop < 6 && offset.y < 0) setScrollPosition({offset.x, std::min(0, offset.y + 30)}, false);
            else if (VisibleBottom() - lastDragY <= 5 && height > getViewRect().height())
                setScrollPosition({offset.x, offset.y - 30}, false);
        }
        return OV::VUX::ScrollableForm::onEvent(event, record, extra);
    }
    // The pointer went elsewhere mid-drag: the carried box goes back.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost && (dragging || pressedIndex >= 0)) {
        if (dragging) DragFinished(false);
        else ResetDrag();
    }
    const bool pointer = event == kMouseButton || event == kMouseMove || event == kMouseDrag;
    // During a press or drag this list sees the pointer before its boxes do. Otherwise the boxes
    // come first, and a press one of them handles starts no drag.
    if (pointer && record != nullptr && (dragging || pressedIndex >= 0) && handlePointer(event, record)) return true;
    const bool handled = OV::VUX::ScrollableForm::onEvent(event, record, extra);
    if (event != kMouseButton || record == nullptr || !reorderAllowed) return handled;
    const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
    if (mouse->button != OV::UIA::kLeftButton || mouse->click != OV::UIA::kButtonDown || handled) return handled;
    // A press while a dropped box is still sliding in completes that move at once, so the index
    // found below counts the full list.
    if (liftedBox != nullptr) FinishMove();
    const OV::UIA::Point content{mouse->x - getScrollOffset().x, mouse->y - getScrollOffset().y};
    for (size_t index = 0; index < shownBoxes.size(); ++index) {
        const OV::GP::Rect rect = shownBoxes[index]->getRect();
        // Right and bottom edges are exclusive, so a point on the line between two boxes belongs
        // to the lower one.
        if (content.x < rect.left || content.x >= rect.right || content.y < rect.top || content.y >= rect.bottom) continue;
        pressedIndex = static_cast<int32_t>(index);
        pressX = content.x;
        pressY = content.y;
        captureMouse();
        return true;
    }
    return handled;
}
