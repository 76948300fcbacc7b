#pragma once
// The blocks voices keep their module copies in: one block per voice record,
// all of one size, in one area from the engine pool. The area is built on the
// editing thread; blocks are taken and given back by the thread that owns the
// voices (the audio thread, or the caller while processing is stopped), one
// thread at a time, so taking a block needs no lock and never allocates.

#include <cstdint>

class BPoolMem;

class BModuleCopyArea {
public:
    static constexpr int32_t kAlignment = 64;

    BModuleCopyArea() = default;
    BModuleCopyArea(const BModuleCopyArea&) = delete;
    BModuleCopyArea& operator=(const BModuleCopyArea&) = delete;
    ~BModuleCopyArea() { Free(); }

    // Editing thread: a fresh area of `blocks` blocks of at least
    // `blockBytes` (rounded up to 64) each, all free. False when the pool has
    // no room; the area is then empty.
    bool Build(BPoolMem* pool, int32_t blocks, int32_t blockBytes);
    void Free();
    // Exchanges the two areas (on the thread that owns the voices).
    void Swap(BModuleCopyArea& other) noexcept;

    // A free block of at least `bytes`; null when none is free or the blocks
    // are smaller.
    void* Take(int32_t bytes);
    // Gives a block of this area back; blocks of an area swapped out earlier
    // are ignored (that area is freed as a whole).
    void Give(void* block);

    int32_t GetBlockBytes() const { return blockBytes_; }
    int32_t GetBlockCount() const { return blocks_; }
    int32_t GetFreeCount() const { return freeCount_; }

private:
    BPoolMem* pool_ = nullptr;
    uint8_t* data_ = nullptr;
    int32_t* freeList_ = nullptr;  // indexes of the free blocks, after the blocks
    int32_t blockBytes_ = 0;
    int32_t blocks_ = 0;
    int32_t freeCount_ = 0;
};
