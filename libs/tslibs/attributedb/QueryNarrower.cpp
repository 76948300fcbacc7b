/*
 * Filters lists of attributes, properties or key values down to those still used by the items that
 * match a query. Each call evaluates its query within the items left by the call before, so
 * successive calls narrow further and their order matters. The public methods take the database
 * lock before evaluating, and return false with the list untouched when there is no database file
 * or no item is left.
 */
#include "tslibs/attributedb/QueryNarrower.h"

#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/DatabaseFile.h"

#include <algorithm>

namespace OV::DB {

namespace {

// Stops at the first user found in the result. A negative row stands for a text that is not stored
// and has no users.
bool usersIntersect(DatabaseFile& f, UsedByTable table, int32_t row, const ItemBitset& result)
{
    if (row < 0)
        return false;
    Statement read(f, std::string("SELECT Item FROM ") + usedByTableName(table) + " WHERE Row = ?1");
    read.bind(1, row);
    while (read.step())
        if (result.test(static_cast<size_t>(read.integer(0))))
            return true;
    return false;
}

} // namespace

// The starting set is fixed here; items added later are not considered.
QueryNarrower::QueryNarrower() : narrowBase_(allLivingItems()) {}

bool QueryNarrower::narrowTo(const Query& query, ItemBitset& result)
{
    int32_t unusedCount = 0;
    result = evaluateQuery(query, narrowBase_, unusedCount);
    // Stored even when empty, after which the later calls find nothing either. The first query
    // leaving 1, 2 and 3 and the second matching 3 and 4 leaves just 3.
    narrowBase_ = result;
    return result.any();
}

bool QueryNarrower::narrowAttributes(const Query& query, std::vector<std::string>& attributes)
{
    const DatabaseLock lock;
    DatabaseFile* f = Database::instance().file();
    ItemBitset result;
    // Without a file narrowTo() is not reached, and the base stays as it was.
    if (f == nullptr || !narrowTo(query, result))
        return false;
    std::erase_if(attributes, [&](const std::string& text) {
        Statement find(*f, "SELECT id FROM Attributes WHERE Value = ?1 ORDER BY id LIMIT 1");
        find.bindBlob(1, text);
        const int32_t row = find.step() ? static_cast<int32_t>(find.integer(0)) : -1;
        return !usersIntersect(*f, UsedByTable::kAttributes, row, result);
    });
    return true;
}

bool QueryNarrower::narrowProperties(const Query& query, std::vector<int32_t>& properties)
{
    const DatabaseLock lock;
    DatabaseFile* f = Database::instance().file();
    ItemBitset result;
    if (f == nullptr || !narrowTo(query, result))
        return false;
    std::erase_if(properties, [&](int32_t property) {
        return !usersIntersect(*f, UsedByTable::kPropertyMap, property, result);
    });
    return true;
}

bool QueryNarrower::narrowKeyValues(const Query& query, int32_t key, std::vector<std::string>& texts)
{
    const DatabaseLock lock;
    DatabaseFile* f = Database::instance().file();
    ItemBitset result;
    if (f == nullptr || !narrowTo(query, result))
        return false;
    std::erase_if(texts, [&](const std::string& text) {
        int32_t unusedCount = 0;
        // Evaluated within result and not through narrowTo(), so testing one text does not shrink
        // the base for the next.
        return !evaluateQuery(Query::keyValues(key, {text}), result, unusedCount).any();
    });
    return true;
}

} // namespace OV::DB
