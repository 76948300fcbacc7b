/*
 * Serves aligned blocks from mapped chunks through a TLSF allocator. Alloc and AllocZeroed both
 * run through AllocInternal, which takes the lock, tries the existing chunks, adds a chunk if the
 * pool may grow, tries once more, and reports trouble after unlocking. Each chunk records how far
 * it has been written, which lets AllocZeroed clear just the bytes that may hold old data. Helpers
 * ending in Locked rely on their caller for the lock, which is not recursive in the locking
 * variants.
 */
#include "memory/BPoolMem.h"

#include "gp/MessageBox.h"
#include "gp/TextEncoding.h"
#include "gp/tlsf.h"
#include "memory/SampleMemory.h"
#include "platform/CpuPause.h"
#include "platform/ZeroPages.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace {

constexpr uint64_t kMiB = 0x100000;
constexpr const char* kRunningOutMessage = "Warning: Memory is running out.\nTessaro will crash when out of memory.";
constexpr const char* kNoMemoryLeftMessage =
    "Looks like there is no memory left.\nI'm afraid we are about to crash, soldier.";

// The largest chunk the allocator takes as one region (its blocks stay below 4 GiB).
constexpr uint64_t kMaxChunkSize = 0x100000000;

// Bytes around a block that the allocator itself may write (the headers and
// free-list links of its neighbours), and at a chunk's end (its end marker).
constexpr uint64_t kAllocatorMargin = 128;

void showPoolMessage(const char* text)
{
    OV::GP::showMessageBox(text, OV::GP::kNulTerminated, OV::GP::kButtonsOK, OV::GP::kButtonOK,
                           OV::GP::kIconError, nullptr);
}

uint64_t roundUpToMiB(uint64_t size)
{
    // 0x100001 becomes 0x200000, while an exact multiple of 1 MiB stays as it is.
    return (size + kMiB - 1) / kMiB * kMiB;
}

// Holds the pool's lock for a scope (Lock may throw before anything is held).
class PoolLock {
public:
    explicit PoolLock(BPoolMem& pool) : pool_(pool) { pool_.Lock(); }
    ~PoolLock() { pool_.Unlock(); }
    // A copy would unlock the pool a second time.
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

private:
    BPoolMem& pool_;
};

} // namespace

BPoolMem::BPoolMem() = default;

BPoolMem::~BPoolMem()
{
    // The lock cannot be taken here: the derived part that implements it is already destroyed. The
    // allocator needs no teardown of its own, as its bookkeeping disappears with the chunks.
    for (const Chunk& chunk : chunks_) {
        if (chunk.locked)
            UnlockMemoryPages(chunk.memory, chunk.size);
        platform::unmapZeroPages(chunk.memory, chunk.size);
    }
}

uint64_t BPoolMem::ChunkOverhead() const
{
    return tlsf_pool_overhead() + (allocator_ == nullptr ? tlsf_size() : 0);
}

BPoolMem::ChunkResult BPoolMem::AddChunkLocked(uint64_t size)
{
    if (size == 0)
        size = defaultChunkSize_;
    const uint64_t overhead = ChunkOverhead();
    if (size < overhead + tlsf_block_size_min() || size > kMaxChunkSize)
        return ChunkResult::NoMemory;
    try {
        // Room for the entry is reserved before mapping, so the push_back below cannot fail and
        // leave a mapped chunk that nobody records.
        chunks_.reserve(chunks_.size() + 1);
    } catch (const std::bad_alloc&) {
        return ChunkResult::NoMemory;
    }
    void* memory = platform::mapZeroPages(size);
    if (memory == nullptr)
        return ChunkResult::NoMemory;

    // The allocator's control block opens the first chunk.
    Chunk chunk{memory, size, false, (allocator_ == nullptr ? tlsf_size() : 0) + kAllocatorMargin};
    // A failed lock does not reject the chunk; it is used unlocked, and the destructor then skips
    // the unlock.
    if (fixed_)
        chunk.locked = LockMemoryPages(memory, size);
    if (allocator_ == nullptr) {
        void* allocator = tlsf_create(memory);
        // The region starts behind the control block, so the first chunk offers tlsf_size() bytes
        // less than later ones of equal size.
        tlsf_add_pool(allocator, static_cast<char*>(memory) + tlsf_size(), size - tlsf_size());
        allocator_ = allocator;
    } else {
        tlsf_add_pool(allocator_, memory, size);
    }
    total_.fetch_add(size, std::memory_order_relaxed);
    chunks_.push_back(chunk);
    return ChunkResult::Added;
}

