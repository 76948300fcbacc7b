#pragma once
// A sample file as the engine holds it, however many zones play it: its path,
// its audio memory, seven derived buffers and what the file says about itself.
// Samples shared through the process-wide sample pool are BSamplePoolItems.

#include "engine/memory/BHeapMemAligned.h"
#include "engine/memory/SampleMemory.h"
#include "engine/patch/BSampleBuffer.h"
#include "engine/patch/BSampleEditBuffer.h"
#include "engine/patch/BSampleInfo.h"
#include "formats/files/BPath.h"
#include "formats/serialization/BSerializable.h"

#include <boost/align/aligned_allocator.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class BSamplePoolItem;
class BRenderThreadArea;
class BSampleBlockCache;
struct BLoopWindow;
struct BResamplePosition;
struct BSincTable;
class BStreamPage;

// The enumerations of samples.
class BSampleEnums {
public:
    // Sample file types, chosen by the file's extension.
    enum FileType : int32_t {
        kFileWav = 0,
        kFileAiff = 1,
        kFileCompressed = 2,
        kFileRex = 3,
        kFileSnd = 4,
        kFileUnknown = 6, // not recognised (yet)
    };

    // Bits of the flag word.
    static constexpr uint32_t kFlagInfoPresent = 0x200;
    static constexpr uint32_t kFlagDataResident = 0x1000;
    static constexpr uint32_t kFlagDataReleased = 0x80000;
};

class BSample : public SER::BSerializable, public BSampleEnums {
public:
    static constexpr uint16_t kChunkId = 42;
    static constexpr uint16_t kVersion = 16;
    static constexpr int kBufferCount = 7;
    static constexpr int kWorkBufferCount = 4;

    // A sample of the given type for the path. A slice grid (type unknown,
    // extension ZGR in any case) stands for the WAV file it refers to: the
    // sample takes that file's path and the type of its extension. A grid that
    // cannot be resolved keeps its own path and the unknown type.
    BSample(const BPath& samplePath, int32_t type);
    BSample(const BSample&) = delete;
    BSample& operator=(const BSample&) = delete;
    ~BSample() override;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    // Version 16 only. The body is a reference into the file table of the load
    // or save in progress: without that context the body is refused rather than
    // half read or written.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    // The pooled form of this sample, or null for a plain sample.
    virtual BSamplePoolItem* AsPoolItem() { return nullptr; }

    // Flags 0, no second path, every buffer emptied with its loops reset, the
    // information reset and the run-time values cleared.
    void Reset();
    // Frees the frames, returns the preload and work buffers to the buffer pool
    // and marks the audio memory released.
    void ReleaseAudioMemory();
    // Returns the four work buffers to the buffer pool.
    void ReleaseWorkBuffers();

    // Buffer 0..6; null for any other index.
    BSampleBuffer* GetBuffer(int index) { return index >= 0 && index < kBufferCount ? &buffers[index] : nullptr; }

    // Type of an upper-case extension ("WAV" 0, "AIF"/"AIFF" 1, "QCW" 2,
    // "REX"/"RX2"/"RCY" 3, "SND" 4); anything else, lower case included, 6.
    static int32_t GetFileKindFromExtension(std::string_view upperExtension);

    // The sample the display's block reader used last: process-wide, guarded
    // by the sample-read lock, and forgotten when that sample goes.
    static std::recursive_mutex& ReadLock();
    static BSample* GetLastRead();
    static void SetLastRead(BSample* sample);

    using AlignedFloats = std::vector<float, boost::alignment::aligned_allocator<float, 64>>;

    struct AlignedBlock {
        void* data = nullptr; // from std::aligned_alloc
        size_t size = 0;
        int32_t count = 0;
    };

