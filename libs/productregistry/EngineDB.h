#pragma once
// What the registry remembers between runs, in its engine state database
// ("pal.db"): the version of every product it last recorded as installed and
// of every product resource it last installed.

#include "gp/FilePath.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/ResourceDescriptor.h"
#include "productregistry/SqlDatabase.h"
#include "productregistry/Uuid.h"
#include "productregistry/Version.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace OV::VT3 {

class EngineDB : public SupportsLogging {
public:
    // Keeps the file for the first operation, which opens it (creating it
    // when missing) and sets up the tables: a run that asks nothing of it
    // never loads the database library's code. A file that cannot be opened
    // makes every operation fail. Any thread.
    explicit EngineDB(const GP::FilePath& file);

    // 0 stored, 25 database error.
    int32_t setInstalledVersion(const Uuid& upid, const Version& version);
    // 0 found, 20 nothing recorded.
    int32_t getInstalledVersion(const Uuid& upid, Version& version);

    bool hasResourceCacheEntry(const ResourceRecord& record);
    // 0 stored, 12 without name or type, 25 database error.
    int32_t setResourceCacheVersion(const ResourceRecord& record);
    // The recorded version is not older than the record's.
    bool isResourceCacheCurrent(const ResourceRecord& record);
    // Before the file is open the clear waits for the open, which applies it
    // ahead of any other operation (0); the start clears on every run that
    // finds no local resources.
    int32_t clearResourceCache();

private:
    // Opened on the first call.
    SqlDatabase& database();

    GP::FilePath file_;
    std::mutex openLock_;
    bool openTried_ = false;  // under openLock_
    bool clearPending_ = false; // under openLock_
    SqlDatabase database_;
};

} // namespace OV::VT3
