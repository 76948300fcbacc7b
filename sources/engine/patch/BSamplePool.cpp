/*
 * Shares loaded samples between zones through a multimap from path to item, guarded by one shared
 * mutex. Acquiring searches the map for an equal path with matching streaming values, otherwise
 * builds an item in engine memory, loads it through the installed file reader, and links the zone.
 * Leaving runs the other way: the zone is unlinked first, then an item without users is erased,
 * unless a batch is open. Functions ending in Locked expect the caller to hold the mutex
 * exclusively; it is not recursive, so they must not lock again.
 */
#include "engine/patch/BSamplePool.h"

#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZeroXGrid.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <new>

namespace {

std::atomic<BSampleFileAccess*> fileAccess{nullptr};

// The last-write time a saved patch compares against on the next load. An item
// inside a monolith or file container has the time of the container file.
void RecordModificationTime(BSamplePoolItem& item)
{
    // A time the item already has is kept, so only an item without one asks the file system.
    if (!item.modificationTime.is_not_a_date_time())
        return;
    const int32_t type = item.path.GetType();
    const BPath file = type == BPath::kTypeMonolith || type == BPath::kTypeContainer ? item.path.GetContainerFilePath()
                                                                                    : item.path;
    int64_t nanoseconds = 0;
    if (file.IsEmpty() || !file.GetFileTime(nanoseconds, 2) || nanoseconds == INT64_MIN)
        return;
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    // Nanoseconds are cut to whole microseconds: 1,500,000,999 becomes 1,500,000, which is 1.5 s
    // after the start of 1970.
    item.modificationTime = epoch + boost::posix_time::microseconds(nanoseconds / 1000);
}

} // namespace

void BSampleRequest::SetDefaults()
{
    // A request that is only constructed has valid 0; this call makes it 1 and also clears loops
    // and record, so a used request can be reset.
    valid = 1;
    streaming = 0;
    preloadSize = 0;
    preloadStart = 0;
    detailsKnown = 0;
    loops.Reset();
    rootKey = 60;
    scale = 1.0f;
    info.Clear();
}

BSamplePool::~BSamplePool()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    // EraseLocked removes the first entry each time, so the loop ends with an empty map; it needs
    // the exclusive lock taken above.
    while (!tree_.empty())
        EraseLocked(tree_.begin());
}

BSamplePool& BSamplePool::Get()
{
    // Never destroyed: zones may still leave their samples during the
    // process's static clean-up.
    static auto* pool = new BSamplePool;
    return *pool;
}

void BSamplePool::SetFileAccess(BSampleFileAccess* access)
{
    // Release here pairs with the acquire in GetFileAccess: a thread that sees the pointer also
    // sees the reader fully built.
    fileAccess.store(access, std::memory_order_release);
}

BSampleFileAccess* BSamplePool::GetFileAccess()
{
    return fileAccess.load(std::memory_order_acquire);
}

bool BSamplePool::Matches(const BSamplePoolItem& item, const BSampleRequest& request)
{
    if (item.streaming != request.streaming)
        return false;
    // Preload values count only when streaming. The start is clamped as LoadItem clamps it, so a
    // request for frame -5 finds the item stored with frame 0.
    return request.streaming == 0 ||
           (item.preloadSize == request.preloadSize && item.preloadStart == std::max<int64_t>(request.preloadStart, 0));
}

bool BSamplePool::IsInUse(const BSamplePoolItem& item)
{
    return !item.users.IsEmpty();
}

