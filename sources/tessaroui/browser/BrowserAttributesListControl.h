#pragma once
// One list of an attribute column in the database tab: the values of one
// container (the members of a class, the values of a property, one level of
// a tree). A click ticks or unticks a value; the ticks become the list's
// query term, narrow the columns to its right and run the search again. A
// tick in a tree's first level shows the members of the ticked levels in the
// second. On the editing page the list shows instead, per value, whether
// none, all or some of the selected items carry it, and a click gives the
// value to all of them or takes it away; the items change only as pending
// edits. There a class of the user's and a property end with "(Create new
// ...)", which names a new member or value in place and gives it to the
// selected items. Results
// dragged from the results list onto a value take it (or, when all of them
// carry it, lose it) at once. A value of a class or a tree level dragged
// onto a list of a user's class joins that class, whose list keeps its ticks;
// the press that began such a drag ticks nothing. UI thread.

#include "tessaroui/browser/BrowserAttributeRowsList.h"
#include "tessaroui/database/AttributeColumns.h"
#include "tessaroui/database/AttributesContainers.h"
#include "tessaroui/database/BrowserBroadcast.h"
#include "tessaroui/database/DatabaseQueryResult.h"
#include "tessaroui/database/ItemSelectionManager.h"
#include "tessaroui/widgets/BrowserResultsList.h"

#include <string>
#include <vector>

namespace OV::UIA {
struct Event;
}

namespace BRWS {

class DBAttributesData;

class BrowserAttributesListControl : public BrowserAttributeRowsList,
                                     public AttributeColumnList,
                                     public Broadcast::Listener,
                                     public ItemSelectionManager::Listener {
public:
    static const char* getTypeName() { return "BrowserAttributesListControl"; }
    enum SelectionMode : int32_t { kSingleSelect = 1, kMultiSelect = 2 };

    BrowserAttributesListControl();
    ~BrowserAttributesListControl() override;

    void SetQueryResult(DatabaseQueryResult* result);
    void SetResultsActions(BrowserResultsActions* actions) { resultsActions = actions; }
    // Null for searching; set before a container is bound.
    void SetEditSelection(ItemSelectionManager* selection) { editSelection = selection; }
    bool IsEditing() const { return editSelection != nullptr; }
    // ItemAttributesMap::Tick of a row; none outside the list or while searching.
    int32_t GetRowTick(int32_t row) const;
    void BindContainer(AttributesContainerBase* shown);
    void DetachFromContainer();
    AttributesContainerBase* GetContainer() const { return container; }
    // Joins the query (as one of its sources) and the column chain at a position.
    void SetListActive(bool active, int32_t position);
    bool IsListActive() const { return source.isColumn(); }
    void SetSelectionMode(int32_t mode) { source.selectionMode = mode; }
    int32_t GetSelectionMode() const { return source.selectionMode; }
    void SetCombinationMode(int32_t mode) { source.setCombineKind(mode); }
    int32_t GetCombinationMode() const { return source.getCombineKind(); }
    // Row operations; rows outside the list are ignored.
    void ToggleRow(int32_t row, bool on);
    void ClearTicks();
    std::vector<std::string> GetTickedTexts() const;
    // Ticks the rows of these texts (the first of equal ones), silently.
    void TickTexts(const std::vector<std::string>& texts);
    // Ticks set without a click reach the query and the tree's next level.
    void PublishTicks();
    // The row at a height that the user's attribute menu is for (a member of
    // a user's class, not the create row), or -1. While searching it is
    // ticked alone.
    int32_t TakeUserAttributeRowAt(int32_t y);
    std::string GetRowValue(int32_t row) const;

    // Broadcast::Listener: the container changed (or went, with null).
    void onBroadcast(Broadcast* source) override;
    // ItemSelectionManager::Listener: the ticks follow the selected items.
    void onSelectionChanged(ItemSelectionManager& manager) override;

    // The list.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    int32_t getRowCount() const override { return static_cast<int32_t>(rows.size()); }
    bool isRowSelected(int32_t row) const override;
    void storeRowSelected(int32_t row, bool selected) override;
    bool IsCreateRow(int32_t row) const override;
    // Results drop on a value, not between values.
    int32_t getDropMarker() const override { return 2; }
    bool acceptsDropOnCell(int32_t, int32_t) const override { return true; }
    bool notify(int32_t code, OV::VUX::ListEventInfo& info) override;
    void paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect) override;

    // AttributeColumnList.
    int32_t getListKind() const override { return contentKind; }
    int32_t getColumnPosition() const override { return source.getColumnPosition(); }
    const std::vector<std::string>& getTextEntries() const override { return attributeNames; }
    const std::vector<int32_t>& getIdEntries() const override { return propertyValueIds; }
    std::vector<std::pair<int32_t, std::string>> getTickedRows() const override;
    int32_t getPropertyKey() const override;
    const OV::DB::Query& getColumnQuery() const override { return source.query; }
    void showColumnState(const ColumnState& state) override;

protected:
    std::string RowText(int32_t row) const override;
    // The new member joins the user's class and the selected items.
    void OnNameTyped(const std::string& name) override;

private:
    struct Row {
        std::string text;
        std::string value; // the attribute text
        int32_t property = -1;
        bool ticked = false;
        int32_t tick = 0;
        bool createsValue = false;
    };
    enum ContentKind : int32_t { kAttributes = 0, kProperties = 1, kNothing = 3 };

    void showContainer();
    void showAttributes(const std::vector<std::string>& names);
    void showPropertyValues(const std::vector<int32_t>& ids);
    void publishSelection(bool silent);
    // What a left click (press and release on the same row) does.
    void clickRow(int32_t row, uint32_t modifiers);
    // Results of the results list dragged over a value that they may take.
    bool acceptsResultsDrop(OV::UIA::Event& drag, int32_t row) const;
    // A value of a class or a tree level dragged away as its name.
    bool startAttributeDrag(int32_t row);
    // A list of a user's class takes a name it does not hold yet.
    bool acceptsAttributeName(const DBAttributesData& name) const;
    // A first tree level hands its ticks to the level below.
    void showTreeChildren();
    int32_t entryIndexOf(const Row& row) const;
    void refreshTicks();
    // The row's value given to every selected item, or taken from them all.
    void toggleValue(int32_t row);
    // A value typed into the create row of a property: made in the database
    // when new, listed before the create row and given to the selected items.
    void addPropertyValue(const std::string& text);

    DatabaseQueryResult* queryResult = nullptr;
    ItemSelectionManager* editSelection = nullptr;
    BrowserResultsActions* resultsActions = nullptr;
    AttributesContainerBase* container = nullptr;
    AttributeListQuerySource source;
    std::vector<std::string> attributeNames;
    std::vector<int32_t> propertyValueIds;
    std::vector<Row> rows;
    int32_t contentKind = kNothing;
    // The row pressed, acted on at its release unless a drag began.
    struct PendingClick {
        int32_t row = -1;
        uint32_t modifiers = 0;
    };
    PendingClick pendingClick;
};

// A property value as the lists show it: numbers in decimal, lists joined
// by ", ", dates as local "YYYY-MM-DD HH:MM".
std::string PropertyValueText(int32_t property);

} // namespace BRWS
