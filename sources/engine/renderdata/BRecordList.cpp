/*
 * Hands out fixed-size records from pool memory and threads those in use on one doubly linked
 * list. Each record begins with a BRecordLink holding its neighbours, its index and a free mark.
 * Storage is a chain of blocks that Build starts and Grow extends at the end, so records never
 * move and their indices stay valid until Reset. Allocate searches by index from a cursor and
 * links the record it finds; Free and FreeAll unlink records but keep the blocks.
 */
#include "engine/renderdata/BRecordList.h"

#include "engine/sync/BAudioTaskQueue.h"

#include "memory/BHeapMem.h"
#include "memory/BPoolMem.h"
#include "platform/ZeroPages.h"

#include <new>

// One storage block: its records, how many, and the block that follows.
struct BRecordBlock {
    BHeapMem memory{true};
    int32_t count = 0;
    // Index in the whole list of this block's record 0: after a block of 32 records the next one
    // starts at 32.
    int32_t firstIndex = 0;
    // Records from here on have never had their link written.
    int32_t prepared = 0;
    BRecordBlock* next = nullptr;
    // Where the header itself was allocated, kept so destroyBlock can give it back.
    BPoolMem* pool = nullptr;
};

namespace {

// The header was built by placement new, so its destructor is called by hand. The pool pointer is
// read first because it lives in the object being destroyed.
void destroyBlock(BRecordBlock* block)
{
    BPoolMem* pool = block->pool;
    block->~BRecordBlock();
    pool->Free(block);
}

} // namespace

BRecordList::~BRecordList()
{
    Reset();
}

// Destroys every block, so all record pointers handed out before become invalid.
void BRecordList::Reset()
{
    BRecordBlock* block = storage_;
    while (block != nullptr) {
        BRecordBlock* next = block->next;
        destroyBlock(block);
        block = next;
    }
    storage_ = nullptr;
    head_ = nullptr;
    tail_ = nullptr;
    cursor_.store(0, std::memory_order_relaxed);
    refused_.store(0, std::memory_order_relaxed);
    used_ = 0;
    capacity_ = 0;
}

// Drops any earlier storage first. Returns 0 on success, also for a count of zero or less, which
// leaves the list empty, and 1 on failure.
int32_t BRecordList::Build(BPoolMem* pool, int32_t count, int32_t recordSize, RecordInit init, bool onFirstUse)
{
    Reset();
    recordSize_ = recordSize;
    if (count <= 0)
        return 0;
    // An init forces all links to be written now, because LinkAt never calls it.
    return AddBlock(pool, count, init, nullptr, onFirstUse && init == nullptr);
}

// The count is the total wanted, not an addition: with a capacity of 32, a count of 48 adds a
// block of 16. Once storage exists, the record size given to Build stays in force.
int32_t BRecordList::Grow(BPoolMem* pool, int32_t count, int32_t recordSize, RecordInit init,
                          BAudioTaskQueue* queue)
{
    // A list never built has nothing a render could walk yet. Without an
    // init, links wait for their first use: reserved capacity holds no memory.
    if (storage_ == nullptr)
        return Build(pool, count, recordSize, init, init == nullptr);
    if (count <= capacity_)
        return 0;
    return AddBlock(pool, count - capacity_, init, queue, init == nullptr);
}

// Writes links up to the index on first use, so even a lookup may change the block. With
// firstIndex 32 and prepared 3, asking for 5 marks records 3 to 5 free as indices 35 to 37 and
// leaves prepared at 6.
BRecordLink* BRecordList::LinkAt(BRecordBlock* block, int32_t index) const
{
    auto* bytes = static_cast<uint8_t*>(block->memory.GetData());
    // The storage is zero: a link needs only its free mark and index.
    for (; block->prepared <= index; ++block->prepared) {
        auto* link = reinterpret_cast<BRecordLink*>(bytes + static_cast<size_t>(block->prepared) * recordSize_);
        link->free = 1;
        link->index = block->firstIndex + block->prepared;
    }
    return reinterpret_cast<BRecordLink*>(bytes + static_cast<size_t>(index) * recordSize_);
}

