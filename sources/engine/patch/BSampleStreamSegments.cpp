// The tables of a sample streamed from disk: one pointer per 512-frame block
// to its bytes while they are in memory, and the segments (runs of blocks)
// that the streaming thread loads and drops as one.

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/patch/BStreamPage.h"
#include "engine/patch/BStreamingHooks.h"
#include "formats/codec/CompressedSampleFormat.h"

#include <algorithm>
#include <new>
#include <vector>

int32_t BSample::GetBlockCount() const
{
    constexpr int64_t block = BSampleBlockCache::kBlockFrames;
    // Rounds up, so a partly filled last block counts: with 512-frame blocks, 1025 frames give 3
    // blocks and 0 frames give 0.
    return int32_t(std::clamp<int64_t>((info.frameCount + block - 1) / block, 0, INT32_MAX));
}

// Forwards, the run starts at the given block; backwards, it ends just before it. While blocks
// remain in that direction the answer is at least 1, even if that block alone exceeds the limit,
// so the loops in BuildStreamSegments always advance.
int32_t BSample::CountSegmentBlocks(int32_t block, int64_t maxBytes, bool forwards) const
{
    const int32_t blocks = GetBlockCount();
    const int32_t available = forwards ? blocks - block : block;
    if (block < 0 || block > blocks || available <= 0) return 0;
    int32_t count = 1;
    if (IsCompressedFormatCode(info.formatCode)) {
        // Blocks differ in size: add them while the run still fits.
        while (count < available) {
            // Backwards the run grows at its front: from block 10 with one block counted, the next
            // try covers blocks 8 and 9.
            const int32_t first = forwards ? block : block - count - 1;
            if (GetBlocksByteSize(first, count + 1) > maxBytes) break;
            ++count;
        }
    } else {
        const int64_t blockBytes = int64_t(BSampleBlockCache::kBlockFrames) * info.channelCount *
                                   (GetSampleFormatBitDepth(info.formatCode) / 8);
        // With 512 frames, 2 channels and 16 bits a block has 2048 bytes, so a limit of 65536
        // gives 32 blocks, while a limit of 1000 gives 0 and is raised to 1.
        if (blockBytes > 0) count = int32_t(std::clamp<int64_t>(maxBytes / blockBytes, 1, available));
    }
    return count;
}

bool BSample::BuildStreamSegments(int64_t maxBytes)
{
    // Old pages are unloaded while their array still exists; the reset below frees it.
    if (streamPages != nullptr && streamPageCount > 0) UnloadSampleStreamPages(*this);
    streamPages = nullptr;
    streamPageCount = 0;
    streamPageMaxBlocks = 0;
    ownedPages_.reset();

    struct Range {
        int32_t first;
        int32_t count;
        bool preloaded;
    };
    std::vector<Range> ranges;
    const int32_t blocks = GetBlockCount();
    const int32_t preloadFirst = int32_t(std::clamp<int64_t>(residentStart, 0, blocks));
    const int32_t preloadEnd = std::clamp(preloadFirst + residentBlocks, preloadFirst, blocks);
    // The preload forms one segment of its own, whatever its size, and the others are cut outwards
    // from its two edges. With 100 blocks, a preload of 40 to 49 and 16 blocks per segment, the
    // later segments start at 50, 66, 82 and 98, the earlier ones at 24, 8 and 0; the short ones
    // fall at the ends of the sample.
    if (preloadEnd > preloadFirst) ranges.push_back({preloadFirst, preloadEnd - preloadFirst, true});
    for (int32_t b = preloadEnd; b < blocks;) {
        const int32_t n = CountSegmentBlocks(b, maxBytes, true);
        ranges.push_back({b, n, false});
        b += n;
    }
    for (int32_t e = preloadFirst; e > 0;) {
        const int32_t n = CountSegmentBlocks(e, maxBytes, false);
        ranges.push_back({e - n, n, false});
        e -= n;
    }
    if (ranges.empty()) return true;
    // The backward runs were added in falling order; sorted, the segments cover the blocks in
    // ascending order without gaps or overlaps.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.first < b.first; });

    auto* pages = new (std::nothrow) BStreamPage[ranges.size()];
    if (pages == nullptr) return false;
    ownedPages_.reset(pages);
    for (size_t i = 0; i < ranges.size(); ++i) {
        pages[i].sample = this;
        pages[i].firstBlock = ranges[i].first;
        pages[i].blockCount = ranges[i].count;
        pages[i].pinned = ranges[i].preloaded ? 1 : 0;
        // The longest segment is recorded with the preload included.
        streamPageMaxBlocks = std::max(streamPageMaxBlocks, ranges[i].count);
    }
    streamPages = pages;
    streamPageCount = int32_t(ranges.size());
    return true;
}

bool BSample::BuildStreamTables()
{
    FreeStreamTables();
    const int32_t blocks = GetBlockCount();
    if (blocks <= 0) return true;
    auto* pointers = new (std::nothrow) std::atomic<const uint8_t*>[size_t(blocks)];
    if (pointers == nullptr) return false;
    ownedBlocks_.reset(pointers);
    // Null means that the block's bytes are not in memory.
    for (int32_t b = 0; b < blocks; ++b)
        pointers[b].store(nullptr, std::memory_order_relaxed);
    // The preloaded blocks point into the preload, counted from its first block.
    const auto* memory = static_cast<const uint8_t*>(audioMemory.GetData());
    const int64_t size = audioMemory.GetSize();
    const int32_t first = int32_t(std::clamp<int64_t>(residentStart, 0, blocks));
    const int32_t end = std::clamp(first + residentBlocks, first, blocks);
    const int64_t base = GetBlockOffset(first);
    for (int32_t b = first; b < end && memory != nullptr && base >= 0; ++b) {
        // Offsets are taken relative to the first preloaded block: with 2048-byte blocks and a
        // preload from block 40, block 41 lies 2048 bytes into the memory. A block that starts
        // outside the loaded bytes keeps its null pointer.
        const int64_t at = GetBlockOffset(b) - base;
        if (at >= 0 && at < size) pointers[b].store(memory + at, std::memory_order_relaxed);
    }
    streamBlocks = pointers;
    // Only the magnitude of the size counts; 0 gives segments of a single block.
    const int64_t segmentBytes = info.readAheadSize < 0 ? -info.readAheadSize : info.readAheadSize;
    if (!BuildStreamSegments(segmentBytes)) {
        // The pointer table goes too, so a failure leaves neither table behind.
        FreeStreamTables();
        return false;
    }
    return true;
}

void BSample::FreeStreamTables()
{
    // Tables set from outside (tests, older callers) are not this sample's to free.
    if (ownedPages_ != nullptr && streamPages == ownedPages_.get()) {
        // No request and no loaded page may outlive its segment.
        if (streamPageCount > 0) UnloadSampleStreamPages(*this);
        streamPages = nullptr;
        streamPageCount = 0;
        streamPageMaxBlocks = 0;
    }
    if (ownedBlocks_ != nullptr && streamBlocks == ownedBlocks_.get()) streamBlocks = nullptr;
    ownedPages_.reset();
    ownedBlocks_.reset();
}