void BPoolMem::AddChunk(uint64_t size)
{
    ChunkResult result;
    {
        PoolLock lock(*this);
        result = AddChunkLocked(size);
    }
    if (result != ChunkResult::Added)
        showPoolMessage(kRunningOutMessage);
}

uint64_t BPoolMem::GrowthFor(size_t size, size_t alignment) const
{
    // At least the default chunk, at least twice the request in whole MiB, so
    // that growing rarely reaches the operating system.
    uint64_t chunk = defaultChunkSize_;
    if (defaultChunkSize_ < 2 * static_cast<uint64_t>(size))
        chunk = roundUpToMiB(2 * static_cast<uint64_t>(size));
    // The chunk must also hold the allocator's headers and an alignment gap.
    const uint64_t needed = static_cast<uint64_t>(size) + alignment + 64 + ChunkOverhead();
    // This takes effect when the default chunk is small or the alignment is large, cases in which
    // doubling the request does not cover the extras.
    if (chunk < needed)
        chunk = roundUpToMiB(needed);
    // A 3 GiB request with a small alignment asks for 6 GiB, is cut to 4 GiB here and still fits;
    // a 4 GiB request needs more than the cap and yields 0.
    if (chunk > kMaxChunkSize)
        chunk = kMaxChunkSize;
    return chunk >= needed ? chunk : 0;
}

size_t BPoolMem::MarkWrittenLocked(const void* block, size_t size)
{
    const auto* start = static_cast<const char*>(block);
    for (Chunk& chunk : chunks_) {
        const auto* memory = static_cast<const char*>(chunk.memory);
        if (start < memory || start >= memory + chunk.size)
            continue;
        const uint64_t offset = static_cast<uint64_t>(start - memory);
        const uint64_t end = offset + size;
        // With written at 1000, a block at offset 800 of size 500 has 200 dirty bytes; a block
        // starting at or past 1000 has none.
        uint64_t dirty = chunk.written > offset ? std::min<uint64_t>(chunk.written - offset, size) : 0;
        if (end + 2 * kAllocatorMargin > chunk.size)
            dirty = size; // reaches the end marker
        // The mark uses the allocator's block size, which may exceed the request, and never moves
        // back: freed memory stays below it and counts as dirty when handed out again.
        chunk.written = std::max<uint64_t>(chunk.written, offset + tlsf_block_size(const_cast<void*>(block)) +
                                                              kAllocatorMargin);
        return static_cast<size_t>(dirty);
    }
    // A block found in no chunk is treated as entirely dirty, so it gets cleared in full.
    return size;
}

void* BPoolMem::TryAllocLocked(size_t size, size_t alignment, size_t* dirty)
{
    if (allocator_ == nullptr)
        return nullptr;
    void* block = tlsf_memalign(allocator_, alignment, size);
    if (block == nullptr)
        return nullptr;
    // Counts the allocator's block size rather than the request, the same figure that Free
    // subtracts.
    used_.fetch_add(tlsf_block_size(block), std::memory_order_relaxed);
    const size_t written = MarkWrittenLocked(block, size);
    if (dirty != nullptr)
        *dirty = written;
    return block;
}

void* BPoolMem::Alloc(size_t size, size_t alignment)
{
    return AllocInternal(size, alignment, nullptr);
}

