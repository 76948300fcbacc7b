#pragma once
// What the registry remembers between runs, in its engine state database
// ("pal.db"): the version of every product it last recorded as installed and
// of every product resource it last installed.

#include "productregistry/RegistryLog.h"
#include "productregistry/ResourceDescriptor.h"
#include "productregistry/SqlDatabase.h"
#include "productregistry/Uuid.h"
#include "productregistry/Version.h"

#include <cstdint>
#include <string>

namespace OV::GP {
class FilePath;
}

namespace OV::VT3 {

class EngineDB : public SupportsLogging {
public:
    // Opens (creating when missing) and sets up the tables; a file that
    // cannot be opened makes every operation fail.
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
    int32_t clearResourceCache();

private:
    SqlDatabase database_;
};

} // namespace OV::VT3
