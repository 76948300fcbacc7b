/*
 * Keeps the one installed cache and reads its id counters under the cache's lock.
 */
#include "app/PictureCache.h"

#include <utility>

namespace {
// Built on first use and sole owner of the cache. Installing another destroys the previous one, so
// pointers got from installed() end there.
std::unique_ptr<PictureCache>& pictureCacheInstalled()
{
    static std::unique_ptr<PictureCache> cache;
    return cache;
}
} // namespace

PictureCache::PictureCache(std::filesystem::path sharedFolder, std::filesystem::path userFolder)
    : sharedFolder_(std::move(sharedFolder)), userFolder_(std::move(userFolder))
{
}

uint32_t PictureCache::nextId() const
{
    std::lock_guard lock(mutex_);
    return nextId_;
}

uint32_t PictureCache::highestId() const
{
    std::lock_guard lock(mutex_);
    return highestId_;
}

PictureCache* PictureCache::installed() { return pictureCacheInstalled().get(); }

void PictureCache::install(std::unique_ptr<PictureCache> cache) { pictureCacheInstalled() = std::move(cache); }
