/*
 * Turns a database item's property into the text of a list cell. ItemCellText looks up the
 * column's key in the table, finds the item's property and hands its value to FormatBrowserCell,
 * which picks the form by column first and by value kind second. An unknown key or a missing
 * property gives an empty string, so callers need no checks of their own.
 */
#include "tessaroui/widgets/BrowserListColumns.h"

#include "tslibs/attributedb/Database.h"

#include <fmt/format.h>

#include <ctime>

namespace BRWS {

const std::array<BrowserColumnDefinition, kBrowserColumnCount>& BrowserColumnTable()
{
    using K = OV::DB::AttributeValue;
    // A row's place is its column id, so the order must match the kColumn constants. The header
    // may differ from the key: Path is stored under URL.
    static const std::array<BrowserColumnDefinition, kBrowserColumnCount> table = {{
        {"Name", "Name", K::kText, 150, 40, true},
        {"Vendor", "Vendor", K::kText, 128, 40, true},
        {"Author", "Author", K::kText, 128, 40, true},
        {"Bank", "Bank", K::kText, 128, 40, true},
        {"Path", "URL", K::kText, 400, 50, true},
        {"Date Modified", "Date Modified", K::kDateTime, 135, 50, true},
        {"Comment", "Comment", K::kText, 135, 40, true},
        {"Sample Size", "Size", K::kInteger, 50, 20, true},
        {"Tempo", "Tempo", K::kInteger, 40, 20, true},
    }};
    return table;
}

std::string FormatSampleSize(int64_t kilobytes)
{
    if (kilobytes == 0)
        return {};
    const float x = static_cast<float>(kilobytes);
    // The limits are exclusive: 512 stays "512 KB", while 1536 becomes "1.50 MB".
    if (x > 524288.0f)
        return fmt::format("{:.2f} GB", x / 1048576.0f);
    if (x > 512.0f)
        return fmt::format("{:.2f} MB", x / 1024.0f);
    return fmt::format("{:.0f} KB", x);
}

std::string FormatTempo(int64_t thousandths)
{
    if (thousandths == 0)
        return {};
    return fmt::format("{:.3f}", static_cast<double>(thousandths) * 0.001);
}

std::string FormatBrowserCell(int32_t columnId, const OV::DB::AttributeValue& value)
{
    if (columnId < 0 || columnId >= kBrowserColumnCount)
        return {};
    // Size and tempo are integers too, so they are caught by id before the switch would print a
    // tempo of 120000 as it stands instead of as "120.000".
    if (columnId == kColumnSampleSize)
        return FormatSampleSize(value.asInteger());
    if (columnId == kColumnTempo)
        return FormatTempo(value.asInteger());
    switch (value.kind) {
    case OV::DB::AttributeValue::kInteger: return std::to_string(value.number);
    case OV::DB::AttributeValue::kText: return value.string;
    case OV::DB::AttributeValue::kTextList: {
        std::string text;
        for (const std::string& part : value.list)
            text += (text.empty() ? "" : ", ") + part;
        return text;
    }
    case OV::DB::AttributeValue::kDateTime: {
        // Stored in universal time; shown in the user's local date and a 24-hour time.
        const std::time_t seconds = static_cast<std::time_t>(value.number / 1000000);
        std::tm local{};
        if (localtime_r(&seconds, &local) == nullptr)
            return {};
        char buffer[64];
        const size_t written = std::strftime(buffer, sizeof buffer, "%x %H:%M", &local);
        return std::string(buffer, written);
    }
    default: return {};
    }
}

std::string ItemCellText(int32_t item, int32_t columnId)
{
    if (item < 0 || columnId < 0 || columnId >= kBrowserColumnCount)
        return {};
    OV::DB::Database& database = OV::DB::Database::instance();
    const int32_t key = database.findPropertyKey(BrowserColumnTable()[size_t(columnId)].key);
    const int32_t property = key >= 0 ? database.getItemPropertyOfKey(item, key) : -1;
    return property >= 0 ? FormatBrowserCell(columnId, database.getPropertyValue(property)) : std::string();
}

} // namespace BRWS
