#pragma once
// A sample file as the engine holds it, however many zones play it: its path,
// its audio memory, seven derived buffers and what the file says about itself.
// Samples shared through the process-wide sample pool are BSamplePoolItems.

#include "dsp/WavetableData.h"
#include "engine/patch/BSampleBuffer.h"
#include "engine/patch/BSampleEditBuffer.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/BSampleMorphTracks.h"
#include "engine/patch/BSampleOverview.h"
#include "engine/patch/SliceTable.h"
#include "formats/files/BPath.h"
#include "formats/serialization/BSerializable.h"
#include "memory/BHeapMemAligned.h"
#include "memory/SampleMemory.h"

#include <boost/align/aligned_allocator.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

#include <atomic>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class BFile;
class BFileBase;
class BLoopArray;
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
    // A copy the program wrote so that the sample editor can change it.
    static constexpr uint32_t kFlagEditableCopy = 0x400;
    static constexpr uint32_t kFlagDataResident = 0x1000;
    // The marker tables of the source machines are computed: period markers,
    // and pitch marks of grain setting k at kFlagPitchMarks << k.
    static constexpr uint32_t kFlagPeriodMarkers = 0x2000;
    static constexpr uint32_t kFlagPitchMarks = 0x4000;
    static constexpr int32_t kPitchMarkSettings = 5;
    static constexpr uint32_t kFlagDataReleased = 0x80000;
    // The wavetable source mode's table set is built (wavetableData).
    static constexpr uint32_t kFlagWavetableData = 0x100000;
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

    // --- Lifetime of the sample data. Outside the audio thread, while no voice
    // plays the sample.
    // Reads the data through the pool's file access and, for a sample streamed
    // from disk, builds its block pointers and stream segments around the
    // preload. 0 or a sample load status; on failure nothing stays loaded.
    int32_t Load();
    // 6 when the data is resident already, else Load().
    int32_t LoadData();
    // Opens the sample's own file for reading: 0, or 1 when it cannot be opened.
    int32_t OpenFile(BFile& file) const;
    // Reads the loops of the sample's file into `loops` (left alone unless
    // the whole read succeeded), for a pooled sample attached to a zone that
    // wants the file's loops.
    bool ReadFileLoops(BLoopArray& loops) const;
    // Drops the data, the block pointers and the stream segments.
    void Unload();
    // Loads the data when some zone that plays the sample is not purged, frees
    // it when none is; 0 or the load's status. Serialised process-wide.
    int32_t UpdateResidency();
    // The same under the sample pool's shared lock, so that the pool cannot
    // destroy the sample meanwhile; 0 for a null sample.
    static int32_t UpdateResidencyShared(BSample* sample);
    // The last step of a sample that nobody uses: stops its streaming, drops
    // its own queued background loads (no other sample's) and frees it. The
    // sample must come from the engine pool (pool items) or from new.
    void Destroy();
    // Cuts `count` frames from `first` on out of a plain sample held wholly in
    // memory. 0 done (nothing to do for 0 frames); -1 for a streamed,
    // compressed or absent sample or a range outside the sample, which then
    // stays as it was.
    int32_t DeleteFrames(int64_t first, int64_t count);

    // --- Destructive editing of a plain sample held wholly in memory (the
    // sample editor's working copy; bodies in BSampleEditing.cpp).
    // Frames of a plain format, none streamed, all of them in memory.
    bool HasFramesInMemory() const;
    // The rate the file gives, else the one the sample was made at.
    float GetFileRate() const { return info.sampleRate > 0 ? static_cast<float>(info.sampleRate) : sampleRate; }
    // New zeroed data: bits 8, 16, 24, 32 give formats 21, 2, 3, 0. 0 done,
    // 4 no memory, 6 another bit depth (the old data is gone either way).
    int32_t CreateEmpty(int32_t channels, int32_t bits, int32_t rate, int64_t frames);
    // One value as a float in -1..1; 0 outside the sample or without frames.
    float ReadFrameValue(int64_t frame, int32_t channel) const;
    // One value in the sample's own format, integers rounded and clamped.
    void WriteFrameValue(int64_t frame, int32_t channel, float value);
    // The same for `count` whole frames from `first` on, interleaved; false
    // (nothing done) for a range outside the sample.
    bool ReadInterleaved(int64_t first, int64_t count, float* out) const;
    bool WriteInterleaved(int64_t first, int64_t count, const float* values);
    // The source's frames before frame `position` (clamped to the sample);
    // source channel c mod its channel count feeds channel c, so a mono
    // source fills every channel. The rate is not converted. The sample
    // keeps its format; nothing happens without frames in memory.
    void InsertFrames(int64_t position, const BSample& source);
    // Removes the offset of frames first .. first + count - 1 (count below 1:
    // every frame) with the shared four-pole high-pass run forward and then
    // backward, so nothing shifts in time; body in BSampleDcOffset.cpp.
    // Nothing for a streamed or compressed sample or one that is not a plain
    // file. Callers stop the engine first.
    void RemoveDcOffset(int64_t first, int64_t count);

    // --- Direct-from-disk streaming.
    // Divides the sample into stream segments of at most `maxBytes` each (one
    // block at least), the preloaded range being the first; sorted by block.
    // False when the table cannot be had.
    bool BuildStreamSegments(int64_t maxBytes);
    // Blocks from `block` on (forwards) or ending before `block` (backwards)
    // that fit into `maxBytes`; at least 1 while the sample has blocks there.
    int32_t CountSegmentBlocks(int32_t block, int64_t maxBytes, bool forwards) const;
    int32_t GetBlockCount() const;
    // The min/max overview the waveform displays draw, 128 frames a peak:
    // from the overview file beside the sample while that is valid (unless
    // `force`), else computed from the frames and written to that file.
    void BuildOverview(BSampleOverview& overview, bool force);
    // Builds the sample's own overview (peakCache), so the displays see an
    // edit at once; false when the memory is not there.
    bool BuildPeakCache();

    // --- The morph analysis and its file beside the sample ("qdx"), valid
    // for the four settings stored in it: the key (the analysis setting), the
    // smoothing (the parameter) and the analysed part as fractions of the
    // length. Off the audio thread; the file side is in BSampleMorphFile.cpp,
    // the analysis in processing/BSampleMorphAnalysis.cpp.
    struct MorphSettings {
        int32_t setting = 0;
        float parameter = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
    };
    // Fills morphTracks from the file while it is valid (unless `force`),
    // else analyses every channel and writes the file. A part that is empty
    // or reversed is not analysed: the tracks stay silent and no file is
    // written. Always 0.
    int32_t AnalyzeForMorph(bool force, const MorphSettings& settings);
    // 0 when the whole file was written, 10 otherwise.
    int32_t WriteMorphAnalysisFile(const MorphSettings& settings) const;
    // Whether the file cannot serve these settings (missing, another size,
    // magic, version, row length, channel count or any setting).
    bool MorphAnalysisFileIsStale(const MorphSettings& settings) const;
    // 0 when the tracks were read from the file (either byte order), 10
    // otherwise; morphTracks is replaced only after a whole read.
    int32_t ReadMorphAnalysisFile();
    BPath GetMorphAnalysisFilePath() const;
    void ReleaseMorphAnalysis() { morphTracks.reset(); }
    std::shared_ptr<const BSampleMorphTracks> morphTracks;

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
    static uint64_t NextSerial();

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
    // Whether the data is there, as the render thread asks while a loader
    // thread reads it: pairs with MarkDataResident, so that what the loader
    // read and stored is seen whole.
    bool IsDataResident() const
    {
        return (std::atomic_ref<uint32_t>(const_cast<uint32_t&>(flags)).load(std::memory_order_acquire) &
                kFlagDataResident) != 0;
    }
    void MarkDataResident(uint32_t alsoFlags = 0)
    {
        std::atomic_ref<uint32_t>(flags).fetch_or(kFlagDataResident | alsoFlags, std::memory_order_release);
    }
    // Before the data and its tables go; no voice may play the sample then.
    void WithdrawDataResident()
    {
        std::atomic_ref<uint32_t>(flags).fetch_and(~kFlagDataResident, std::memory_order_release);
    }
    // Marker tables of the source machines, each computed once off the audio
    // thread and published by its flag (a release store); a voice binds a
    // table only after it has seen the flag, and a table is never changed
    // while its flag is set.
    SliceTable periodMarkers;
    SliceTable pitchMarks[kPitchMarkSettings];
    bool HasMarkerTable(uint32_t flag) const
    {
        return (std::atomic_ref<uint32_t>(const_cast<uint32_t&>(flags)).load(std::memory_order_acquire) & flag) != 0;
    }
    void PublishMarkerTable(uint32_t flag) { std::atomic_ref<uint32_t>(flags).fetch_or(flag, std::memory_order_release); }
    // The wavetable source mode's table set, built from the first channel
    // and published like the marker tables (kFlagWavetableData).
    WavetableMips wavetableData;
    // Builds wavetableData from the frames, replacing what it held; false
    // (and a log line) when the sample has no frames to build from. Off the
    // audio thread, before the flag is published (body in
    // BSampleWavetable.cpp).
    bool BuildWavetableData();
    // Flags of marker tables a group asked for before the data was there; the
    // background loader makes them once it has loaded the data.
    std::atomic<uint32_t> wantedMarkerTables{0};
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
    // The sample editor wrote this file: reloads keep the mark.
    uint8_t edited = 0;
    // The overview the editors draw from; absent until first asked for.
    std::unique_ptr<BSampleOverview> peakCache;
    // Never reused, unlike the address: a cache keyed by it cannot take a new
    // sample for a freed one.
    const uint64_t serial = NextSerial();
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
    // The bytes its data takes in memory: the read-ahead of a sample streamed
    // from disk, else the whole data.
    int64_t GetLoadSize() const
    {
        const int64_t readAhead = info.readAheadSize < 0 ? -info.readAheadSize : info.readAheadSize;
        return readAhead != 0 && readAhead <= info.dataLength ? readAhead : info.dataLength;
    }
    // Loading thread: reads the stored blocks of a compressed sample from
    // `file` into its memory, all of them or the read-ahead window of one
    // streamed from disk (body in BSampleCompressedData.cpp). 0, 10 when the
    // data is resident or not wanted, or the read's load status; on failure
    // nothing is resident.
    int32_t ReadCompressedData(BFileBase& file);
    // The stream segment that holds the frame's block (the frame clamped to
    // the sample), the hinted one tried first; a segment found by the scan is
    // stored in the hint. -1 (and hint -1) when none does.
    int16_t FindStreamSegment(int64_t frame, int16_t& hint) const;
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
    int32_t streamPageMaxBlocks = 0;
    std::atomic<const uint8_t*>* streamBlocks = nullptr;
    std::atomic<uint32_t> blockReadFailures{0};
    // Voices that found the data missing since the background loader last
    // served the sample; the first of them queued it.
    std::atomic<int32_t> pendingLoads{0};

private:
    void ReturnToBufferPool(void*& block);
    // Block pointers of the preload and the segments around it.
    bool BuildStreamTables();
    void FreeStreamTables();

    std::unique_ptr<BStreamPage[]> ownedPages_;
    std::unique_ptr<std::atomic<const uint8_t*>[]> ownedBlocks_;
};
