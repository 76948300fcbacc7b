/*
 * Links the two lists of the editing page: a chosen group refills the class list, and a chosen
 * class puts its container's column into the edit form. Connect may come before or after
 * initialize, since both hand the query result to the lists. StartEditing then fills the groups,
 * and later choices arrive as row notices in onControlEvent. Changes to the chosen container or to
 * the selected items come back through the listener methods, which refill the rows or renew their
 * marks. While updateDepth is above zero, container broadcasts are ignored, so the form does not
 * answer its own work.
 */
#include "tessaroui/browser/BrowserAttributeClassForm.h"

#include "tessaroui/browser/BrowserAttributeClassList.h"
#include "tessaroui/browser/BrowserMultilistForm.h"
#include "tessaroui/browser/BrowserSaveAttributesForm.h"
#include "tessaroui/database/DatabaseQueryResult.h"

#include "vux/core/src/lists/ListEvents.h"

namespace BRWS {

BrowserAttributeClassForm::~BrowserAttributeClassForm()
{
    // Runs again after release() without effect, because the first pass cleared the listening flag
    // and the container pointer. Without it the selection or the container could still hold this
    // form as a listener after its end.
    DetachFromSelection();
}

void BrowserAttributeClassForm::initialize()
{
    if (isInitialised()) return;
    Form::initialize();
    // The cast gives null when the control is absent or of another class, so the other methods
    // test both pointers before use.
    groupList = dynamic_cast<BrowserAttributeClassList*>(findControl(kGroupListId));
    classList = dynamic_cast<BrowserAttributeClassList*>(findControl(kClassListId));
    for (BrowserAttributeClassList* list : {groupList, classList})
        if (list != nullptr) {
            list->addListener(this);
            list->SetQueryResult(queryResult);
        }
}

void BrowserAttributeClassForm::release()
{
    DetachFromSelection();
    Form::release();
}

void BrowserAttributeClassForm::Connect(DatabaseQueryResult* result, ItemSelectionManager* manager,
                                        BrowserSaveAttributesForm* form)
{
    // The pointers are borrowed and never deleted here. Listening to the selection starts later,
    // in SelectClassRow.
    queryResult = result;
    selection = manager;
    editForm = form;
    for (BrowserAttributeClassList* list : {groupList, classList})
        if (list != nullptr) list->SetQueryResult(result);
}

void BrowserAttributeClassForm::StartEditing(bool severalItems)
{
    if (groupList == nullptr || classList == nullptr) return;
    groupList->ClearRows();
    classList->ClearRows();
    groupList->FillClassList(severalItems ? BrowserAttributeClassList::kInfoAndStandardGroups
                                          : BrowserAttributeClassList::kStandardGroup);
    rememberedGroupRow = 0;
    SelectClassGroup(0);
    // This row comes from the last class chosen, 0 at first. If the refilled list has no such row,
    // SelectClassRow chooses none.
    SelectClassRow(rememberedClassRow);
}

void BrowserAttributeClassForm::DetachFromSelection()
{
    if (selection != nullptr && listening) selection->removeListener(this);
    listening = false;
    forgetContainer();
}

void BrowserAttributeClassForm::forgetContainer()
{
    // The form may hold a container without listening to it, since chooseClass registers only when
    // a column shows it.
    if (chosenContainer != nullptr && chosenContainer->notifier.isListening(this))
        chosenContainer->notifier.removeListener(this);
    chosenContainer = nullptr;
}

void BrowserAttributeClassForm::SelectClassGroup(int32_t row)
{
    if (groupList == nullptr || classList == nullptr) return;
    // A negative row, or one past the end, falls back to the first group.
    int32_t chosen = row < 0 ? 0 : row;
    if (chosen >= groupList->getRowCount()) chosen = 0;
    groupList->ChooseRow(chosen);
    classList->setVisible(true);
    classList->setEnabled(true);
    // "Info" leads the groups only when several items are edited; "User" ends them.
    const bool withInfo = groupList->GetListType() == BrowserAttributeClassList::kInfoAndStandardGroups;
    // Brings both group lists to one numbering. With "Info" the rows 0, 1 and 2 stay as they are;
    // without it row 0, "Standard", becomes 1 and row 1, "User", becomes 2.
    const int32_t group = withInfo ? chosen : chosen + 1;
    classList->FillClassList(group == 0   ? BrowserAttributeClassList::kInfoClasses
                             : group == 1 ? BrowserAttributeClassList::kStandardClasses
                                          : BrowserAttributeClassList::kUserClasses);
    rememberedGroupRow = chosen;
}

void BrowserAttributeClassForm::SelectClassRow(int32_t row)
{
    if (classList == nullptr || !classList->isVisible()) return;
    // Showing a container can make it broadcast; the raised depth keeps onBroadcast from refilling
    // the rows in the middle of this choice.
    ++updateDepth;
    DetachFromSelection();
    if (row >= 0 && row < classList->getRowCount()) {
        classList->ChooseRow(row);
        chooseClass(row);
    } else {
        classList->ChooseRow(-1);
        chooseClass(-1);
    }
    // The selection is joined again even when no class is chosen, because the marks of all the
    // rows follow it.
    if (selection != nullptr && !listening) {
        listening = true;
        selection->addListener(this);
    }
    --updateDepth;
}

// Expects classList to be set, which SelectClassRow has checked. The old container is left first,
// so the form listens to one container at most.
void BrowserAttributeClassForm::chooseClass(int32_t row)
{
    forgetContainer();
    if (editForm == nullptr || queryResult == nullptr) return;
    const bool hasContainer = row >= 0 && row < classList->getRowCount() && classList->GetRows()[size_t(row)].hasContainer;
    SetContainers& registry = queryResult->getSetContainers();
    // Id 0 stands for no container. Rows without one, such as the create row, end here and take
    // the column away.
    const int32_t id = hasContainer ? registry.getContainerId(classList->GetRows()[size_t(row)].identifier) : 0;
    chosenContainer = id != 0 ? registry.getContainer(id) : nullptr;
    if (chosenContainer == nullptr) {
        editForm->RemoveColumn(BrowserSaveAttributesForm::kColumnSlot);
        return;
    }
    // Set only once a container was found, so choosing the create row leaves the remembered row
    // alone.
    rememberedClassRow = row;
    BrowserMultilistForm* column = editForm->ShowContainer(id);
    if (column != nullptr && !chosenContainer->notifier.isListening(this)) chosenContainer->notifier.addListener(this, false);
}

bool BrowserAttributeClassForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ListNotice::kRowSelected || data == nullptr) return false;
    const int32_t row = static_cast<const OV::VUX::ListEventInfo*>(data)->row;
    if (controlId == kClassListId) {
        SelectClassRow(row);
        return true;
    }
    if (controlId == kGroupListId) {
        // A row number means another class in another group, so a new group starts again from its
        // first class.
        rememberedClassRow = 0;
        SelectClassGroup(row);
        SelectClassRow(rememberedClassRow);
        return true;
    }
    return false;
}

