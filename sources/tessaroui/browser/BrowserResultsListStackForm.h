#pragma once
// The database tab's results area: the result list, and while attributes are
// edited either the form of the one item being edited or the list of the
// several ones. UI thread.

#include "vux/core/src/containers/StackedForm.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace BRWS {

class BrowserMultisaveList;
class BrowserResultsActions;
class BrowserResultsList;
class BrowserResultsListForm;
class DatabaseQueryResult;
class BrowserSingleSaveForm;
class SingleEditScrollForm;

class BrowserResultsListStackForm : public OV::VUX::StackedForm {
public:
    static constexpr const char* kTypeName = "BrowserResultsListStackForm";
    static constexpr int32_t kResultsFormId = 235;
    static constexpr int32_t kMultiEditFormId = 236;
    static constexpr int32_t kSingleEditFormId = 229;
    static constexpr int32_t kResultsListId = 3;
    static constexpr int32_t kMultisaveListId = 3;
    // The page shown: results before any editing, results after editing,
    // one item, several items.
    enum Page : int32_t { kFirstResults = 0, kResults = 1, kSingleItem = 2, kSeveralItems = 3 };

    BrowserResultsListStackForm();
    ~BrowserResultsListStackForm() override;

    void initialize() override;
    void release() override;

    // The Edit command: the selected results become the items edited; nothing
    // happens without a selection.
    void ShowItemEditor();
    // Editing ended.
    void ShowResultsPage();
    // Editing ends with the changes kept: the single item's form writes them.
    void ApplySingleItemEdits();
    void WireResultsPage(DatabaseQueryResult* queryResult, BrowserResultsActions* actions);

    BrowserResultsList* GetResultsList() const { return resultsList; }
    BrowserResultsListForm* GetResultsForm() const { return resultsPage.get(); }
    BrowserMultisaveList* GetMultisaveList() const { return multisaveList; }
    BrowserSingleSaveForm* GetSingleSaveForm() const { return singleSaveForm; }
    const std::vector<int32_t>& GetEditItems() const { return editItems; }
    Page GetPage() const { return page; }

private:
    std::unique_ptr<BrowserResultsListForm> resultsPage;
    std::unique_ptr<OV::VUX::Form> multiEditPage;
    std::unique_ptr<SingleEditScrollForm> singleEditPage;
    BrowserResultsList* resultsList = nullptr;
    BrowserMultisaveList* multisaveList = nullptr;
    BrowserSingleSaveForm* singleSaveForm = nullptr;
    std::vector<int32_t> editItems;
    Page page = kFirstResults;
    bool pagesAdded = false;
};

} // namespace BRWS
