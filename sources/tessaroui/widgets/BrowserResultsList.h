#pragma once
// The database tab's list of the items a search found: one row per item of
// the shared query result, columns chosen from the browser's column table.
// It keeps its selection by item, so that a new result keeps the items still
// in it; sorts through the owner's query; and keeps four column layouts and
// the last sort in the application's settings. Loading, dragging and the
// selection go to the owner. UI thread.

#include "tessaroui/widgets/ItemSelectionTarget.h"
#include "tslibs/attributedb/Query.h"
#include "tessaroui/widgets/ListControlFitCustomColumns.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EasyPopupMenuControl;

namespace BRWS {

// Which database item a row of a browser list shows.
class BrowserListData {
public:
    virtual ~BrowserListData() = default;
    virtual int32_t GetItemAt(int32_t row) const = 0;
};

// What the database tab does with the list's items.
class BrowserResultsActions {
public:
    virtual ~BrowserResultsActions() = default;
    virtual void LoadItems(const std::vector<int32_t>& items) = 0;
    virtual bool SaveItems(const std::vector<int32_t>& items) = 0;
    virtual void DragItems(const std::vector<int32_t>& items) = 0;
    virtual void EditItems() = 0;
    // Results dragged onto an attribute list: whether the selected ones may
    // take its values, then its value (an attribute text, or a property
    // value's id with an empty text) given to them all, or taken from them
    // when all carry it, into the database and their files at once.
    virtual bool BeginAttributeAssignment() = 0;
    virtual void AssignToSelectedItems(const std::string& attribute, int32_t propertyValue) = 0;
};

// The owner's query, run again in a new order.
class BrowserDBQueryResult {
public:
    virtual ~BrowserDBQueryResult() = default;
    virtual void SetOrdering(const OV::DB::QueryOrdering& ordering) = 0;
};

class BrowserResultsList : public ListControlFitCustomColumns, public BrowserListData {
public:
    static const char* getTypeName() { return "BrowserResultsList"; }
    static constexpr int32_t kLayoutCount = 4;
    static constexpr const char* kLayoutPrefix = "Version_005 ";

    BrowserResultsList();
    ~BrowserResultsList() override;

    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool notify(int32_t code, OV::VUX::ListEventInfo& info) override;

    void SetResults(std::shared_ptr<OV::DB::Query::Vector::Worker> result);
    const std::shared_ptr<OV::DB::Query::Vector::Worker>& GetResults() const { return results; }
    void SelectLayoutSet(int32_t index);
    void LoadSelected();
    void SelectAll();
    void GetSelectedItems(std::vector<int32_t>& out) const;
    int32_t GetItemAt(int32_t row) const override;

    void SetQueryOwner(BrowserDBQueryResult* owner) { queryOwner = owner; }
    void SetActions(BrowserResultsActions* owner) { actions = owner; }
    void SetSelectionTarget(std::function<ItemSelectionTarget*()> target) { selectionTarget = std::move(target); }

    // The settings as attach reads them and detach writes them.
    void LoadSettings();
    void SaveSettings();

    int32_t getRowCount() const override;
    bool isRowSelected(int32_t row) const override;
    void storeRowSelected(int32_t row, bool selected) override;
    std::string getColumnTitle(int32_t dataColumn) const override;
    void getCell(int32_t row, int32_t dataColumn, OV::VUX::AlphaNumericalValue& value) const override;
    int32_t getColumnKind(int32_t dataColumn) const override;
    void getCellText(int32_t row, int32_t column, std::string& text) const override;
    bool isColumnResizable(int32_t column) const override { return column >= 0; }
    void sortRows(const std::vector<SortKey>& criteria) override;

    // The column chooser: one check entry per table column, its id the
    // column's; the column under x is remembered for the choice.
    void BuildColumnMenu(::EasyPopupMenuControl& menu, int32_t x);
    // A chooser's entry: the column shown or hidden; shown, it stands where
    // the chooser was opened.
    void ChooseMenuColumn(int32_t columnId);

    int32_t GetFocusItem() const { return focusItem; }
    int32_t GetSortMarker(int32_t position) const { return sortMarkers[size_t(position)]; }
    const std::string& GetLayoutText(int32_t index) const { return layouts[size_t(index)]; }

private:
    void sortChanged();
    void tellOwner();
    // The defaults of layout `index`: Name, and Bank for the first, Comment for the others.
    void applyDefaultLayout(int32_t index);

    std::shared_ptr<OV::DB::Query::Vector::Worker> results;
    std::map<int32_t, int32_t> selection;
    int32_t focusItem = -1;
    int32_t menuColumnId = -1;
    uint8_t selectionChanged = 0;
    std::array<std::string, kLayoutCount> layouts;
    std::array<uint8_t, kLayoutCount> layoutUserSized{};
    int32_t currentLayout = 0;
    std::array<int32_t, 9> sortMarkers{2, 2, 2, 2, 2, 2, 2, 2, 2};
    BrowserDBQueryResult* queryOwner = nullptr;
    BrowserResultsActions* actions = nullptr;
    std::function<ItemSelectionTarget*()> selectionTarget;
};

} // namespace BRWS
