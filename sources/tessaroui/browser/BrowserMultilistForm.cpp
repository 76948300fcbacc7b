/*
 * Shows one container of the query result as a named header over up to two lists, and keeps
 * header, lists and host control at matching widths. SetContainer is the centre: it moves the
 * broadcast listener to the new container, writes its name, takes its level count and lets
 * bindLists and layoutLists spread the levels. The query result and the edit selection must be set
 * before it, because it reads both. Mouse notices from the header lead to a rename or, while
 * editing, to a switch between two sets of values; broadcasts from the container bring the header
 * text up to date.
 */
#include "tessaroui/browser/BrowserMultilistForm.h"

#include "tessaroui/browser/BrowserAttributeRowsList.h"
#include "tessaroui/browser/BrowserAttributesFormBase.h"
#include "tessaroui/browser/BrowserAttributesListControl.h"
#include "tessaroui/database/DatabaseQueryResult.h"
#include "tessaroui/database/ItemSelectionManager.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace BRWS {

BrowserMultilistForm::~BrowserMultilistForm()
{
    // Leaves the container's notifier, which would otherwise keep a pointer to a destroyed form.
    Detach();
}

void BrowserMultilistForm::initialize()
{
    // A second pass would add another rename edit and register the listeners again.
    if (isInitialised()) return;
    Form::initialize();
    header = findControl(kHeaderId);
    for (size_t index = 0; index < lists.size(); ++index)
        lists[index] = dynamic_cast<BrowserAttributesListControl*>(findControl(kListIds[index]));
    // Width and gap are measured once, before layoutLists changes anything. Lists at 0 to 150 and
    // 151 to 301 give a width of 150 and a gap of 1; without a second list the gap keeps its
    // default of 1.
    if (lists[0] != nullptr) listWidth = lists[0]->getRect().width();
    if (lists[0] != nullptr && lists[1] != nullptr) listGap = lists[1]->getRect().left - lists[0]->getRect().right;
    // SetQueryResult reaches only lists already found, so a result set earlier is passed on here.
    for (BrowserAttributesListControl* list : lists)
        if (list != nullptr) list->SetQueryResult(queryResult);
    // The rename edit exists only when the header is a switch. Otherwise renameEdit stays null and
    // StartRename refuses.
    if (auto* text = dynamic_cast<OV::VUX::SwitchControl*>(header)) {
        text->setText({});
        // Every press and double click reaches the column.
        text->setClickMode(OV::VUX::SwitchControl::kRawButtons);
        text->setToggles(false);
        text->addListener(this);
        renameEdit = new OV::VUX::TextEditControl();
        renameEdit->setId(kRenameEditId);
        renameEdit->setFontId(text->getFontId());
        renameEdit->setLayer(5);
        addControl(renameEdit);
        renameEdit->addListener(this);
        renameEdit->setVisible(false);
        renameEdit->setEnabled(false);
    }
    layoutLists();
}

// The container on show is not looked up again in the new result; that takes another SetContainer.
void BrowserMultilistForm::SetQueryResult(DatabaseQueryResult* result)
{
    queryResult = result;
    for (BrowserAttributesListControl* list : lists)
        if (list != nullptr) list->SetQueryResult(result);
}

void BrowserMultilistForm::SetResultsActions(BrowserResultsActions* actions)
{
    for (BrowserAttributesListControl* list : lists)
        if (list != nullptr) list->SetResultsActions(actions);
}

void BrowserMultilistForm::SetEditSelection(ItemSelectionManager* selection)
{
    // A null selection ends editing. SetContainer, the hints and the Ctrl-click on the header all
    // go by this flag.
    editing = selection != nullptr;
    editSelection = selection;
    for (BrowserAttributesListControl* list : lists)
        if (list != nullptr) list->SetEditSelection(selection);
}

// Replaces the container and rebuilds all that depends on it. An id of 0, or a missing query
// result, empties the column: no name, a level count of 1 and no list bound.
void BrowserMultilistForm::SetContainer(int32_t containerId)
{
    // Has to come before the pointer is replaced, since afterwards nothing here could reach the
    // old notifier to leave it.
    if (container != nullptr && container->notifier.isListening(this)) container->notifier.removeListener(this);
    container = containerId != 0 && queryResult != nullptr ? queryResult->getSetContainers().getContainer(containerId)
                                                           : nullptr;
    if (auto* text = dynamic_cast<OV::VUX::SwitchControl*>(header))
        text->setText(container != nullptr ? container->getDisplayName() : std::string());
    if (container != nullptr) container->notifier.addListener(this, false);
    // The editing page fills a property with every value stored.
    allValuesShown = editing && dynamic_cast<PropertyVariantContainer*>(container) != nullptr;
    // Read after the assignment, so it counts the new container's levels. It also drops a smaller
    // count set through SetListCount for the previous container.
    listCount = GetLevelCount();
    bindLists();
    // SetSelectionMode goes by container and listCount, so both must be current by now. A
    // container without a definition leaves the mode of the lists as it is; each select mode other
    // than kMulti becomes single select.
    if (container != nullptr && container->getDefinition() != nullptr)
        SetSelectionMode(container->getDefinition()->selectMode == OV::DB::SetDefinition::kMulti
                             ? BrowserAttributesListControl::kMultiSelect
                             : BrowserAttributesListControl::kSingleSelect);
}

