#pragma once
// Growable memory pools: large chunks of fresh pages from the system, handed out
// in blocks by a constant-time segregated-fit allocator whose bookkeeping lives
// in the chunks. A chunk's pages become resident only as blocks are written, so
// a pool sized for the worst case costs address space until it is used. The
// locking policy is the concrete class's choice (BPoolMemInstance).

#include <boost/container/small_vector.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct BBufferNode;

class BPoolMem {
public:
    static constexpr uint64_t kDefaultChunkSize = 0x100000; // 1 MiB
    static constexpr size_t kDefaultAlignment = 64;         // cache line

    BPoolMem();
    BPoolMem(const BPoolMem&) = delete;
    BPoolMem& operator=(const BPoolMem&) = delete;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Releases every chunk: blocks still handed out become invalid.
    virtual ~BPoolMem();

    // Adds one chunk (0 = the default chunk size). A chunk that cannot be had is
    // reported to the user, not to the caller; the pool is then unchanged.
    void AddChunk(uint64_t size = 0);

    // A block of at least `size` bytes at `alignment` (a power of two), or null.
    // Size 0 gives null without touching the lock. A pool that is not fixed grows
    // by a chunk when it cannot serve the request.
    void* Alloc(size_t size, size_t alignment);
    void* Allocate(size_t size) { return Alloc(size, kDefaultAlignment); }
    // As Alloc, with the block's first `size` bytes zero. Memory of the chunk
    // that was never handed out is zero already and is left untouched, so that
    // its pages stay out of physical memory until the block's owner writes them.
    void* AllocZeroed(size_t size, size_t alignment = kDefaultAlignment);
    // Null is ignored.
    void Free(void* block);

    // `count` zeroed 32-bit integers, or null (count not positive, no room).
    int32_t* AllocZeroedInts(int32_t count);
    // Destroys a node made alone in this pool (a count of 1), which frees
    // what it holds (a buffer node's owned block, a list node's list), and
    // returns the node's block. Null is ignored.
    void FreeBufferNode(BBufferNode* node);
    template <class Node>
    void FreeListNode(Node* node)
    {
        if (node == nullptr)
            return;
        node->~Node();
        Free(node);
    }

    // A fixed pool never grows on demand, and chunks added while it is fixed are
    // locked in physical memory.
    bool IsFixed() const { return fixed_; }
    void SetFixed(bool fixed) { fixed_ = fixed; }

    uint64_t GetDefaultChunkSize() const { return defaultChunkSize_; }
    void SetDefaultChunkSize(uint64_t size) { defaultChunkSize_ = size; }

    uint64_t GetTotalBytes() const { return total_.load(std::memory_order_relaxed); }
    uint64_t GetUsedBytes() const { return used_.load(std::memory_order_relaxed); }
    size_t GetChunkCount();

    // The allocator's own size of a block handed out by this pool (at least the
    // size asked for); 0 for null.
    static size_t BlockSize(const void* block);

    // Number of broken allocator invariants (0 for a sound pool); for tests and
    // diagnostics.
    int Check();

private:
    struct Chunk {
        void* memory;
        uint64_t size;
        bool locked;
        // Offset past every byte ever handed out or written by the allocator;
        // beyond it (but for the end marker) the chunk is still zero.
        uint64_t written;
    };
    enum class ChunkResult { Added, NoMemory };

    // The ...Locked helpers expect the lock to be held and never show a message:
    // messages wait until the lock is released.
    ChunkResult AddChunkLocked(uint64_t size);
    // `dirty` (when given) receives how many of the block's first bytes may
    // hold old data; the rest of its `size` bytes are zero.
    void* TryAllocLocked(size_t size, size_t alignment, size_t* dirty = nullptr);
    void* AllocInternal(size_t size, size_t alignment, size_t* dirty);
    // Records the block as handed out; returns its count of possibly dirty bytes.
    size_t MarkWrittenLocked(const void* block, size_t size);
    // Size of the chunk that serves a failed request; 0 when none can.
    uint64_t GrowthFor(size_t size, size_t alignment) const;
    uint64_t ChunkOverhead() const;

    bool fixed_ = false;
    uint64_t defaultChunkSize_ = kDefaultChunkSize;
    // Changed only under the lock; readable without it.
    std::atomic<uint64_t> total_{0};
    std::atomic<uint64_t> used_{0};
    boost::container::small_vector<Chunk, 8> chunks_;
    void* allocator_ = nullptr;
};

enum class PMThreadSync {
    None,               // one thread only
    LikelyConcurrent,   // several threads allocate at once: a blocking mutex
    UnlikelyConcurrent, // rare contention: a spin flag that backs off to sleeping
};

template <PMThreadSync Sync>
class BPoolMemInstance;

template <>
class BPoolMemInstance<PMThreadSync::None> final : public BPoolMem {
public:
    BPoolMemInstance() = default;
    void Lock() override {}
    void Unlock() override {}
};

template <>
class BPoolMemInstance<PMThreadSync::LikelyConcurrent> final : public BPoolMem {
public:
    BPoolMemInstance() = default;
    // A failing mutex raises std::system_error.
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

template <>
class BPoolMemInstance<PMThreadSync::UnlikelyConcurrent> final : public BPoolMem {
public:
    BPoolMemInstance() = default;
    void Lock() override;
    void Unlock() override { flag_.store(0, std::memory_order_release); }

    // Retry n (from 0) of a lock that found the flag taken: 0 processor pause
    // (n < 16), 1 yield (n < 32), 2 sleep 1 ms.
    static int BackoffStage(uint32_t attempt) { return attempt < 16 ? 0 : attempt < 32 ? 1 : 2; }

private:
    std::atomic<uint32_t> flag_{0};
};
