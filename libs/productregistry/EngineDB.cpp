#include "productregistry/EngineDB.h"

#include "gp/FilePath.h"

#include <sqlite3.h>

#include <list>

namespace OV::VT3 {

namespace {

constexpr int32_t kStored = 0;
constexpr int32_t kNotRecorded = 20;
constexpr int32_t kIncomplete = 12;
constexpr int32_t kDatabaseError = 25;

constexpr const char* kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS inst_state ( upid varchar(36) NOT NULL, version varchar(16) NOT NULL, "
    "PRIMARY KEY (upid) );",
    "CREATE TABLE IF NOT EXISTS rsrc_cache ( level_1 varchar(64) NOT NULL, type varchar(32) NOT NULL, "
    "version varchar(16) NOT NULL, PRIMARY KEY (level_1, type) );",
    "CREATE TABLE IF NOT EXISTS upd_cache ( update_id varchar(32) NOT NULL, PRIMARY KEY (update_id) );",
};

bool isComplete(const ResourceRecord& record)
{
    return !record.name.empty() && !record.type.empty();
}

// A stored text with bytes outside ASCII reads as no version.
Version storedVersion(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 1 || static_cast<unsigned char>(c) > 127)
            return Version();
    return Version::parse(text);
}

} // namespace

EngineDB::EngineDB(const GP::FilePath& file) : file_(file) {}

SqlDatabase& EngineDB::database()
{
    std::lock_guard lock(openLock_);
    if (openTried_)
        return database_;
    openTried_ = true;
    if (database_.open(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        for (const char* statement : kCreateStatements)
            database_.execute(statement);
        if (clearPending_)
            database_.execute("DELETE FROM rsrc_cache");
    }
    clearPending_ = false;
    return database_;
}

int32_t EngineDB::setInstalledVersion(const Uuid& upid, const Version& version)
{
    const std::string id = uuidToText(upid);
    int32_t count = 0;
    if (!database().queryInt("SELECT COUNT(*) FROM inst_state WHERE upid = ?1;", count, {id}))
        count = 0;
    const bool stored = count <= 0
                            ? database().execute("INSERT INTO inst_state ( upid, version ) VALUES (?1, ?2);",
                                                {id, version.toString(4)})
                            : database().execute("UPDATE inst_state SET version = ?2 WHERE upid = ?1;",
                                                {id, version.toString(4)});
    return stored ? kStored : kDatabaseError;
}

int32_t EngineDB::getInstalledVersion(const Uuid& upid, Version& version)
{
    std::list<std::string> rows;
    if (!database().queryStringList("SELECT version FROM inst_state WHERE upid = ?1;", rows, {uuidToText(upid)}) ||
        rows.empty())
        return kNotRecorded;
    version = storedVersion(rows.front());
    return kStored;
}

bool EngineDB::hasResourceCacheEntry(const ResourceRecord& record)
{
    if (!isComplete(record))
        return false;
    int32_t count = 0;
    if (!database().queryInt("SELECT COUNT(*) FROM rsrc_cache WHERE level_1 = ?1 AND type = ?2;", count,
                            {resourceKey(record), record.type}))
        count = 0;
    return count > 0;
}

int32_t EngineDB::setResourceCacheVersion(const ResourceRecord& record)
{
    if (!isComplete(record))
        return kIncomplete;
    const SqlParameters values = {resourceKey(record), record.type, record.version.toString(4)};
    const bool stored =
        hasResourceCacheEntry(record)
            ? database().execute("UPDATE rsrc_cache SET version = ?3 WHERE level_1 = ?1 AND type = ?2;", values)
            : database().execute("INSERT INTO rsrc_cache ( level_1, type, version ) VALUES (?1, ?2, ?3);", values);
    return stored ? kStored : kDatabaseError;
}

bool EngineDB::isResourceCacheCurrent(const ResourceRecord& record)
{
    if (!isComplete(record))
        return false;
    std::list<std::string> rows;
    if (!database().queryStringList("SELECT version FROM rsrc_cache WHERE level_1 = ?1 AND type = ?2;", rows,
                                   {resourceKey(record), record.type}) ||
        rows.empty())
        return false;
    return !(storedVersion(rows.front()) < record.version);
}

int32_t EngineDB::clearResourceCache()
{
    {
        std::lock_guard lock(openLock_);
        if (!openTried_) {
            clearPending_ = true;
            return kStored;
        }
    }
    return database().execute("DELETE FROM rsrc_cache") ? kStored : kDatabaseError;
}

} // namespace OV::VT3