// Gives each list its level: list n of a tree gets shownValues[n], while any other container goes
// whole to list 0. Lists without a level are bound to null, which clears what they held for the
// previous container.
void BrowserMultilistForm::bindLists()
{
    auto* tree = dynamic_cast<AttributesTreesContainer*>(container);
    for (size_t index = 0; index < lists.size(); ++index) {
        BrowserAttributesListControl* list = lists[index];
        if (list == nullptr) continue;
        AttributesContainerBase* shown = nullptr;
        if (tree != nullptr && index < tree->shownValues.size()) shown = tree->shownValues[index];
        else if (tree == nullptr && index == 0) shown = container;
        // Cuts off levels beyond the wanted count. A tree with two shown levels and a listCount of
        // 1 fills list 0 and leaves list 1 empty and inactive.
        if (int32_t(index) >= listCount) shown = nullptr;
        list->BindContainer(shown);
        list->SetListActive(active && shown != nullptr, slotId);
    }
    layoutLists();
}

void BrowserMultilistForm::SetListCount(int32_t count)
{
    // Keeps the count between 1 and the number of levels: with two levels, 0 becomes 1 and 5
    // becomes 2. The outer max comes last so that a container with no levels still gives 1.
    count = std::max(1, std::min(count, GetLevelCount()));
    if (count == listCount) return;
    listCount = count;
    bindLists();
}

void BrowserMultilistForm::SetCombinationMode(int32_t mode)
{
    // No container, or one without levels, leaves the modes of the lists untouched.
    if (container == nullptr || container->getLevelCount() == 0) return;
    for (int32_t index = 0; index < listCount; ++index)
        if (BrowserAttributesListControl* list = GetList(index)) list->SetCombinationMode(mode);
}

void BrowserMultilistForm::SetSelectionMode(int32_t mode)
{
    if (container == nullptr || container->getLevelCount() == 0) return;
    for (int32_t index = 0; index < listCount; ++index)
        if (BrowserAttributesListControl* list = GetList(index)) list->SetSelectionMode(mode);
}

// Remembers the state for later calls of bindLists, then applies it. The loop covers every list,
// not just the first listCount, so that surplus lists are switched off as well.
void BrowserMultilistForm::SetListsActive(bool on)
{
    active = on;
    for (int32_t index = 0; index < int32_t(lists.size()); ++index)
        if (BrowserAttributesListControl* list = lists[size_t(index)])
            list->SetListActive(on && index < listCount && list->GetContainer() != nullptr, slotId);
}

BrowserAttributesListControl* BrowserMultilistForm::GetList(int32_t index) const
{
    // Out of range gives null. Callers rely on this when they count up to listCount, which may
    // exceed the two lists there are.
    return index >= 0 && index < int32_t(lists.size()) ? lists[size_t(index)] : nullptr;
}

BrowserAttributesListControl* BrowserMultilistForm::ListAt(OV::GP::Point point) const
{
    for (BrowserAttributesListControl* list : lists)
        if (list != nullptr && list->isVisible()) {
            const OV::GP::Rect& rect = list->getRect();
            // Left and top edges count as inside, right and bottom do not. For a list from 0 to
            // 150, x = 149 hits and x = 150 misses; a point in the gap between the lists hits
            // neither.
            if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom)
                return list;
        }
    return nullptr;
}

// Each list is made inactive before it lets go of its container. Afterwards container is null, so
// a second call no longer touches the notifier.
void BrowserMultilistForm::Detach()
{
    for (BrowserAttributesListControl* list : lists)
        if (list != nullptr) {
            list->SetListActive(false, slotId);
            list->DetachFromContainer();
        }
    if (container != nullptr && container->notifier.isListening(this)) container->notifier.removeListener(this);
    container = nullptr;
}

