#pragma once
// The nine item properties the browser's lists show as columns, and how a
// property value becomes a cell's text.

#include "tslibs/attributedb/AttributeValue.h"

#include <array>
#include <cstdint>
#include <string>

namespace BRWS {

struct BrowserColumnDefinition {
    const char* header;
    // The database's property key.
    const char* key;
    OV::DB::AttributeValue::Kind kind;
    int32_t defaultWidth;
    int32_t minimumWidth;
    bool resizable;
};

inline constexpr int32_t kBrowserColumnCount = 9;
inline constexpr int32_t kColumnName = 0;
inline constexpr int32_t kColumnBank = 3;
inline constexpr int32_t kColumnPath = 4;
inline constexpr int32_t kColumnComment = 6;
inline constexpr int32_t kColumnSampleSize = 7;
inline constexpr int32_t kColumnTempo = 8;

const std::array<BrowserColumnDefinition, kBrowserColumnCount>& BrowserColumnTable();

// A size in kilobytes: "" for 0, then KB, MB above 512 KB, GB above 512 MB.
std::string FormatSampleSize(int64_t kilobytes);
// A tempo in thousandths: "" for 0, else three decimals.
std::string FormatTempo(int64_t thousandths);
// The cell text of a column's value; "" for ids outside the table.
std::string FormatBrowserCell(int32_t columnId, const OV::DB::AttributeValue& value);
// The cell text of a database item's column; "" when the item has no value.
std::string ItemCellText(int32_t item, int32_t columnId);

} // namespace BRWS
