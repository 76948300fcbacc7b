#pragma once
// A list of fixed-size records whose storage is taken once from a pool, so that
// the audio thread can take and return records without allocating. Every record
// begins with a BRecordLink; the record type's own fields follow it.

#include <atomic>
#include <cstdint>

class BAudioTaskQueue;
class BPoolMem;
struct BRecordBlock;

struct BRecordLink {
    uint8_t free;
    int32_t index;
    BRecordLink* prev;
    BRecordLink* next;
};

class BRecordList {
public:
    // Sets a fresh record's own defaults (after its link was set up).
    using RecordInit = void (*)(void* record, int32_t index);

    BRecordList() = default;
    BRecordList(const BRecordList&) = delete;
    BRecordList& operator=(const BRecordList&) = delete;
    // Hands the storage back to its pool.
    ~BRecordList();

    // Replaces the storage by `count` free records of `recordSize` bytes taken
    // zero-filled from `pool`. 0 ok, 1 out of memory (the list is then empty).
    // `onFirstUse` (only without `init`) sets a record's link up when the list
    // first reaches it instead of now, so that the storage of a large list
    // holds no physical memory until its records are used.
    int32_t Build(BPoolMem* pool, int32_t count, int32_t recordSize, RecordInit init = nullptr,
                  bool onFirstUse = false);
    // Grows the list to `count` records with a further block; records in use
    // keep their place. A list that was never built is built from `pool`.
    // Without `init`, the new records' links are set up on first use, as
    // Build's `onFirstUse`.
    // With `queue`, the block is made here and linked in by a task on the
    // audio thread, so that a render never walks a half-linked chain.
    int32_t Grow(BPoolMem* pool, int32_t count, int32_t recordSize, RecordInit init = nullptr,
                 BAudioTaskQueue* queue = nullptr);
    // Frees the storage and clears head, tail, cursor and count.
    void Reset();

    // Takes a free record, searching from the cursor and wrapping once, and
    // links it before `before` (at the tail when null). Null when all are in
    // use: the list stays as it was and counts the refusal, for the audio
    // thread drops what it cannot record rather than allocate.
    void* Allocate(void* before = nullptr);
    // Unlinks a record taken from this list and marks it free.
    void Free(void* record);
    // Returns every record in use to the free state.
    void FreeAll();

    void* GetRecord(int32_t index) const;
    void* GetHead() const { return head_; }
    void* GetTail() const { return tail_; }
    static void* Next(const void* record) { return static_cast<const BRecordLink*>(record)->next; }
    static bool IsFree(const void* record) { return static_cast<const BRecordLink*>(record)->free != 0; }
    static int32_t IndexOf(const void* record) { return static_cast<const BRecordLink*>(record)->index; }

    int32_t GetCapacity() const { return capacity_; }
    int32_t GetUsed() const { return used_; }
    int32_t GetRecordSize() const { return recordSize_; }
    int32_t GetBlockCount() const;
    // Allocations refused since the list was built; any thread may read it.
    int64_t GetRefusedCount() const { return refused_.load(std::memory_order_relaxed); }
    bool IsChanged() const { return changed_ != 0; }
    void SetChanged(bool changed) { changed_ = changed ? 1 : 0; }

private:
    int32_t AddBlock(BPoolMem* pool, int32_t count, RecordInit init, BAudioTaskQueue* queue = nullptr,
                     bool onFirstUse = false);
    // The record at `index` of `block`, its link set up first if it never was.
    BRecordLink* LinkAt(BRecordBlock* block, int32_t index) const;

    BRecordBlock* storage_ = nullptr;
    BRecordLink* head_ = nullptr;
    BRecordLink* tail_ = nullptr;
    std::atomic<int32_t> cursor_{0};
    std::atomic<int64_t> refused_{0};
    int32_t used_ = 0;
    int32_t capacity_ = 0;
    int32_t recordSize_ = 0;
    uint8_t changed_ = 0;
};