// A null source means that the container is going away, so the pointer must not be used after this
// call. Other broadcasts are taken as a possible change of name.
void BrowserMultilistForm::onBroadcast(Broadcast* source)
{
    if (source == nullptr) {
        // The container goes: leaving lets its next listener be told.
        if (container != nullptr) container->notifier.removeListener(this);
        container = nullptr;
        if (auto* text = dynamic_cast<OV::VUX::SwitchControl*>(header)) text->setText({});
        return;
    }
    if (auto* text = dynamic_cast<OV::VUX::SwitchControl*>(header)) text->setText(container->getDisplayName());
}

bool BrowserMultilistForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The hit test runs before the base class handles the press, so it sees the rows as they were
    // when the button went down. The next column is revealed only after the press has been
    // handled.
    if (event == OV::UIA::WindowEvent::kMouseButton && ownerForm != nullptr && pressesLastList(record)) {
        const bool handled = Form::onEvent(event, record, extra);
        ownerForm->RevealColumnAfter(*this);
        return handled;
    }
    if (event != OV::VUX::ToolkitEvent::kHintQuery || record == nullptr || container == nullptr)
        return Form::onEvent(event, record, extra);
    // A hint given by the base class wins; the column's own text is only the fallback.
    if (Form::onEvent(event, record, extra)) return true;
    const bool own = container->identifier().userClass != 0;
    auto& query = *static_cast<OV::VUX::HintQueryRecord*>(record);
    const bool property = dynamic_cast<PropertyVariantContainer*>(container) != nullptr;
    // The user's class is tested before the property, so a user's class gets the text about
    // deleting and renaming whatever the type of its container.
    query.text = editing ? (own        ? "Click a value to give or take it; right-click to delete, double-click the name to rename"
                            : property ? "Click a value to give it to the selected files; Ctrl-click the name to show only "
                                         "their values or all"
                                       : "Click a value to give it to the selected files or take it away")
                 : own ? "Choose values to narrow the search; right-click to delete, double-click the name to rename"
                       : "Choose values to narrow the search; results dropped on a value take it";
    query.hasText = 1;
    query.translate = 1;
    return true;
}

// True only for a left button going down on an existing row. Releases and double clicks do not
// count, nor do presses on the first of two shown lists.
bool BrowserMultilistForm::pressesLastList(const void* record) const
{
    if (record == nullptr) return false;
    const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
    if (mouse.button != OV::UIA::kLeftButton || mouse.click != OV::UIA::kButtonDown) return false;
    // The clamp keeps the index at 0 or 1: a listCount of 0 still names list 0, and a listCount of
    // 3 names list 1.
    const BrowserAttributesListControl* last = GetList(std::max(1, std::min(listCount, int32_t(lists.size()))) - 1);
    if (last == nullptr || !last->isVisible() || ListAt({mouse.x, mouse.y}) != last) return false;
    // Empty space below the last row belongs to the list but not to a value, so it reveals
    // nothing.
    const int32_t row = last->getRowAt(mouse.y);
    return row >= 0 && row < last->getRowCount();
}

bool BrowserMultilistForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kRenameEditId) {
        // Enter (or the focus leaving) keeps the text; Escape ends only the gesture.
        if (code == OV::VUX::ControlNotice::kValueChanged) finishRename(true);
        else if (code == OV::VUX::ControlNotice::kGestureEnded) finishRename(false);
        return true;
    }
    if (controlId != kHeaderId || code != OV::VUX::ControlNotice::kValueChanged || data == nullptr) return false;
    const auto* notice = static_cast<const OV::VUX::SwitchNoticeRecord*>(data);
    // A notice that no mouse button caused is consumed without starting anything.
    if (notice->trigger.code != OV::UIA::WindowEvent::kMouseButton || notice->trigger.event == nullptr) return true;
    const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(notice->trigger.event);
    // Reduces the modifiers to these three, so the comparison below demands Ctrl alone. Ctrl with
    // Shift does not toggle, while other bits in modifiers have no influence.
    const uint32_t held = mouse.modifiers & (OV::UIA::kKeyShift | OV::UIA::kKeyCtrl | OV::UIA::kKeyAlt);
    if (editing && mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kButtonDown &&
        held == OV::UIA::kKeyCtrl) {
        toggleAllValues();
        return true;
    }
    if (mouse.button == OV::UIA::kLeftButton && mouse.click == OV::UIA::kDoubleClick) StartRename();
    return true;
}

