/*
 * Passes each set operation on to the Database singleton and keeps no state of its own. The
 * interface carries 64-bit ids while Database takes 32-bit ones, so the calls that take an id
 * check its range before narrowing it.
 */
#include "tslibs/attributedb/DatabaseSetStore.h"

#include "tslibs/attributedb/Database.h"

namespace OV::DB {

namespace {

// Without this check the cast could hit another set: 4294967297 would narrow to 1. An id out of
// range gives an empty list, no write or false.
bool isSetId(int64_t id) { return id >= 0 && id <= INT32_MAX; }

} // namespace

int64_t DatabaseSetStore::findOrAddSet(const std::string& title) { return Database::instance().findOrAddSet(title); }

int64_t DatabaseSetStore::findSet(const std::string& title) { return Database::instance().findSet(title); }

std::vector<std::string> DatabaseSetStore::getSetMembers(int64_t setId)
{
    return isSetId(setId) ? Database::instance().getSetMembers(static_cast<int32_t>(setId)) : std::vector<std::string>();
}

void DatabaseSetStore::setSetMembers(int64_t setId, const std::vector<std::string>& members)
{
    if (isSetId(setId))
        Database::instance().setSetMembers(static_cast<int32_t>(setId), members);
}

bool DatabaseSetStore::removeSetMember(int64_t setId, const std::string& member)
{
    return isSetId(setId) && Database::instance().removeSetMember(static_cast<int32_t>(setId), member);
}

bool DatabaseSetStore::renameSet(int64_t setId, const std::string& title)
{
    return isSetId(setId) && Database::instance().renameSet(static_cast<int32_t>(setId), title);
}

DatabaseSetStore& databaseSetStore()
{
    static DatabaseSetStore store;
    return store;
}

} // namespace OV::DB
