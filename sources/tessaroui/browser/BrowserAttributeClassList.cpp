/*
 * Keeps the rows of one list, filled by list type from fixed group names or from the container
 * registry, and turns clicks and typed names into a chosen row. Each fill drops the choice and the
 * marks, so the caller has to set them again. A click chooses the row, sends the notice and then
 * tries the editor, which opens on the create row alone. A name typed there goes to the registry,
 * and the new class is chosen with the same notice as a click. Class lists need SetQueryResult
 * first and stay empty without it.
 */
#include "tessaroui/browser/BrowserAttributeClassList.h"

#include "tessaroui/browser/BrowserAttributesListControl.h"
#include "tessaroui/database/DatabaseQueryResult.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/lists/ListEvents.h"

#include <set>

namespace BRWS {

void BrowserAttributeClassList::ClearRows()
{
    // The list type is kept, so GetListType still answers with the last fill.
    rows.clear();
    chosenRow = -1;
    invalidate(kAllDirty);
}

namespace {

BrowserAttributeClassList::Row textRow(std::string text)
{
    BrowserAttributeClassList::Row row;
    row.text = std::move(text);
    return row;
}

} // namespace

void BrowserAttributeClassList::addContainerRow(const AttributesContainerBase* container)
{
    // A registry look-up that finds nothing gives null and so adds no row.
    if (container == nullptr) return;
    Row row;
    row.text = container->getDisplayName();
    row.hasContainer = true;
    // The row keeps the identifier, not the pointer, so it can outlast the container; users of the
    // row look the container up again.
    row.identifier = container->identifier();
    rows.push_back(std::move(row));
}

void BrowserAttributeClassList::FillClassList(int32_t type)
{
    rows.clear();
    chosenRow = -1;
    switch (type) {
    case kStandardGroup:
        rows.push_back(textRow("Standard"));
        rows.push_back(textRow("User"));
        break;
    case kInfoAndStandardGroups:
        rows.push_back(textRow("Info"));
        rows.push_back(textRow("Standard"));
        rows.push_back(textRow("User"));
        break;
    default: {
        if (queryResult == nullptr) break;
        SetContainers& registry = queryResult->getSetContainers();
        // Held to the end of this case, as long as the found pointers are in use.
        std::lock_guard lock(registry.getMutex());
        if (type == kStandardClasses) {
            // Trees and classes in id order.
            std::set<int32_t> ids = registry.getTreeIds();
            for (int32_t id : registry.getClassIds())
                ids.insert(id);
            // The set merges both kinds: trees 5 and 9 with classes 2 and 7 come out as 2, 5, 7,
            // 9.
            for (int32_t id : ids) {
                // A tree is offered as it is, a class only when it has a definition. A null
                // container fails both tests.
                const AttributesContainerBase* container = registry.findContainer(id);
                if (dynamic_cast<const AttributesTreesContainer*>(container) != nullptr ||
                    (container != nullptr && container->getDefinition() != nullptr))
                    addContainerRow(container);
            }
        } else if (type == kUserClasses) {
            for (int32_t id : registry.getUserClassIds())
                addContainerRow(registry.findContainer(id));
            // This row is added even when the user has no classes yet. It has no container, so the
            // form shows no column for it.
            Row create = textRow(kCreateNewText);
            create.createsClass = true;
            rows.push_back(std::move(create));
        } else if (type == kInfoClasses) {
            if (const auto* info = dynamic_cast<const InfoContainer*>(registry.findContainer(kInfoContainerId)))
                for (const PropertyVariantContainer* property : info->shownValues)
                    addContainerRow(property);
        }
    }
    }
    // IsCreateRow and the form's group numbering depend on this type, so it must change together
    // with the rows.
    listType = type;
    invalidate(kAllDirty);
}

void BrowserAttributeClassList::SetRowTick(int32_t row, int32_t tick)
{
    // The form sets the marks of all rows on each selection change; equal marks stop here without
    // a repaint.
    if (row < 0 || row >= getRowCount() || rows[size_t(row)].tick == tick) return;
    rows[size_t(row)].tick = tick;
    invalidate(kAllDirty);
}

void BrowserAttributeClassList::ChooseRow(int32_t row)
{
    chosenRow = row >= 0 && row < getRowCount() ? row : -1;
    invalidate(kAllDirty);
}

bool BrowserAttributeClassList::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const OV::GP::Rect& view = getView();
        // The right and bottom edges lie outside: a view from 0 to 100 takes x from 0 to 99.
        const bool inRows = mouse.x >= view.left && mouse.x < view.right && mouse.y >= view.top && mouse.y < view.bottom;
        if (inRows && mouse.button == OV::UIA::kLeftButton) {
            // A quick second click chooses again.
            if (mouse.click != OV::UIA::kButtonDown && mouse.click != OV::UIA::kDoubleClick) return true;
            const int32_t row = getRowAt(mouse.y);
            // A click below the last row is used up and leaves the choice as it was.
            if (row < 0 || row >= getRowCount()) return true;
            ChooseRow(row);
            // Sent after the row is chosen, so listeners already find it in GetChosenRow, and
            // before the editor opens.
            sendNotice(OV::VUX::ListNotice::kRowSelected, row, 0);
            startEditing(row, 0);
            return true;
        }
    }
    return ListControlDefImpl::onEvent(event, record, extra);
}

std::string BrowserAttributeClassList::RowText(int32_t row) const
{
    return row >= 0 && row < getRowCount() ? rows[size_t(row)].text : std::string();
}

bool BrowserAttributeClassList::IsCreateRow(int32_t row) const
{
    return listType == kUserClasses && row >= 0 && row < getRowCount() && rows[size_t(row)].createsClass;
}

void BrowserAttributeClassList::OnNameTyped(const std::string& name)
{
    const AttributesContainerBase* made =
        queryResult != nullptr ? queryResult->getSetContainers().createUserClassContainer(kSetContainerCode, name)
                               : nullptr;
    // Null means a refusal by the registry or that no query result is connected.
    if (made == nullptr) {
        ShowRefusal("Can't create " + name + ".");
        return;
    }
    // The refill decides the new row's place, so the class is found by identifier afterwards.
    const AttributesContainerIdentifier identifier = made->identifier();
    FillClassList(kUserClasses);
    for (int32_t row = 0; row < getRowCount(); ++row)
        if (rows[size_t(row)].hasContainer && rows[size_t(row)].identifier == identifier) {
            ChooseRow(row);
            sendNotice(OV::VUX::ListNotice::kRowSelected, row, 0);
        }
}

void BrowserAttributeClassList::paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column,
                                          const OV::GP::Rect& rect)
{
    // The cell is painted first, as the mark goes on top of it.
    ListControlDefImpl::paintCell(picture, row, column, rect);
    if (row >= 0 && row < getRowCount()) PaintTickMark(picture, rect, rows[size_t(row)].tick);
}

} // namespace BRWS