int32_t BRecordList::AddBlock(BPoolMem* pool, int32_t count, RecordInit init, BAudioTaskQueue* queue,
                              bool onFirstUse)
{
    // Each record must hold a link, and a size that is a multiple of the link's alignment keeps
    // every following link as aligned as the first.
    if (pool == nullptr || recordSize_ < static_cast<int32_t>(sizeof(BRecordLink)) ||
        recordSize_ % static_cast<int32_t>(alignof(BRecordLink)) != 0)
        return 1;
    void* header = pool->Allocate(sizeof(BRecordBlock));
    if (header == nullptr)
        return 1;
    auto* block = new (header) BRecordBlock;
    block->pool = pool;
    block->memory.SetAllocator(pool);
    // Multiplied in 64 bits so that an oversized request is refused rather than wrapped: 70000
    // records of 65536 bytes exceed UINT32_MAX.
    const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(recordSize_);
    if (bytes > UINT32_MAX || block->memory.Allocate(static_cast<uint32_t>(bytes), true) != 0) {
        destroyBlock(block);
        return 1;
    }
    block->count = count;
    // Taken before the block is appended, so two calls that add blocks must not overlap or both
    // would claim the same indices.
    block->firstIndex = capacity_;

    auto* bytesStart = static_cast<uint8_t*>(block->memory.GetData());
    // Before the links are written: a walk over thousands of records
    // touches a page or two for each.
    platform::adviseLargePages(bytesStart, bytes);
    block->prepared = onFirstUse ? 0 : count;
    for (int32_t i = 0; i < block->prepared; ++i) {
        auto* link = reinterpret_cast<BRecordLink*>(bytesStart + static_cast<size_t>(i) * recordSize_);
        link->free = 1;
        link->index = capacity_ + i;
        link->prev = nullptr;
        link->next = nullptr;
        if (init != nullptr)
            init(link, capacity_ + i);
    }

    // Everything slow is done by now; what is left for the queue's task is linking the block and
    // raising the capacity.
    auto append = [this, block, count] {
        BRecordBlock** last = &storage_;
        while (*last != nullptr)
            last = &(*last)->next;
        *last = block;
        capacity_ += count;
    };
    if (queue == nullptr) {
        append();
        return 0;
    }
    BAudioTaskQueue::Task task(append);
    queue->RunSync(task);
    return 0;
}

void* BRecordList::GetRecord(int32_t index) const
{
    if (index < 0 || index >= capacity_)
        return nullptr;
    for (BRecordBlock* block = storage_; block != nullptr; block = block->next) {
        // Blocks are in ascending index order, so the first whose end lies beyond the index
        // contains it.
        if (index < block->firstIndex + block->count)
            return LinkAt(block, index - block->firstIndex);
    }
    return nullptr;
}

int32_t BRecordList::GetBlockCount() const
{
    int32_t count = 0;
    for (BRecordBlock* block = storage_; block != nullptr; block = block->next)
        ++count;
    return count;
}

// Links the new record in front of the given one, or at the tail when that is null. The given
// record must be in use in this list, since its links are followed. A full list counts a refusal
// and returns null.
void* BRecordList::Allocate(void* before)
{
    if (used_ >= capacity_) {
        refused_.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    const int32_t start = cursor_.load(std::memory_order_relaxed);
    BRecordBlock* block = storage_;
    // Walk the blocks in index order from the cursor, wrapping once.
    for (int32_t step = 0; step < capacity_; ++step) {
        // With a capacity of 8 and the cursor at 6, the order is 6, 7, 0, 1 and so on.
        const int32_t index = (start + step) % capacity_;
        if (block == nullptr || index < block->firstIndex || index >= block->firstIndex + block->count) {
            block = storage_;
            while (index >= block->firstIndex + block->count)
                block = block->next;
        }
        BRecordLink* link = LinkAt(block, index - block->firstIndex);
        if (link->free == 0)
            continue;

        link->free = 0;
        auto* next = static_cast<BRecordLink*>(before);
        if (next == nullptr) {
            link->prev = tail_;
            link->next = nullptr;
            if (tail_ != nullptr)
                tail_->next = link;
            else
                head_ = link;
            tail_ = link;
        } else {
            link->next = next;
            link->prev = next->prev;
            if (next->prev != nullptr)
                next->prev->next = link;
            else
                head_ = link;
            next->prev = link;
        }
        ++used_;
        changed_ = 1;
        // The next search starts after this record, so one freed right away is not the first to be
        // tried again.
        cursor_.store(index + 1 < capacity_ ? index + 1 : 0, std::memory_order_relaxed);
        return link;
    }
    refused_.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

// Null and already free records are ignored, so a second Free leaves the list and the used count
// alone.
void BRecordList::Free(void* record)
{
    auto* link = static_cast<BRecordLink*>(record);
    if (link == nullptr || link->free != 0)
        return;
    if (link->prev != nullptr)
        link->prev->next = link->next;
    else
        head_ = link->next;
    if (link->next != nullptr)
        link->next->prev = link->prev;
    else
        tail_ = link->prev;
    link->prev = nullptr;
    link->next = nullptr;
    link->free = 1;
    --used_;
    changed_ = 1;
}

// Visits only records in use; the others already carry the free mark or get it in LinkAt. The next
// search starts at index 0 again.
void BRecordList::FreeAll()
{
    BRecordLink* link = head_;
    while (link != nullptr) {
        BRecordLink* next = link->next;
        link->prev = nullptr;
        link->next = nullptr;
        link->free = 1;
        link = next;
    }
    head_ = nullptr;
    tail_ = nullptr;
    cursor_.store(0, std::memory_order_relaxed);
    used_ = 0;
}