// Does nothing unless the column shows a property and both the selection and the query result are
// set. The value lists change under the registry's mutex; the inner block releases it before any
// listener is told.
void BrowserMultilistForm::toggleAllValues()
{
    auto* property = dynamic_cast<PropertyVariantContainer*>(container);
    if (property == nullptr || editSelection == nullptr || queryResult == nullptr) return;
    {
        std::lock_guard lock(queryResult->getSetContainers().getMutex());
        if (allValuesShown) {
            // The counts as they stand hold the pending edits too: counting
            // the stored values again would hide a value just given.
            const auto counted = editSelection->propertyCounts.find(property->keyId);
            // A property without counts is restricted to an empty map, so none of its values is
            // left in the column.
            property->restrictToValues(counted != editSelection->propertyCounts.end() ? counted->second
                                                                                      : std::map<int, int>{});
        } else {
            property->fillFromDatabase();
            // A value made here is in no file yet: its pending files keep it listed.
            const auto counted = editSelection->propertyCounts.find(property->keyId);
            // If the database fill gives 3 and 5 and the counts hold 5 and 9, only 9 is appended.
            // It goes into both lists, as the check looks only at allValues.
            if (counted != editSelection->propertyCounts.end())
                for (const auto& [value, count] : counted->second)
                    if (std::find(property->allValues.begin(), property->allValues.end(), value) ==
                        property->allValues.end()) {
                        property->allValues.push_back(value);
                        property->shownValues.push_back(value);
                    }
        }
    }
    // SetContainer starts a property's column with this set while editing, so the first Ctrl-click
    // restricts and the second one fills again.
    allValuesShown = !allValuesShown;
    container->notifier.notifyListeners();
    editSelection->notifySelectionChanged();
}

// Swaps the header for the edit. Refuses without an edit, during a rename, and for a class that is
// not the user's. An empty column is allowed: finishRename then creates a class with the name
// typed.
bool BrowserMultilistForm::StartRename()
{
    if (renameEdit == nullptr || header == nullptr || renaming) return false;
    if (container != nullptr && container->identifier().userClass == 0) return false;
    // Set before the edit appears, because finishRename ignores its notices while this is off.
    renaming = true;
    header->setVisible(false);
    header->setEnabled(false);
    // The header's present rectangle is used because layoutLists changes its width with the number
    // of lists.
    const OV::GP::Rect rect = header->getRect();
    renameEdit->setRect(rect);
    renameEdit->setText(container != nullptr ? container->getDisplayName() : std::string());
    renameEdit->setVisible(true);
    renameEdit->setEnabled(true);
    renameEdit->startEditingAt({rect.left + 1, rect.top + 1});
    return true;
}

void BrowserMultilistForm::finishRename(bool accept)
{
    if (!renaming) return;
    // Taken before the edit hides: hiding ends its edit, which reports again.
    renaming = false;
    const std::string name = renameEdit->getText();
    renameEdit->setVisible(false);
    renameEdit->setEnabled(false);
    header->setVisible(true);
    header->setEnabled(true);
    // A cancelled rename, an empty text and an unchanged name end quietly; ShowRefusal is kept for
    // names the registry did not take.
    if (!accept || name.empty() || queryResult == nullptr) return;
    SetContainers& registry = queryResult->getSetContainers();
    if (container != nullptr && container->getDisplayName() == name) return;
    bool done = false;
    if (container != nullptr) {
        // The class is tested again, since the column may have been given another container while
        // the edit was open.
        done = container->identifier().userClass != 0 && registry.renameContainer(container, name);
    } else if (AttributesContainerBase* made = registry.createUserClassContainer(kSetContainerCode, name)) {
        // Goes through the normal path with the new id, so that listener, header text and lists
        // are set up as for any other container.
        SetContainer(made->id);
        done = true;
    }
    if (!done) ShowRefusal("Can't rename to " + name + ".");
}

// Shows the first lists and fits header and host control to their total width. Left edges stay
// put; only right edges move.
void BrowserMultilistForm::layoutLists()
{
    if (lists[0] == nullptr) return;
    const int32_t shown = std::max(1, std::min(listCount, int32_t(lists.size())));
    // With a list width of 150 and a gap of 1, one list gives 150 and two give 2 * 150 + 1 = 301.
    const int32_t width = shown * listWidth + (shown - 1) * listGap;
    for (int32_t index = 0; index < int32_t(lists.size()); ++index)
        if (BrowserAttributesListControl* list = lists[size_t(index)]) list->setVisible(index < shown);
    if (header != nullptr) {
        OV::GP::Rect rect = header->getRect();
        rect.right = rect.left + width;
        header->setRect(rect);
    }
    if (hostControl != nullptr) {
        OV::GP::Rect rect = hostControl->getRect();
        // The host is resized only when its width differs, so rebinding with the same number of
        // lists leaves it alone.
        if (rect.width() != width) {
            rect.right = rect.left + width;
            hostControl->setRect(rect);
        }
    }
}

} // namespace BRWS
