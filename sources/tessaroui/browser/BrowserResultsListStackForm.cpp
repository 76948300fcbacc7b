/*
 * Switches the results area between three pages that this form owns: the result list, a form for
 * one item and a list for several. initialize() adds the pages once and caches raw pointers to
 * controls inside them; release() clears those pointers. ShowItemEditor keeps the selected ids in
 * editItems and shows the page that fits their number, and ShowResultsPage leads back.
 */
#include "tessaroui/browser/BrowserResultsListStackForm.h"

#include "tessaroui/browser/BrowserResultsListForm.h"
#include "tessaroui/browser/BrowserSingleSaveForm.h"
#include "tessaroui/database/DatabaseQueryResult.h"
#include "tessaroui/widgets/BrowserMultisaveList.h"
#include "tessaroui/widgets/BrowserResultsList.h"

namespace BRWS {

BrowserResultsListStackForm::BrowserResultsListStackForm()
    : resultsPage(std::make_unique<BrowserResultsListForm>())
    , multiEditPage(std::make_unique<OV::VUX::Form>())
    , singleEditPage(std::make_unique<SingleEditScrollForm>())
{
}

BrowserResultsListStackForm::~BrowserResultsListStackForm()
{
    // The pages go before this form's base lets go of them.
    removeAllForms();
}

void BrowserResultsListStackForm::initialize()
{
    StackedForm::initialize();
    if (pagesAdded)
        return;
    // release() resets the flag, so pages are appended again after it, but a repeated initialize()
    // alone does not add them twice.
    pagesAdded = true;
    const std::pair<OV::VUX::Form*, int32_t> pages[] = {
        {multiEditPage.get(), kMultiEditFormId}, {singleEditPage.get(), kSingleEditFormId}, {resultsPage.get(), kResultsFormId}};
    for (const auto& [form, id] : pages) {
        form->setResourceManager(getResourceManager());
        appendFormFromResource(form, id, false);
    }
    showForm(kResultsFormId);
    // The pages came after this form was sized.
    StackedForm::setSize(getSize());
    resultsList = resultsPage->GetList();
    multisaveList = dynamic_cast<BrowserMultisaveList*>(
        multiEditPage->findControlOfType(kMultisaveListId, BrowserMultisaveList::getTypeName()));
    singleSaveForm = singleEditPage->GetEditForm();
}

void BrowserResultsListStackForm::release()
{
    removeAllForms();
    pagesAdded = false;
    resultsList = nullptr;
    multisaveList = nullptr;
    singleSaveForm = nullptr;
    StackedForm::release();
}

void BrowserResultsListStackForm::ShowItemEditor()
{
    std::vector<int32_t> selected;
    if (resultsList != nullptr)
        resultsList->GetSelectedItems(selected);
    if (selected.empty())
        return;
    editItems = std::move(selected);
    // Ids {7, 9} open the page for several items, {7} alone loads item 7 into the single form.
    if (editItems.size() >= 2) {
        if (multisaveList != nullptr) {
            multisaveList->SetItemIds(&editItems);
            multisaveList->invalidate(OV::VUX::Control::kAllDirty);
        }
        showForm(kMultiEditFormId);
        page = kSeveralItems;
        return;
    }
    if (singleSaveForm != nullptr)
        singleSaveForm->LoadItemInfo(editItems.front());
    showForm(kSingleEditFormId);
    page = kSingleItem;
}

void BrowserResultsListStackForm::ShowResultsPage()
{
    showForm(kResultsFormId);
    // The list was handed the address of editItems, so it lets go of it before the vector is
    // cleared.
    if (multisaveList != nullptr)
        multisaveList->SetItemIds(nullptr);
    editItems.clear();
    page = kResults;
}

void BrowserResultsListStackForm::ApplySingleItemEdits()
{
    // Has to run before ShowResultsPage, which changes page and so would turn this into a no-op.
    if (page == kSingleItem && singleSaveForm != nullptr)
        singleSaveForm->SaveIfChanged();
}

void BrowserResultsListStackForm::WireResultsPage(DatabaseQueryResult* queryResult, BrowserResultsActions* actions)
{
    resultsPage->Wire(queryResult, actions);
    // resultsList is set by initialize(); until then only the page form gets wired.
    if (resultsList == nullptr)
        return;
    resultsList->SetQueryOwner(queryResult);
    resultsList->SetActions(actions);
}

} // namespace BRWS