    BHeapMemAligned audioMemory{true};
    void* preloadBuffer = nullptr; // from the buffer pool
    boost::posix_time::ptime modificationTime; // not-a-date-time until known
    int32_t residentBlocks = 0;
    void* workBuffer = nullptr; // from the buffer pool
    int64_t residentStart = 0;
    uint32_t flags = 0;
    uint8_t isVolatile = 0;
    // Set on samples whose zones a save may leave out.
    uint8_t sampleMark = 0;
    BPath path;
    BPath secondPath;
    std::unique_ptr<BSampleEditBuffer> editData;
    BSampleBuffer buffers[kBufferCount];
    float sampleRate = 44100.0f;
    AlignedFloats alignedVectors[2];
    AlignedBlock alignedBlock;
    void* workBuffers[kWorkBufferCount] = {}; // from the buffer pool
    // The pool that serves the preload and work buffers, and takes them back.
    BPoolMem* bufferPool = GetGlobalBufferPool();
    BSampleInfo info;
    int32_t sampleType = kFileUnknown;
    // Run-time bookkeeping of the loaders.
    int32_t runCount = 0;
    int32_t runIndex = -1;
    int64_t runValue = 0;

    // Block reading (one 512-frame block at a time, in any stored format).
    // Fills the cache's current slot with the block that holds `frame`; false
    // when the block's bytes are not available. A damaged compressed block gives
    // silence and counts in blockReadFailures.
    bool ReadBlock(BRenderThreadArea* threadArea, int32_t frame, BSampleBlockCache& cache);
    // Stored bytes of a block: mode 0 for a voice, 1 resident data only, 2 the
    // offline reader (which may read the file); null when not available.
    const uint8_t* GetBlockData(int32_t block, int32_t mode);
    int64_t GetBlockOffset(int32_t block) const;
    int32_t GetBlocksByteSize(int32_t firstBlock, int32_t count) const;
    int16_t FindStreamPage(int64_t frame, int16_t& hint) const;
    // Offline reading under the sample-read lock: frames first .. end - 1 of
    // channels firstChannel .. endChannel - 1 into out[channel - firstChannel].
    // False on a bad range or at the first frame whose block cannot be read
    // (stored as 0).
    bool ReadFrames(int64_t firstFrame, int64_t endFrame, int32_t firstChannel, int32_t endChannel, float* const* out);

    // --- Voice playback readers (processing/BSampleReaders.cpp). Each reads
    // through a voice's cache into one buffer per channel (null outputs: the
    // silent read-ahead copy, positions move and blocks are requested only),
    // lowers `remaining` by what it produced, leaves the position after it and
    // stops where the position reaches `endPosition`. False when a block
    // cannot be read.
    bool ReadFramesDirect(BRenderThreadArea& area, BSampleBlockCache& stream, float* const* outputs,
                          int32_t& remaining, BResamplePosition& position, int32_t endPosition);
    bool ReadFramesLagrange(BRenderThreadArea& area, BSampleBlockCache& stream, float* const* outputs, float ratio,
                            const float* pitch, int32_t& remaining, BResamplePosition& position,
                            int32_t endPosition, const BLoopWindow& window);
    bool ReadFramesSinc(BRenderThreadArea& area, const BSincTable* above, const BSincTable* atMost,
                        BSampleBlockCache& stream, float* const* outputs, float ratio, const float* pitch,
                        int32_t& remaining, BResamplePosition& position, int32_t endPosition,
                        const BLoopWindow& window);
    bool SkipFramesSilent(BRenderThreadArea& area, const BSincTable* above, const BSincTable* atMost,
                          BSampleBlockCache& stream, float ratio, int32_t& remaining, BResamplePosition& position,
                          int32_t endPosition, const BLoopWindow& window);

    // Direct-from-disk streaming, set up by the streaming side: the pages, and one
    // pointer per block to its loaded bytes (null while not loaded).
    BStreamPage* streamPages = nullptr;
    int32_t streamPageCount = 0;
    std::atomic<const uint8_t*>* streamBlocks = nullptr;
    std::atomic<uint32_t> blockReadFailures{0};

private:
    void ReturnToBufferPool(void*& block);
};
