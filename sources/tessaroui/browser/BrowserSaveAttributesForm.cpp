/*
 * Runs the attribute editing page: a class form in a host control, and a value column that
 * ShowContainer makes on first use and reuses afterwards. Connect comes after initialize(), which
 * finds the class form, and before ShowContainer, which needs the query result. DetachFromDatabase
 * ends a round of editing by taking container and selection away from the lists. The page form at
 * the end finds the editing form and stretches it over its own area.
 */
#include "tessaroui/browser/BrowserSaveAttributesForm.h"

#include "tessaroui/browser/BrowserAttributeClassForm.h"
#include "tessaroui/browser/BrowserMultilistForm.h"
#include "tessaroui/database/DatabaseQueryResult.h"

#include "vux/core/src/containers/SubFormControl.h"

namespace BRWS {

void BrowserSaveAttributesForm::initialize()
{
    if (isInitialised()) return;
    BrowserAttributesFormBase::initialize();
    classFormControl = findControl(kClassFormControl);
    if (auto* host = dynamic_cast<OV::VUX::SubFormControl*>(classFormControl)) {
        classForm = dynamic_cast<BrowserAttributeClassForm*>(host->getSubForm());
        if (classForm != nullptr) classForm->initialize();
    }
}

void BrowserSaveAttributesForm::setSize(OV::UIA::Size size)
{
    BrowserAttributesFormBase::setSize(size);
    // The class lists always have the full height.
    if (classFormControl != nullptr) {
        OV::GP::Rect rect = classFormControl->getRect();
        // Two pixels stay free below, and the height is at least 1: top 10 in a height of 300
        // gives bottom 298, in a height of 5 it gives 11.
        const int32_t bottom = std::max(rect.top + 1, size.height - 2);
        if (rect.bottom != bottom) {
            rect.bottom = bottom;
            classFormControl->setRect(rect);
        }
    }
}

void BrowserSaveAttributesForm::Connect(DatabaseQueryResult* result, ItemSelectionManager* manager)
{
    SetQueryResult(result);
    selection = manager;
    if (classForm != nullptr) classForm->Connect(result, manager, this);
}

void BrowserSaveAttributesForm::RemoveColumn(int32_t)
{
    if (!columns.empty()) BrowserAttributesFormBase::RemoveColumn(kColumnSlot);
}

BrowserMultilistForm* BrowserSaveAttributesForm::ShowContainer(int32_t containerId)
{
    BrowserMultilistForm* column = columns.empty() ? AddColumn(kColumnSlot) : columns.front();
    if (column == nullptr || queryResult == nullptr) return nullptr;
    {
        // The Info classes offer every value stored, read again each time editing starts.
        SetContainers& registry = queryResult->getSetContainers();
        // The lock covers finding and filling the container and ends with this block, before the
        // column is given the container.
        std::lock_guard lock(registry.getMutex());
        auto* property = dynamic_cast<PropertyVariantContainer*>(registry.findContainer(containerId));
        // A list that already has values is not read again, so going back to a class within one
        // round costs no second query.
        if (property != nullptr && property->infoProperty != 0 && property->shownValues.empty())
            property->fillFromDatabase();
    }
    column->SetEditSelection(selection);
    column->SetContainer(containerId);
    LayoutColumns();
    return column;
}

void BrowserSaveAttributesForm::DetachFromDatabase()
{
    if (classForm != nullptr) classForm->DetachFromSelection();
    // The lists may outlive the selection: they forget it until shown again.
    for (BrowserMultilistForm* column : columns) {
        column->Detach();
        column->SetEditSelection(nullptr);
    }
    if (queryResult != nullptr) queryResult->getSetContainers().clearInfoLists();
}

void BrowserSaveAttributesBGForm::initialize()
{
    if (isInitialised()) return;
    Form::initialize();
    editFormControl = findControl(kEditFormControl);
    if (auto* host = dynamic_cast<OV::VUX::SubFormControl*>(editFormControl)) {
        editForm = dynamic_cast<BrowserSaveAttributesForm*>(host->getSubForm());
        editFormLeft = host->getRect().left;
        if (editForm != nullptr) editForm->initialize();
    }
}

void BrowserSaveAttributesBGForm::setSize(OV::UIA::Size size)
{
    Form::setSize(size);
    if (editFormControl == nullptr) return;
    // The left edge stays where it was when initialize() read it, and neither side drops below 1:
    // with left 8, a size of 0 by 0 gives {8, 0, 9, 1}.
    const OV::GP::Rect wanted{editFormLeft, 0, std::max(editFormLeft + 1, size.width), std::max(1, size.height)};
    if (editFormControl->getRect() != wanted) editFormControl->setRect(wanted);
}

} // namespace BRWS
