#pragma once
// The voice records, one module copy block per record, and the ring of voice
// channel blocks the voices' sample caches read into. Acquire, retire and the
// ring serve the audio thread; growth and resizing the editing thread, which
// moves the voices over between two blocks through the audio task queue.

#include "engine/renderdata/BRecordList.h"
#include "engine/renderdata/BRecordList.h"
#include "engine/patch/BModuleCopyArea.h"
#include "engine/renderdata/BVoice.h"

#include <atomic>
#include <cstdint>
#include <functional>

class BAudioTaskQueue;
class BPoolMem;

class BVoicePool {
public:
    static constexpr int32_t kVoiceRecordBytes = 2048;
    static constexpr int32_t kBlockCacheBufferBytes = 2112; // 512 floats and a 64-byte header

    // The ring's memory comes from `bufferPool`; the moves run through `tasks`.
    BVoicePool(BAudioTaskQueue& tasks, BPoolMem& bufferPool, int32_t poolSize);
    ~BVoicePool();
    BVoicePool(const BVoicePool&) = delete;
    BVoicePool& operator=(const BVoicePool&) = delete;

    // Inline: the block render walks the list several times a block.
    BVoice* GetFirstActiveVoice() const { return BVoice::FromRecord(voices_.GetHead()); }
    // A reset voice record made active; null when none is free.
    BVoice* Acquire();
    // Gives the voice's channel blocks, module copies and time-stretch data
    // back and frees its record; true when no voice is left active.
    bool Retire(BVoice& voice);
    BRecordList& GetRecords() { return voices_; }
    void FreeAll() { voices_.FreeAll(); }

    // Grows the records to the pool size; records in use keep their place.
    int32_t GrowRecords(BPoolMem* pool);
    void SetPoolSize(int32_t voices) { poolSize_ = voices; }
    int32_t GetPoolSize() const { return poolSize_; }

    BModuleCopyArea& GetModuleCopies() { return moduleCopies_; }
    // Makes the copy blocks hold at least `cloneBytes`, one per record and a
    // spare; every active voice with copies is rebuilt into the new blocks.
    // 0 ok, 1 out of memory (the old blocks stay).
    int32_t ResizeModuleCopies(BPoolMem* pool, int32_t cloneBytes, const std::function<void(BVoice*)>& rebuild);

    // (Re)allocates the ring for twice the channel block count; the active
    // voices' buffers move into the new area. 0 ok, 1 out of memory or too
    // small for what plays (the old ring stays).
    int32_t ResizeBlockCacheArea();
    void SetBlockCacheBlocks(int32_t blocks) { blockCacheBlocks_ = blocks; }
    int32_t GetBlockCacheBlocks() const { return blockCacheBlocks_; }
    float* GetBlockCacheBuffer(int32_t index) const;
    int32_t GetBlockCacheBufferCount() const { return area_.buffers; }
    int32_t GetBlockCacheUsed() const { return blockCacheUsed_; }
    // A free block of the ring, searched from the cursor, or null when every
    // block is in use (a block in use is never handed out).
    float* AcquireVoiceChannelBlock();
    void ReleaseVoiceChannelBlock(float* block);
    // Gives back every block the voice holds; its cache forgets them.
    void ReleaseVoiceChannelBlocks(BVoice& voice);
    // Takes 2 x channels buffers for a starting voice (giving back what it
    // held); false, counted, when the ring has too few free.
    bool AssignBlockCacheBuffers(BVoice* voice, int32_t channels);
    int32_t GetVoiceChannelBlockCursor() const { return blockCacheCursor_; }
    // Voices that did not start because the ring was full.
    uint32_t GetVoiceChannelBlockRefusals() const { return blockCacheRefusals_.load(std::memory_order_relaxed); }

private:
    // The header of a block of the ring, null for any other pointer.
    uint8_t* BlockCacheHeader(float* block) const;

    struct BlockCacheArea {
        BPoolMem* pool = nullptr;
        void* data = nullptr;
        int32_t buffers = 0;
    };

    BAudioTaskQueue& tasks_;
    BPoolMem& bufferPool_;
    BRecordList voices_;
    int32_t poolSize_;
    int32_t blockCacheBlocks_ = 64;
    BlockCacheArea area_;
    int32_t blockCacheUsed_ = 0;
    // Where the next search of the ring starts.
    int32_t blockCacheCursor_ = 0;
    std::atomic<uint32_t> blockCacheRefusals_{0};
    BModuleCopyArea moduleCopies_;
};