int32_t BSamplePool::LoadItem(BSamplePoolItem& item, bool defer, BSampleRequest* request, void* extra)
{
    // Fetched once, so the whole load uses the same reader even if another is installed meanwhile.
    BSampleFileAccess* access = GetFileAccess();
    item.info.Reset();

    // A deferred load with known details and no extra data touches no file, and therefore succeeds
    // without a reader. If it is not deferred, the header is read although the details below are
    // still skipped.
    const bool skipHeader = defer && request != nullptr && request->detailsKnown && extra == nullptr;
    if (!skipHeader) {
        if (access == nullptr)
            return kStatusCannotOpen;
        const int32_t status = access->ReadFileHeader(item);
        if (status != kStatusOK)
            return status;
    } else if (item.sampleType == BSample::kFileUnknown) {
        // Nothing of the file is read: its kind is the one its name gives.
        item.sampleType = BSample::GetFileKindFromExtension(item.path.GetExtensionUpper());
    }

    BSampleRequest fallback;
    if (request == nullptr) {
        fallback.SetDefaults();
        request = &fallback;
    }

    if (!(request->detailsKnown && extra == nullptr)) {
        if (access == nullptr)
            return kStatusCannotOpen;
        const int32_t status = access->ReadDetails(item, *request, extra);
        if (status != kStatusOK)
            return status;
    }

    // Checked only now because either the header, the file name or the details may have set the
    // type.
    if (item.sampleType == BSample::kFileUnknown)
        return kStatusUnrecognised;
    if (item.sampleType >= BSample::kFileRex && item.sampleType <= 5 && request->streaming != 0)
        return kStatusNoStreaming;

    item.info.CopyValuesFrom(request->info);
    // The block table of a compressed file stays with the request's record:
    // the item gets its own copy, which the block reader needs.
    const int32_t* table = request->info.GetBlockOffsets();
    if (table != nullptr && item.info.GetBlockOffsets() == nullptr) {
        const int64_t entries = request->info.GetBlockOffsetCount();
        if (item.info.InstallBlockOffsets(table, entries) == nullptr)
            return kStatusNoMemory;
    }
    // These are the values Matches compares later. Without streaming both preload values are
    // stored as 0, whatever the request says.
    item.streaming = request->streaming;
    item.preloadSize = request->streaming != 0 ? request->preloadSize : 0;
    item.preloadStart = request->streaming != 0 ? std::max<int64_t>(request->preloadStart, 0) : 0;
    // BuildStreamTables takes this size as the byte limit of one stream segment, so it governs
    // more than the preload.
    item.info.readAheadSize = item.preloadSize;
    item.info.readAheadStartFrame = item.preloadStart;
    // Set before the deferred return: such an item has its record but not yet its data.
    item.flags |= BSample::kFlagInfoPresent;

    if (defer)
        return kStatusOK;
    if (access == nullptr)
        return kStatusCannotOpen;
    return item.Load();
}

int32_t BSampleFileAccess::ReadLoops(const BSample&, BLoopArray&)
{
    return BSamplePool::kStatusCannotOpen;
}

bool BSamplePool::AcquireSample(BZone* zone, const BPath& givenPath, BSampleRequest* request, bool defer, void* extra,
                                int32_t* statusOut, void* /*attachContext*/)
{
    // Items are shared by every instrument and saved relative to each one's
    // file: a relative path names its file in the working folder of now. A
    // grid is pooled under the WAV its item plays: under the grid's own path
    // the item could never be found again, to be shared or freed.
    const BPath path = ZeroXGridPlayedPath(givenPath.ResolveAgainstWorkingFolder());
    auto report = [&](int32_t status) {
        if (statusOut != nullptr)
            *statusOut = status;
    };
    BSampleRequest fallback;
    if (request == nullptr) {
        fallback.SetDefaults();
        request = &fallback;
    }

    // Held from the search to the insertion, file reading included, so two zones asking for the
    // same new sample at once cannot create two items. Callers must not hold the pool's lock
    // already.
    std::unique_lock<std::shared_mutex> guard(lock_);

    auto attach = [&](BSamplePoolItem* item) {
        // Without a zone the item is pooled with no user, and stays until the end of a batch or
        // the pool removes it, or a later user comes and leaves.
        if (zone == nullptr)
            return;
        BSamplePoolItem* previous = zone->sample;
        if (previous == item)
            return;
        // The zone has a single link, and Attach refuses one that is still in a list, so the old
        // item must let go first. The old item is dropped last, when the zone already points to
        // the new one.
        if (previous != nullptr)
            previous->users.Detach(zone->userLink);
        zone->sample = item;
        item->users.Attach(zone->userLink);
        if (previous != nullptr && previous->pool == this)
            DropIfUnusedLocked(previous);
    };

    const auto range = tree_.equal_range(path);
    for (auto at = range.first; at != range.second; ++at) {
        BSamplePoolItem* item = at->second;
        if (!(item->path == path) || !Matches(*item, *request))
            continue;
        // A shared hit raises the counter but leaves the changed mark alone, since the pool's
        // contents stay the same.
        ++changeCounter_;
        report(kStatusOK);
        attach(item);
        return true;
    }

    BPoolMem* memory = GetGlobalEnginePool();
    void* block = memory != nullptr ? memory->Allocate(sizeof(BSamplePoolItem)) : nullptr;
    if (block == nullptr) {
        report(kStatusNoMemory);
        return false;
    }
    auto* item = ::new (block) BSamplePoolItem(path, BSample::kFileUnknown);
    item->memoryPool = memory;

    const int32_t status = LoadItem(*item, defer, request, extra);
    if (status != kStatusOK) {
        // The item is not in the map and has no users yet, so destroying it is enough; the zone
        // still plays its former sample.
        DestroyItem(item);
        report(status);
        return false;
    }

    RecordModificationTime(*item);
    item->pool = this;
    // The amount added to the total is remembered, so that EraseLocked subtracts exactly the same
    // amount.
    item->pooledBytes = item->audioMemory.GetSize();
    memoryTotal_ += item->pooledBytes;
    changed_ = true;
    ++changeCounter_;
    // After the last item that is not greater.
    tree_.emplace_hint(tree_.upper_bound(path), path, item);
    report(kStatusOK);
    attach(item);
    return true;
}

