// The column chain of SetContainers: kept in column order, narrowed left to right.

#include "tessaroui/database/SetContainers.h"

#include "tslibs/attributedb/Database.h"

#include <algorithm>

namespace BRWS {

namespace {

// Takes over the column's full entry list: texts for an attribute column, ids for a property
// column. Nothing is selected yet.
ColumnState stateOf(const AttributeColumnList& column)
{
    ColumnState state;
    state.kind = column.getListKind();
    if (state.kind == ColumnState::kAttributes) state.attributeEntries = column.getTextEntries();
    else state.propertyEntries = column.getIdEntries();
    return state;
}

} // namespace

// Inserts before the first column with a greater position, so equal positions keep the order of
// adding. With columns at 0 and 2, a new one at 1 lands between them and another at 2 goes last.
void SetContainers::addColumn(AttributeColumnList* column)
{
    if (column == nullptr || column->getListKind() > ColumnState::kProperties) return;
    const auto after = std::find_if(columns.begin(), columns.end(), [column](const AttributeColumnList* other) {
        return other->getColumnPosition() > column->getColumnPosition();
    });
    columns.insert(after, column);
}

void SetContainers::removeColumn(AttributeColumnList* column)
{
    columns.remove(column);
}

bool SetContainers::hasColumn(const AttributeColumnList* column) const
{
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// The first column depends on the base terms alone; the others follow from its query.
void SetContainers::recomputeColumns()
{
    if (columns.empty()) return;
    resetFirstColumn();
    updateColumnsAfter(columns.front());
}

void SetContainers::resetFirstColumn()
{
    if (columns.empty()) return;
    std::vector<ColumnState> states{stateOf(*columns.front())};
    evaluateColumns(baseTerms, states);
    columns.front()->showColumnState(states.front());
}

// Builds the terms from the base and the queries of all columns up to and including the changed
// one, then updates only those to its right. If the second of three changed, the third is
// evaluated against the base plus two queries.
void SetContainers::updateColumnsAfter(AttributeColumnList* changed)
{
    std::vector<OV::DB::Query> terms = baseTerms;
    auto column = columns.begin();
    for (; column != columns.end(); ++column) {
        terms.push_back((*column)->getColumnQuery());
        if (*column == changed) break;
    }
    // A column that is not in the chain changes nothing.
    if (column == columns.end()) return;
    std::vector<AttributeColumnList*> later(std::next(column), columns.end());
    if (later.empty()) return;
    std::vector<ColumnState> states;
    OV::DB::Database& db = OV::DB::Database::instance();
    for (AttributeColumnList* list : later) {
        ColumnState state = stateOf(*list);
        for (const auto& [row, text] : list->getTickedRows()) {
            if (state.kind == ColumnState::kAttributes) {
                state.selectedAttributes.push_back(text);
                state.selectedIndices.insert(row);
                continue;
            }
            // The row's own id keeps numbers and dates exact; a row without
            // one is looked up by its text, never added: browsing writes nothing.
            const std::vector<int32_t>& ids = list->getIdEntries();
            const int32_t property = row >= 0 && size_t(row) < ids.size()
                                         ? ids[size_t(row)]
                                         : db.findProperty(list->getPropertyKey(), OV::DB::AttributeValue::text(text));
            // The row stays marked as selected even when no property was found; only ids from 0 up
            // join the selected properties.
            state.selectedIndices.insert(row);
            if (property >= 0) state.selectedProperties.push_back(property);
        }
        states.push_back(std::move(state));
    }
    evaluateColumns(terms, states);
    // states was filled in the order of later, so the same index pairs each state with its column.
    for (size_t index = 0; index < later.size(); ++index)
        later[index]->showColumnState(states[index]);
}

} // namespace BRWS
