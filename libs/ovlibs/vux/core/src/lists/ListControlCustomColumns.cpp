#include "vux/core/src/lists/ListControlCustomColumns.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace OV::VUX::DETAIL {

namespace {

// The integers of a layout text; nothing when anything else is in it.
std::optional<std::vector<int32_t>> customColumnsReadNumbers(const std::string& text)
{
    std::vector<int32_t> numbers;
    const char* at = text.c_str();
    while (*at != '\0') {
        if (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == ';' || *at == ',') {
            ++at;
            continue;
        }
        char* end = nullptr;
        long value = std::strtol(at, &end, 10);
        if (end == at || value < -1000000 || value > 1000000) return std::nullopt;
        numbers.push_back(static_cast<int32_t>(value));
        at = end;
    }
    return numbers;
}

} // namespace

ListControlCustomColumns::ListControlCustomColumns(int32_t dataColumns) : dataColumnCount(std::max(dataColumns, 0))
{
    for (int32_t column = 0; column < dataColumnCount; ++column) {
        visibleColumns.push_back(column);
        columnStates.push_back({column, 0});
    }
}

int32_t ListControlCustomColumns::viewColumnFromData(int32_t column) const
{
    auto found = std::find(visibleColumns.begin(), visibleColumns.end(), column);
    return found == visibleColumns.end() ? -1 : static_cast<int32_t>(found - visibleColumns.begin());
}

int32_t ListControlCustomColumns::dataColumnFromView(int32_t column) const
{
    if (column < 0 || column >= static_cast<int32_t>(visibleColumns.size())) return -1;
    return visibleColumns[static_cast<size_t>(column)];
}

std::string ListControlCustomColumns::getColumnLayout() const
{
    std::string text = std::to_string(columnStates.size()) + ";";
    int32_t view = 0;
    for (size_t i = 0; i < columnStates.size(); ++i) {
        const ColumnState& state = columnStates[i];
        int32_t width = state.hiddenWidth > 0 ? -state.hiddenWidth : getColumnWidth(view++);
        text += (i == 0 ? " " : ", ") + std::to_string(state.dataColumn) + " " + std::to_string(width);
    }
    return text;
}

bool ListControlCustomColumns::restoreColumnLayout(const std::string& text)
{
    // A saved text may be from another version of the list or damaged:
    // every number is checked before anything changes.
    auto numbers = customColumnsReadNumbers(text);
    if (!numbers || numbers->empty()) return false;
    int32_t count = numbers->front();
    if (count < 0 || count > dataColumnCount || static_cast<int32_t>(numbers->size()) != 1 + 2 * count) return false;
    std::vector<uint8_t> named(static_cast<size_t>(dataColumnCount), 0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t column = (*numbers)[static_cast<size_t>(1 + 2 * i)];
        if (column < 0 || column >= dataColumnCount || named[static_cast<size_t>(column)]) return false;
        named[static_cast<size_t>(column)] = 1;
    }

    std::vector<SortKey> dataKeys;
    for (const SortKey& key : sortKeys) {
        int32_t column = dataColumnFromView(key.column);
        if (column >= 0) dataKeys.push_back({column, key.direction});
    }
    std::vector<int32_t> shownWidths;
    for (int32_t i = 0; i < count; ++i) {
        int32_t column = (*numbers)[static_cast<size_t>(1 + 2 * i)];
        int32_t width = (*numbers)[static_cast<size_t>(2 + 2 * i)];
        // A hidden width of 0 would read as shown: it restores to the default.
        int32_t hidden = width > 0 ? 0 : (width < 0 ? -width : defaultColumnWidth);
        columnStates[static_cast<size_t>(i)] = {column, hidden};
        if (width > 0) shownWidths.push_back(width);
    }
    // The positions not named take the columns not named, in their order,
    // so that no column is shown twice or lost.
    size_t position = static_cast<size_t>(count);
    for (int32_t column = 0; column < dataColumnCount; ++column)
        if (!named[static_cast<size_t>(column)]) columnStates[position++] = {column, 0};

    visibleColumns.clear();
    for (const ColumnState& state : columnStates)
        if (state.hiddenWidth == 0) visibleColumns.push_back(state.dataColumn);
    for (size_t view = 0; view < shownWidths.size(); ++view)
        setColumnWidth(static_cast<int32_t>(view), shownWidths[view]);
    trimColumnWidths();
    sortKeys.clear();
    for (const SortKey& key : dataKeys) {
        int32_t column = viewColumnFromData(key.column);
        if (column >= 0) sortKeys.push_back({column, key.direction});
    }
    sortRows(sortKeys);
    invalidate(kAllDirty);
    return true;
}

} // namespace OV::VUX::DETAIL
