#pragma once
// The cascade of the database tab's attribute columns: each column offers
// only the values that still occur among the items of the base query and the
// ticks of the columns to its left. One pass builds a state per column, runs
// them all through one narrower and hands each back to its list. UI thread.

#include "tslibs/attributedb/Query.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace BRWS {

struct ColumnState {
    enum Kind : int32_t { kAttributes = 0, kProperties = 1, kKeyValues = 2 };

    std::vector<std::string> attributeEntries;
    std::vector<int32_t> propertyEntries;
    std::string keyPath;
    std::vector<std::string> valueEntries;
    std::vector<std::string> selectedAttributes;
    std::vector<int32_t> selectedProperties;
    std::vector<std::string> selectedValues;
    std::set<int32_t> selectedIndices;
    int32_t combineKind = OV::DB::Query::kOr;
    int32_t anchor = 0;
    int32_t kind = kAttributes;

    // Keeps the ticks still offered, at their new rows.
    void restoreSelection();
    // The node becomes the ticks' term; unchanged without ticks.
    void computeTerm(OV::DB::Query& node) const;
    void clear();
};

// What a column's list control offers the cascade.
class AttributeColumnList {
public:
    virtual ~AttributeColumnList() = default;
    // 0 texts, 1 property ids; larger is no column.
    virtual int32_t getListKind() const = 0;
    virtual int32_t getColumnPosition() const = 0;
    virtual const std::vector<std::string>& getTextEntries() const = 0;
    virtual const std::vector<int32_t>& getIdEntries() const = 0;
    // The ticked rows, by their index in the entries, with their texts.
    virtual std::vector<std::pair<int32_t, std::string>> getTickedRows() const = 0;
    // The key of the property container shown (kind 1); -1 otherwise.
    virtual int32_t getPropertyKey() const = 0;
    // The term of this column's ticks.
    virtual const OV::DB::Query& getColumnQuery() const = 0;
    virtual void showColumnState(const ColumnState& state) = 0;
};

void evaluateColumns(const std::vector<OV::DB::Query>& terms, std::vector<ColumnState>& states);

} // namespace BRWS
