/*
 * Reads categories and items from a read-only SQLite file that is accepted only if its tables
 * agree with each other. Item cells may be stored encoded, so loadItemNames() builds maps between
 * stored and plain text. getItems() returns the stored text, and translateItemNames() turns it
 * into plain names once those maps are filled. getItemCategories() goes the other way and searches
 * for each stored form of a plain name.
 */
#include "productregistry/CategoryDB.h"

#include "gp/FilePath.h"
#include "gp/TextEncoding.h"
#include "productregistry/CellDecoding.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>

namespace OV::VT3 {

bool deviceTypeName(int32_t deviceType, std::string& name)
{
    // The negative check has to come before the cast to size_t, which would turn -1 into a huge
    // index. On false, `name` keeps its old value.
    if (deviceType < 0 || deviceType >= static_cast<int32_t>(deviceTypeTables.size()))
        return false;
    name = deviceTypeTables[static_cast<size_t>(deviceType)];
    return true;
}

CategoryDB::CategoryDB(const GP::FilePath& file)
{
    if (database_.open(file, SQLITE_OPEN_READONLY) && !validate())
        database_.close();
}

CategoryDB::~CategoryDB()
{
    plainOfStored_.clear();
    storedOfPlain_.clear();
    database_.close();
}

bool CategoryDB::validate()
{
    // The table names come from the fixed device-type table, never from a file.
    std::vector<std::string> rows;
    // The rows themselves are not used; the query only has to succeed, which shows that each table
    // and its columns exist.
    for (const std::string_view table : deviceTypeTables)
        if (!database_.queryStrings(fmt::format("SELECT DISTINCT Categories.CategoryName FROM Categories, [{0}] "
                                                "WHERE Categories.CategoryID = [{0}].CategoryID "
                                                "ORDER BY Categories.CategoryName ASC;",
                                                table),
                                    rows))
            return false;
    // Category ids must be unique: ids 1, 2, 2 count as 3 against 2 distinct ones and reject the
    // file.
    int32_t ids = 0;
    int32_t distinctIds = 0;
    if (!database_.queryInt("SELECT COUNT(CategoryID) from Categories", ids) ||
        !database_.queryInt("SELECT COUNT(DISTINCT CategoryID) from Categories", distinctIds) || ids != distinctIds)
        return false;
    for (const std::string_view table : deviceTypeTables) {
        // Each category a table uses must exist in Categories. A table using 1, 2 and 9 where 9 is
        // missing gives 3 used but 2 named.
        int32_t used = 0;
        int32_t named = 0;
        if (!database_.queryInt(fmt::format("SELECT COUNT (DISTINCT CategoryID) FROM {0}", table), used) ||
            !database_.queryInt(fmt::format("SELECT COUNT (DISTINCT {0}.CategoryID) FROM {0} INNER JOIN Categories "
                                            "ON {0}.CategoryID = Categories.CategoryID",
                                            table),
                                named) ||
            used != named)
            return false;
    }
    return true;
}

void CategoryDB::loadItemNames()
{
    if (loaded_)
        return;
    // Set before the work, so the tables are read once even if some of them fail.
    loaded_ = true;
    for (const std::string_view table : deviceTypeTables) {
        std::vector<std::pair<int32_t, std::string>> rows;
        if (!database_.queryIntPairs(fmt::format("SELECT Item, seqidx FROM [{0}] WHERE seqidx > 0;", table), rows))
            continue;
        for (const auto& [index, stored] : rows) {
            std::string plain;
            // A cell that does not decode names nothing: it is left out
            // rather than listed under an empty or garbled name.
            if (!decodeCell(stored, index, kCellKeySeed, plain))
                continue;
            plain = GP::sanitizeUTF8(plain);
            // The first plain form found for a stored text stays, and a text that occurs again in
            // another table is not listed twice.
            if (plain.empty() || !plainOfStored_.emplace(stored, plain).second)
                continue;
            // Decoding depends on the row's index, so one plain name can have several stored
            // forms, and all are kept.
            storedOfPlain_[plain].push_back(stored);
        }
    }
}

bool CategoryDB::getItems(int32_t deviceType, std::vector<std::string>& items)
{
    std::string table;
    return deviceTypeName(deviceType, table) &&
           database_.queryStrings(fmt::format("SELECT DISTINCT [{0}].Item FROM [{0}] ORDER BY [{0}].Item ASC;", table),
                                  items);
}

void CategoryDB::translateItemNames(std::vector<std::string>& names)
{
    // This method does not load the maps itself; while they are empty the list keeps its content
    // and order.
    if (plainOfStored_.empty())
        return;
    for (std::string& name : names)
        if (const auto found = plainOfStored_.find(name); found != plainOfStored_.end())
            name = found->second;
    // Translation breaks the stored order and can make entries equal; std::unique removes only
    // neighbours, so the sort must come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// Returns 0 with at least one category, 12 for an unknown device type, 25 when the query fails and
// 18 when it finds nothing.
int32_t CategoryDB::getItemCategories(const std::string& item, int32_t deviceType,
                                      std::vector<std::string>& categories)
{
    std::string table;
    if (!deviceTypeName(deviceType, table))
        return 12;
    loadItemNames();
    // The name as given comes first, so cells stored as plain text match too.
    SqlParameters names{item};
    if (const auto stored = storedOfPlain_.find(item); stored != storedOfPlain_.end())
        names.insert(names.end(), stored->second.begin(), stored->second.end());
    // One mark for each bound value: an item with two stored forms gives "?,?,?".
    std::string marks = "?";
    for (size_t i = 1; i < names.size(); ++i)
        marks += ",?";
    if (!database_.queryStrings(fmt::format("SELECT DISTINCT Categories.CategoryName FROM Categories, [{0}] "
                                            "WHERE Categories.CategoryID = [{0}].CategoryID AND [{0}].Item IN ({1}) "
                                            "ORDER BY Categories.CategoryName ASC;",
                                            table, marks),
                                categories, names))
        return 25;
    return categories.empty() ? 18 : 0;
}

} // namespace OV::VT3
