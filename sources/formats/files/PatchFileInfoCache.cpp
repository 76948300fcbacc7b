/*
 * Remembers two numbers per plain file path in one process-wide map behind a mutex. Storing and
 * finding both go through identityOf, which builds the key and asks for the file's present
 * identity, and a stored entry counts only while the two identities are equal.
 */
#include "formats/files/PatchFileInfoCache.h"

#include "formats/files/BPath.h"
#include "platform/FileStatus.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct CachedPatchFileInfo {
    platform::FileIdentity identity;
    uint32_t information = 0;
    uint32_t value = 0;
};

// Library refreshes may run off the UI thread.
std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, CachedPatchFileInfo>& cacheMap()
{
    static std::map<std::string, CachedPatchFileInfo> map;
    return map;
}

bool identityOf(const BPath& path, std::string& key, platform::FileIdentity& identity)
{
    if (path.GetType() != BPath::kTypePlain) return false;
    key = path.ToFileSystemPath().string();
    return !key.empty() && platform::queryFileIdentity(key, identity);
}

} // namespace

void CachePatchFileInfo(const BPath& path, uint32_t information, uint32_t value)
{
    std::string key;
    platform::FileIdentity identity;
    if (!identityOf(path, key, identity)) return;
    // Locked only after the file system was asked, so a slow disk does not hold up other threads.
    std::lock_guard lock(cacheMutex());
    cacheMap()[key] = {identity, information, value};
}

bool FindCachedPatchFileInfo(const BPath& path, uint32_t& information, uint32_t& value)
{
    std::string key;
    platform::FileIdentity identity;
    if (!identityOf(path, key, identity)) return false;
    std::lock_guard lock(cacheMutex());
    const auto found = cacheMap().find(key);
    // A stale entry stays in the map until the next store for its path replaces it; the output
    // arguments remain untouched.
    if (found == cacheMap().end() || !(found->second.identity == identity)) return false;
    information = found->second.information;
    value = found->second.value;
    return true;
}