void BrowserAttributeClassForm::onBroadcast(Broadcast* source)
{
    if (source == nullptr) {
        // The class went: nothing is chosen, and nothing to leave.
        chosenContainer = nullptr;
        if (classList != nullptr) classList->ChooseRow(-1);
        if (editForm != nullptr) editForm->RemoveColumn(BrowserSaveAttributesForm::kColumnSlot);
        return;
    }
    if (updateDepth > 0 || chosenContainer == nullptr) return;
    // Its name or members changed: the rows again, the class still chosen.
    // Its column hears the change itself; binding it again would be told again.
    ++updateDepth;
    // Refilling renumbers the rows and clears the choice. The identifier finds the class again,
    // for example when it moved from row 2 to row 4.
    const AttributesContainerIdentifier chosen = chosenContainer->identifier();
    SelectClassGroup(rememberedGroupRow);
    if (classList != nullptr)
        for (int32_t index = 0; index < classList->getRowCount(); ++index)
            if (const BrowserAttributeClassList::Row& row = classList->GetRows()[size_t(index)];
                row.hasContainer && row.identifier == chosen) {
                classList->ChooseRow(index);
                rememberedClassRow = index;
            }
    // Refilled rows start with a zero tick, so their marks must be worked out again.
    refreshTicks();
    --updateDepth;
}

void BrowserAttributeClassForm::onSelectionChanged(ItemSelectionManager&)
{
    refreshTicks();
}

// The container's strongest mark. It reads the selection without a test, so the caller must have
// checked that pointer.
int32_t BrowserAttributeClassForm::tickOfContainer(const AttributesContainerBase* container) const
{
    int32_t tick = ItemAttributesMap::kTickNone;
    // "All" replaces whatever is there, "some" only a zero mark: values marked some, all, some
    // give all. One value carried by every selected item is therefore enough to mark the class as
    // all.
    const auto take = [&tick](int32_t next) {
        if (next == ItemAttributesMap::kTickAll || (next == ItemAttributesMap::kTickSome && tick == 0)) tick = next;
    };
    if (const auto* names = dynamic_cast<const AttributeClassContainer*>(container)) {
        for (const std::string& name : names->allValues)
            take(selection->attributeTick(name));
    } else if (const auto* tree = dynamic_cast<const AttributesTreesContainer*>(container)) {
        for (const AttributesTreeSubAttributesContainer* level : tree->allValues)
            if (level != nullptr)
                for (const std::string& name : level->allValues)
                    take(selection->attributeTick(name));
    } else if (const auto* property = dynamic_cast<const PropertyVariantContainer*>(container)) {
        // Only values counted among the selected items are asked for; a property key without
        // counts leaves the mark at none.
        const auto ofKey = selection->propertyCounts.find(property->keyId);
        if (ofKey != selection->propertyCounts.end())
            for (const auto& [value, count] : ofKey->second)
                take(selection->propertyTick(property->keyId, value));
    }
    return tick;
}

void BrowserAttributeClassForm::refreshTicks()
{
    if (classList == nullptr || selection == nullptr || queryResult == nullptr) return;
    SetContainers& registry = queryResult->getSetContainers();
    // The container pointers found below are used only while the registry's mutex is held.
    // FillClassList takes the same mutex and has let it go by the time onBroadcast gets here.
    std::lock_guard lock(registry.getMutex());
    for (int32_t row = 0; row < classList->getRowCount(); ++row) {
        const BrowserAttributeClassList::Row& shown = classList->GetRows()[size_t(row)];
        const AttributesContainerBase* container =
            shown.hasContainer ? registry.findContainer(registry.getContainerId(shown.identifier)) : nullptr;
        classList->SetRowTick(row, container != nullptr ? tickOfContainer(container) : ItemAttributesMap::kTickNone);
    }
}

} // namespace BRWS