void BSamplePool::ReleaseZone(BZone& zone)
{
    BSamplePoolItem* item = zone.sample;
    if (item == nullptr)
        return;
    std::unique_lock<std::shared_mutex> guard(lock_);
    // Detaching comes before the drop, which looks at the user list to decide. A sample that does
    // not belong to this pool is only unlinked.
    item->users.Detach(zone.userLink);
    zone.sample = nullptr;
    if (item->pool == this)
        DropIfUnusedLocked(item);
}

void BSamplePool::SuspendUpdates(bool suspend)
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (suspend) {
        ++suspendCount_;
        return;
    }
    // An unmatched resume must not take the counter below 0. With two suspensions, the first
    // resume leaves 1 and purges nothing; the second reaches 0 and purges.
    if (suspendCount_ == 0)
        return;
    if (--suspendCount_ > 0)
        return;
    // The last resume of nested batches: everything released meanwhile goes now.
    for (auto at = tree_.begin(); at != tree_.end();) {
        // Taken before the erase, which invalidates only the iterator of the erased entry.
        auto next = std::next(at);
        if (!IsInUse(*at->second))
            EraseLocked(at);
        at = next;
    }
}

void BSamplePool::DropIfUnusedLocked(BSamplePoolItem* item)
{
    if (suspendCount_ > 0 || IsInUse(*item))
        return;
    // One path can have several items with different streaming settings, so the entry is picked by
    // pointer. The item's path must stay as it was on insertion, or the entry is not found here.
    const auto range = tree_.equal_range(item->path);
    for (auto at = range.first; at != range.second; ++at) {
        if (at->second == item) {
            EraseLocked(at);
            return;
        }
    }
}

void BSamplePool::EraseLocked(Tree::iterator at)
{
    // The pointer is saved because the iterator is dead after the erase, and the item is destroyed
    // last because its byte count is still read.
    BSamplePoolItem* item = at->second;
    tree_.erase(at);
    memoryTotal_ -= item->pooledBytes;
    ++changeCounter_;
    changed_ = true;
    DestroyItem(item);
}

void BSamplePool::DestroyItem(BSamplePoolItem* item)
{
    // Users still linked lose the item first, so none keeps a dangling pointer.
    for (BSampleUserLink* link = item->users.First(); link != nullptr; link = item->users.Next(*link))
        if (link->user != nullptr)
            static_cast<BZone*>(link->user)->sample = nullptr;
    item->Destroy();
}

void BSamplePool::NoteResidencyChange(BSamplePoolItem& item)
{
    const uint64_t bytes = item.audioMemory.GetSize();
    // Unsigned wrap-around makes this work for shrinking too: going from 4096 bytes to 0 adds 0 -
    // 4096, which lowers the total by 4096.
    memoryTotal_ += bytes - item.pooledBytes;
    item.pooledBytes = bytes;
    ++changeCounter_;
    changed_ = true;
}

int32_t BSamplePool::CountItems(const BPath& path)
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    // Items of the path are counted across streaming settings, so one file can give more than 1.
    return static_cast<int32_t>(tree_.count(path));
}

int32_t BSamplePool::GetItemCount()
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return static_cast<int32_t>(tree_.size());
}

uint64_t BSamplePool::GetMemoryTotal()
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return memoryTotal_;
}

uint64_t BSamplePool::GetChangeCounter()
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return changeCounter_;
}

bool BSamplePool::GetChangedMark()
{
    std::shared_lock<std::shared_mutex> guard(lock_);
    return changed_;
}

void BSamplePool::ClearChangedMark()
{
    std::unique_lock<std::shared_mutex> guard(lock_);
    changed_ = false;
}
