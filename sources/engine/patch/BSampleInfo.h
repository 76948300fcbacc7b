#pragma once
// What a sample file says about its audio: format, rate, channels, length,
// where the frames lie, root key and tuning, plus the read-ahead of samples
// streamed from disk. Compressed files add a table of block offsets taken from
// the process-wide engine pool.

#include <atomic>
#include <cstdint>

class BFileBase;
class BLoopArray;
class BPoolMem;

class BSampleInfo {
public:
    BSampleInfo() { Reset(); }
    BSampleInfo(const BSampleInfo&) = delete;
    BSampleInfo& operator=(const BSampleInfo&) = delete;
    ~BSampleInfo() { ReleaseBlockOffsets(); }

    // Not valid, format -1, counts and offsets 0, root key 60, tune 1.0, little
    // endian, no block-offset table. The read-ahead values stay.
    void Reset();
    // Reset plus the read-ahead values: the state of a fresh record.
    void Clear();

    // Copies every value except the block-offset table, which stays with its
    // record.
    void CopyValuesFrom(const BSampleInfo& other);

    // Installs a copy of the `count` block offsets at `entries`, taken from
    // `pool` (null: the process-wide engine pool), unless the record already
    // has a table: the first table stays. Returns the record's table (this
    // copy or the one that was there), null when the count is not positive or
    // the pool has no room.
    const int32_t* InstallBlockOffsets(const int32_t* entries, int64_t count, BPoolMem* pool = nullptr);
    // Entries of the installed table; 0 without one.
    int64_t GetBlockOffsetCount() const;
    int32_t* GetBlockOffsets() const { return blockOffsets_.load(std::memory_order_acquire); }
    // Takes the table out atomically and returns it to its pool.
    void ReleaseBlockOffsets();

    // Reads a compressed sample's header at the file's position and, the first
    // time, its block table; `loops` (optional) is reset. 0, 2 short or damaged,
    // 4 no memory, 5 not this format.
    int32_t ReadCompressedInfo(BFileBase& file, BLoopArray* loops);

    uint8_t readAheadOff = 0;
    // Bytes kept resident for direct-from-disk playback (negative when the
    // sample plays backwards; 0: the whole sample is in memory).
    int64_t readAheadSize = 0;
    int64_t readAheadStartFrame = 0;
    uint8_t valid = 0;
    int32_t formatCode = -1;
    int32_t sampleRate = 0;
    int32_t channelCount = 0;
    int64_t frameCount = 0;
    // File positions of the first frame and of the sample's image.
    int64_t dataOffset = 0;
    int64_t headerOffset = 0;
    int32_t rootKey = 60;
    float tuneFactor = 1.0f;
    uint8_t bigEndian = 0;
    int64_t dataLength = 0;
    int64_t blockDataOffset = 0;

private:
    // The table's block starts with the pool that serves it, so that one atomic
    // pointer is all a reader and the release have to agree on.
    std::atomic<int32_t*> blockOffsets_{nullptr};
};
