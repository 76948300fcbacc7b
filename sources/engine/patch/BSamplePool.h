#pragma once
// The process-wide sample pool: every zone that names a sample file plays the
// one pooled item of that file (one per streaming setting), so a file is read
// once however many zones use it. An item lives while some zone uses it; the
// last zone to leave frees it, unless a loading batch holds updates back, in
// which case the batch's end purges what nobody uses.
//
// The engine cannot read sample files itself: the file layer installs a
// BSampleFileAccess that opens, analyses and loads them.

#include "engine/patch/BLoop.h"
#include "engine/patch/BSampleInfo.h"
#include "formats/files/BPath.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <shared_mutex>

class BPoolMem;
class BSample;
class BSamplePoolItem;
class BZone;

// What a caller asks of a pooled sample, and what the pool hands back: the
// sample's record, its loops and its root key and scale.
class BSampleRequest {
public:
    BSampleRequest() = default;
    BSampleRequest(const BSampleRequest&) = delete;
    BSampleRequest& operator=(const BSampleRequest&) = delete;

    // Valid, streaming off, preload from frame 0, root key 60, scale 1.0,
    // details unknown.
    void SetDefaults();

    uint8_t valid = 0;
    // 0: the whole sample in memory; otherwise streamed from disk with
    // `preloadSize` bytes kept resident.
    int32_t streaming = 0;
    int64_t preloadSize = 0;
    // The frame the preload begins at when streamed: playback that starts
    // there (an audition deep in the sample) finds its first frames resident.
    int64_t preloadStart = 0;
    // The record (and loops) are known already: the file's details are not
    // read again.
    uint8_t detailsKnown = 0;
    BLoopArray loops;
    int32_t rootKey = 60;
    float scale = 1.0f;
    BSampleInfo info;
};

// Reading sample files for the pool; installed by the file layer. Every call
// answers with a sample load status (0 done).
class BSampleFileAccess {
public:
    virtual ~BSampleFileAccess() = default;
    // Opens the item's file, reads its header and sets the item's file type.
    virtual int32_t ReadFileHeader(BSamplePoolItem& item) = 0;
    // Reads the record, loops and markers of the item's file into the request.
    virtual int32_t ReadDetails(BSamplePoolItem& item, BSampleRequest& request, void* extra) = 0;
    // Loads the sample data as the item's record describes it, without
    // marking it resident: the sample publishes it once its stream tables
    // are built. kStatusDataNotLoaded when nothing was read (the data is
    // there already, or the record asks for none).
    virtual int32_t LoadData(BSamplePoolItem& item) = 0;
    // Reads only the loops of the sample's file, as its stored type reads
    // them; the sample is left as it is. Readers without loops open nothing.
    virtual int32_t ReadLoops(const BSample& sample, BLoopArray& loops);
    // The question a failed load asks ("%s" takes the file's name); null for
    // statuses that have none.
    virtual const char* GetStatusMessage(int32_t status) const = 0;
};

class BSamplePool {
public:
    // Status codes besides those of the file access.
    static constexpr int32_t kStatusOK = 0;
    static constexpr int32_t kStatusCannotOpen = 1;
    static constexpr int32_t kStatusDamaged = 2;
    static constexpr int32_t kStatusUnsupported = 3;
    static constexpr int32_t kStatusNoMemory = 4;
    static constexpr int32_t kStatusUnrecognised = 5;
    static constexpr int32_t kStatusNoStreaming = 6;
    // Nothing to read: the data is there already, or nobody wants it.
    static constexpr int32_t kStatusDataNotLoaded = 10;

    BSamplePool() = default;
    BSamplePool(const BSamplePool&) = delete;
    BSamplePool& operator=(const BSamplePool&) = delete;
    // Destroys the items that are still there.
    ~BSamplePool();

    // The process-wide pool.
    static BSamplePool& Get();

    // The reader of sample files; null uninstalls. Not owned.
    static void SetFileAccess(BSampleFileAccess* access);
    static BSampleFileAccess* GetFileAccess();

    // Finds the item of `path` whose streaming setting matches the request,
    // or creates, loads and inserts one, and attaches the zone to it. True
    // when the zone now plays a pooled item; `statusOut` (when given) gets the
    // status. A null request is a default one. On failure nothing changes.
    // A relative path is taken in the working folder of the call (the item
    // keeps the absolute path).
    bool AcquireSample(BZone* zone, const BPath& path, BSampleRequest* request, bool defer, void* extra,
                       int32_t* statusOut, void* attachContext = nullptr);
    // Detaches the zone from its sample; an item that no zone uses any more is
    // destroyed unless updates are suspended.
    void ReleaseZone(BZone& zone);
    // Raises (true) or lowers (false) the loading-batch counter; batches nest.
    // When the last resume brings it to 0, every item that no zone uses is
    // destroyed; a resume without a suspension does nothing.
    void SuspendUpdates(bool suspend);

    // Every item of the path, in insertion order.
    int32_t CountItems(const BPath& path);
    int32_t GetItemCount();
    uint64_t GetMemoryTotal();
    uint64_t GetChangeCounter();
    bool GetChangedMark();
    void ClearChangedMark();

    // Loads a fresh item: steps of the acquisition, usable on their own.
    static int32_t LoadItem(BSamplePoolItem& item, bool defer, BSampleRequest* request, void* extra);

    // Held shared, no item of the pool is destroyed meanwhile (the loaders
    // hold it while they work on a sample).
    std::shared_mutex& GetLock() { return lock_; }
    // An item's data was loaded or freed: its bytes are counted anew and the
    // pool marked changed. Callable under the shared lock.
    void NoteResidencyChange(BSamplePoolItem& item);

private:
    using Tree = std::multimap<BPath, BSamplePoolItem*>;

    static bool Matches(const BSamplePoolItem& item, const BSampleRequest& request);
    // Some zone plays the item.
    static bool IsInUse(const BSamplePoolItem& item);
    void DestroyItem(BSamplePoolItem* item);
    void EraseLocked(Tree::iterator at);
    // Erases the item when it is unused and updates are not suspended.
    void DropIfUnusedLocked(BSamplePoolItem* item);

    std::shared_mutex lock_;
    Tree tree_;
    // Atomic: residency changes count them under the shared lock.
    std::atomic<uint64_t> memoryTotal_{0};
    std::atomic<uint64_t> changeCounter_{0};
    std::atomic<bool> changed_{false};
    int32_t suspendCount_ = 0;
};