void* BPoolMem::AllocZeroed(size_t size, size_t alignment)
{
    size_t dirty = 0;
    void* block = AllocInternal(size, alignment, &dirty);
    if (block == nullptr)
        return nullptr;
    if (dirty > 0)
        std::memset(block, 0, dirty);
    // The allocator links the block that follows through the block's last
    // bytes, written while it split this one off.
    const size_t tail = std::max(dirty, size > kAllocatorMargin ? size - kAllocatorMargin : size_t{0});
    // For size 1000 and dirty 200, tail is 872: bytes 0 to 199 and 872 to 999 are cleared, and 200
    // to 871 stay untouched. A block of 128 bytes or less is cleared whole.
    if (tail < size)
        std::memset(static_cast<char*>(block) + tail, 0, size - tail);
    return block;
}

void* BPoolMem::AllocInternal(size_t size, size_t alignment, size_t* dirty)
{
    if (size == 0)
        return nullptr;
    if (alignment == 0)
        alignment = tlsf_align_size();
    // A power of two shares no bit with its predecessor; 48 & 47 is 32, so 48 is refused.
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;

    bool chunkFailed = false;
    bool exhausted = false;
    void* block = nullptr;
    {
        PoolLock lock(*this);
        block = TryAllocLocked(size, alignment, dirty);
        // A fixed pool that is full returns null without any message.
        if (block == nullptr && !fixed_) {
            const uint64_t growth = GrowthFor(size, alignment);
            if (growth != 0 && AddChunkLocked(growth) != ChunkResult::Added)
                chunkFailed = true;
            // The second try also runs when no chunk was added, and its failure sets exhausted. A
            // failed chunk therefore leads to both messages, a growth of 0 to the second one
            // alone.
            block = TryAllocLocked(size, alignment, dirty);
            exhausted = block == nullptr;
        }
    }
    // Never while the lock is held: the box may wait for a thread that itself
    // waits for this pool.
    if (chunkFailed)
        showPoolMessage(kRunningOutMessage);
    if (exhausted)
        showPoolMessage(kNoMemoryLeftMessage);
    return block;
}

int32_t* BPoolMem::AllocZeroedInts(int32_t count)
{
    // Negative counts have to stop here, since the cast to size_t below would turn them into huge
    // sizes.
    if (count <= 0)
        return nullptr;
    return static_cast<int32_t*>(AllocZeroed(sizeof(int32_t) * static_cast<size_t>(count)));
}

void BPoolMem::Free(void* block)
{
    if (block == nullptr)
        return;
    PoolLock lock(*this);
    if (allocator_ == nullptr)
        return; // nothing was ever handed out
    const uint64_t size = tlsf_block_size(block);
    // The separate load and store lose no update because the lock is held; the subtraction stops
    // at 0 instead of wrapping around.
    uint64_t used = used_.load(std::memory_order_relaxed);
    used_.store(used >= size ? used - size : 0, std::memory_order_relaxed);
    tlsf_free(allocator_, block);
}

size_t BPoolMem::GetChunkCount()
{
    PoolLock lock(*this);
    return chunks_.size();
}

size_t BPoolMem::BlockSize(const void* block)
{
    return tlsf_block_size(const_cast<void*>(block));
}

int BPoolMem::Check()
{
    PoolLock lock(*this);
    if (allocator_ == nullptr)
        return 0;
    int problems = tlsf_check(allocator_);
    for (size_t i = 0; i < chunks_.size(); ++i) {
        char* start = static_cast<char*>(chunks_[i].memory);
        // The first chunk's region begins after the control block, matching the split made in
        // AddChunkLocked.
        problems += tlsf_check_pool(i == 0 ? start + tlsf_size() : start);
    }
    return problems;
}

void BPoolMemInstance<PMThreadSync::UnlikelyConcurrent>::Lock()
{
    uint32_t attempt = 0;
    // fetch_or returns the previous value, so a clear low bit means this thread has just taken the
    // flag. The acquire pairs with the release store in Unlock, making the previous holder's
    // writes visible.
    while ((flag_.fetch_or(1, std::memory_order_acquire) & 1) != 0) {
        switch (BackoffStage(attempt)) {
        case 0: platform::CpuPause(); break;
        case 1: std::this_thread::yield(); break;
        default:
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
            break;
        }
        // Saturating keeps a very long wait in the sleeping stage; a wrap to 0 would start the
        // busy pauses again.
        if (attempt < UINT32_MAX)
            ++attempt;
    }
}
