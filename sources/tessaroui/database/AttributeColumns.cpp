/*
 * Refills a row of column states in vector order, keeps the ticks that are still on offer and
 * turns them into the query that narrows the next column. One query node and one narrower are
 * shared by the whole pass, so the order of the states decides the result. The caller sets kind,
 * keyPath, combineKind and the ticks with their rows beforehand; the entries, surviving ticks and
 * new rows come back in the same states.
 */
#include "tessaroui/database/AttributeColumns.h"

#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/QueryNarrower.h"

#include <algorithm>

namespace BRWS {

namespace {

// Walks the ticks and their old rows in step, so selected must be in ascending row order, and
// offered must keep that order because each search resumes at the last match. With A, C, D
// offered, ticks A, B, D at rows 0, 1, 3 and anchor 3, the rows become 0 and 2 and the anchor 2.
// Had the anchor been on the lost B, it would fall to the first kept row, 0.
template <class Entry>
void restoreEntries(const std::vector<Entry>& offered, std::vector<Entry>& selected, std::set<int32_t>& indices,
                    int32_t& anchor)
{
    if (selected.empty()) return;
    std::vector<Entry> kept;
    std::set<int32_t> keptIndices;
    bool anchorMoved = false;
    auto oldIndex = indices.begin();
    auto searchFrom = offered.begin();
    for (const Entry& entry : selected) {
        const auto found = std::find(searchFrom, offered.end(), entry);
        if (found != offered.end()) {
            const auto position = static_cast<int32_t>(found - offered.begin());
            keptIndices.insert(position);
            kept.push_back(entry);
            searchFrom = found;
            if (!anchorMoved && oldIndex != indices.end() && *oldIndex == anchor) {
                anchor = position;
                anchorMoved = true;
            }
        }
        // Advances for a dropped entry too; otherwise later entries would be paired with the wrong
        // old row and the anchor could move to the wrong one.
        if (oldIndex != indices.end()) ++oldIndex;
    }
    indices = std::move(keptIndices);
    selected = std::move(kept);
    if (!anchorMoved) anchor = indices.empty() ? 0 : *indices.begin();
}

} // namespace

void ColumnState::restoreSelection()
{
    switch (kind) {
    case kAttributes: restoreEntries(attributeEntries, selectedAttributes, selectedIndices, anchor); break;
    case kProperties: restoreEntries(propertyEntries, selectedProperties, selectedIndices, anchor); break;
    case kKeyValues: restoreEntries(valueEntries, selectedValues, selectedIndices, anchor); break;
    default: break;
    }
}

// Builds one term per tick and joins them by combineKind, so two ticked texts under kOr match
// items having either. It reads the selected lists, so restoreSelection must have removed lost
// ticks first.
void ColumnState::computeTerm(OV::DB::Query& node) const
{
    std::vector<OV::DB::Query> terms;
    switch (kind) {
    case kAttributes:
        for (const std::string& text : selectedAttributes)
            terms.push_back(OV::DB::Query::hasAttribute(text));
        break;
    case kProperties:
        for (int32_t property : selectedProperties)
            terms.push_back(OV::DB::Query::hasPropertyId(property));
        break;
    case kKeyValues: {
        const int32_t key = OV::DB::Database::instance().lookupPropertyKey(keyPath);
        for (const std::string& value : selectedValues)
            terms.push_back(OV::DB::Query::keyValues(key, {value}));
        break;
    }
    default: break;
    }
    if (!terms.empty()) node = OV::DB::Query(static_cast<OV::DB::Query::Kind>(combineKind), std::move(terms));
}

// Leaves kind, keyPath, combineKind and anchor as they were.
void ColumnState::clear()
{
    attributeEntries.clear();
    propertyEntries.clear();
    valueEntries.clear();
    selectedAttributes.clear();
    selectedProperties.clear();
    selectedValues.clear();
    selectedIndices.clear();
}

void evaluateColumns(const std::vector<OV::DB::Query>& terms, std::vector<ColumnState>& states)
{
    // The first column is narrowed by the base terms. After that the node holds only the latest
    // column's term, so the narrower has to carry the earlier restrictions itself.
    OV::DB::Query node(OV::DB::Query::kAnd, terms);
    OV::DB::QueryNarrower narrower;
    bool stillItems = true;
    for (ColumnState& state : states) {
        bool found = false;
        if (stillItems) {
            switch (state.kind) {
            case ColumnState::kAttributes: found = narrower.narrowAttributes(node, state.attributeEntries); break;
            case ColumnState::kProperties: found = narrower.narrowProperties(node, state.propertyEntries); break;
            case ColumnState::kKeyValues:
                found = narrower.narrowKeyValues(node, OV::DB::Database::instance().lookupPropertyKey(state.keyPath),
                                                 state.valueEntries);
                break;
            default: break;
            }
        }
        if (found) {
            state.restoreSelection();
        } else {
            state.clear();
            // Every column further right is now cleared without asking the narrower. A kind
            // outside the three ends the cascade the same way, as found stays false.
            stillItems = false;
        }
        state.computeTerm(node);
    }
}

} // namespace BRWS
