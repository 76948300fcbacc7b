// BSample's block reading: where a block's bytes are, and their conversion to
// one float buffer per channel in a voice's block cache. The render-thread
// paths allocate nothing, take no lock and do no I/O.

#include "dsp/BufferKernels.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "formats/codec/CompressedBlockDecoder.h"
#include "formats/codec/CompressedSampleFormat.h"
#include "formats/files/BFile.h"
#include "formats/files/BFilePathOps.h"
#include "platform/FileStatus.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr int32_t kBlock = BSampleBlockCache::kBlockFrames;

// Rounds up, so a partial last block counts: 1000 frames make 2 blocks.
int32_t BlockCount(const BSample& sample) { return int32_t((sample.info.frameCount + kBlock - 1) / kBlock); }

int32_t BytesPerSample(int32_t formatCode) { return GetSampleFormatBitDepth(formatCode) / 8; }

// The offline reader's file: one open file per process, kept while the same
// sample is read, and a buffer for one block of up to 16 channels.
struct OfflineFile {
    BFile file;
    BPath path;
    // The file as it was when opened: a sample file replaced or rewritten on
    // disk since is opened again rather than read stale.
    platform::FileIdentity identity;
    // Stays false after a failed open, which makes the next offline read try again.
    bool open = false;
    uint8_t buffer[BSampleBlockCache::kMaxChannels * kCompressedRecordMax];
};

// Made on first use and never destroyed. GetBlockData uses it under ReadLock(), since file
// position and buffer are shared by all samples.
OfflineFile& GetOfflineFile()
{
    static auto* offline = new OfflineFile;
    return *offline;
}

// Builds the value byte by byte, whatever the host's byte order: bytes 12 34 (hex) give 0x3412, or
// 0x1234 when swapped. Bytes above the width stay 0, so callers have to extend the sign of narrow
// samples themselves.
inline uint32_t Load(const uint8_t* p, int32_t bytes, bool swapped)
{
    uint32_t v = 0;
    for (int32_t i = 0; i < bytes; ++i)
        v |= uint32_t(p[swapped ? bytes - 1 - i : i]) << (8 * i);
    return v;
}

// Channel c of `count` interleaved plain frames into out.
void ConvertPlain(const uint8_t* data, int32_t formatCode, int32_t channels, int32_t c, int32_t count, bool swapped,
                  float* out)
{
    switch (formatCode) {
    case 0: {
        for (int32_t k = 0; k < count; ++k) {
            // The sample is already a float; its bits are copied with memcpy because the data may
            // be unaligned or byte-swapped.
            uint32_t bits = Load(data + (size_t(k) * channels + c) * 4, 4, swapped);
            float v;
            std::memcpy(&v, &bits, 4);
            out[k] = v;
        }
        break;
    }
    case 1:
        // Unsigned bytes are centred on 128: 0 gives -1.0, 128 gives 0 and 255 gives 0.9921875.
        for (int32_t k = 0; k < count; ++k)
            out[k] = float(int32_t(data[size_t(k) * channels + c]) - 128) * 0x1p-7f;
        break;
    case 21:
        for (int32_t k = 0; k < count; ++k)
            out[k] = float(int8_t(data[size_t(k) * channels + c])) * 0x1p-7f;
        break;
    case 2:
        if (!swapped) {
            ConvertPcm16ToFloat(channels, data + size_t(c) * 2, out, count);
            break;
        }
        // The cast to int16_t brings the sign back: 0x8000 becomes -32768 and so -1.0.
        for (int32_t k = 0; k < count; ++k)
            out[k] = float(int16_t(Load(data + (size_t(k) * channels + c) * 2, 2, swapped))) * 0x1p-15f;
        break;
    case 3:
        if (!swapped) {
            ConvertPcm24ToFloat(channels, data + size_t(c) * 3, out, count);
            break;
        }
        // Shifting up by 8 puts the 24-bit sign in bit 31, and shifting back spreads it: 0xFFFFFF
        // becomes -1 rather than 16777215.
        for (int32_t k = 0; k < count; ++k)
            out[k] = float(int32_t(Load(data + (size_t(k) * channels + c) * 3, 3, swapped) << 8) >> 8) * 0x1p-23f;
        break;
    case 4:
        for (int32_t k = 0; k < count; ++k)
            out[k] = float(int32_t(Load(data + (size_t(k) * channels + c) * 4, 4, swapped))) * 0x1p-31f;
        break;
    // An unknown format code gives silence, so the buffer never keeps an earlier block's samples.
    default: std::fill(out, out + count, 0.0f); break;
    }
}

// Applies the part of the cache's linear fade that falls on this block. blockStart, fadeStart and
// fadeEnd are compared directly, so they must count frames in the same direction.
void ApplyFade(const BSampleBlockCache& cache, int32_t blockStart, float* out)
{
    const int32_t fs = cache.fadeStart;
    const int32_t fe = cache.fadeEnd;
    // Equal ends mean no fade, as after Reset (both -1); this also keeps the divisions below from
    // dividing by zero.
    if (fs == fe) return;
    if (!cache.fadeIn) {
        if (blockStart >= fe) {
            std::fill(out, out + kBlock, 0.0f);
            return;
        }
        if (blockStart + kBlock <= fs) return;
        const float step = -1.0f / float(fe - fs);
        // The gain may start above 1, and frames before the fade are then left alone. With a fade
        // from 600 to 1112 and a block at 512, g starts at 1.171875, reaches 1 at frame 600 and is
        // about 0.174 at frame 1023.
        float g = float(blockStart - fs) * step + 1.0f;
        for (int32_t j = 0; j < kBlock; ++j, g += step) {
            if (g <= 0.0f) {
                out[j] = 0.0f;
            } else if (g < 1.0f) {
                out[j] *= g;
            }
        }
    } else {
        if (blockStart + kBlock < fs) {
            std::fill(out, out + kBlock, 0.0f);
            return;
        }
        if (blockStart >= fe) return;
        const float step = 1.0f / float(fe - fs);
        // A negative gain means the fade has not begun yet, and those frames are silenced; from 1
        // upwards the samples pass unchanged.
        float g = float(blockStart - fs) * step;
        for (int32_t j = 0; j < kBlock; ++j, g += step) {
            if (g < 0.0f) {
                out[j] = 0.0f;
            } else if (g < 1.0f) {
                out[j] *= g;
            }
        }
    }
}

} // namespace

// Byte offset of a block from the start of the sample's block data, or -1 for a compressed sample
// without its offset table. The block number is not checked here.
int64_t BSample::GetBlockOffset(int32_t block) const
{
    if (IsCompressedFormatCode(info.formatCode)) {
        const int32_t* table = info.GetBlockOffsets();
        // Table entries are unsigned 32-bit offsets kept in int32_t; without the cast, offsets
        // from 2 GiB up would turn negative.
        return table != nullptr ? int64_t(uint32_t(table[block])) : -1;
    }
    return int64_t(block) * kBlock * info.channelCount * BytesPerSample(info.formatCode);
}

// A range running past the end is cut to the blocks there are; a bad start or count gives 0.
int32_t BSample::GetBlocksByteSize(int32_t firstBlock, int32_t count) const
{
    const int32_t blocks = BlockCount(*this);
    if (firstBlock < 0 || firstBlock >= blocks || count <= 0) return 0;
    count = std::min(count, blocks - firstBlock);
    if (IsCompressedFormatCode(info.formatCode)) {
        const int32_t* table = info.GetBlockOffsets();
        // A block's size is the distance to the next entry, so the table needs one entry more than
        // there are blocks.
        return table != nullptr ? int32_t(uint32_t(table[firstBlock + count]) - uint32_t(table[firstBlock])) : 0;
    }
    // Counts the last plain block as full: 1000 mono 16-bit frames give 2048 bytes for both blocks
    // although only 2000 are stored. GetBlockData works out the exact size itself.
    return BytesPerSample(info.formatCode) * info.channelCount * count * kBlock;
}

// Index of the stream page that covers the frame's block, or -1. The caller keeps hint between
// calls: it is tried first, and updated to the result, so a voice staying within one page avoids
// the search.
int16_t BSample::FindStreamSegment(int64_t frame, int16_t& hint) const
{
    if (streamPages == nullptr || streamPageCount <= 0 || info.frameCount <= 0) {
        hint = -1;
        return -1;
    }
    // Frames outside the sample count as its first or last: frame 5000 of 1000 is looked up as
    // 999, in block 1.
    const int32_t block = int32_t(std::clamp<int64_t>(frame, 0, info.frameCount - 1) / kBlock);
    const auto holds = [&](int32_t i) {
        const BStreamPage& p = streamPages[i];
        return block >= p.firstBlock && block < p.firstBlock + p.blockCount;
    };
    if (hint >= 0 && hint < streamPageCount && holds(hint)) return hint;
    for (int32_t i = 0; i < streamPageCount; ++i) {
        if (holds(i)) {
            hint = int16_t(i);
            return hint;
        }
    }
    hint = -1;
    return -1;
}

// Pointer to a block's stored bytes, or null when they cannot be had. Mode 2 reads the file if the
// sample is streamed or not resident; otherwise the bytes come from memory. Bytes read from the
// file lie in the shared offline buffer and last only until the next such read.
const uint8_t* BSample::GetBlockData(int32_t block, int32_t mode)
{
    if (block < 0 || block >= BlockCount(*this)) return nullptr;
    int64_t offset = 0;
    int64_t size = 0;
    if (IsCompressedFormatCode(info.formatCode)) {
        offset = GetBlockOffset(block);
        size = GetBlocksByteSize(block, 1);
    } else {
        // The last plain block stores only the frames there are.
        const int64_t frameBytes = int64_t(info.channelCount) * BytesPerSample(info.formatCode);
        const int64_t frames = std::min<int64_t>(kBlock, info.frameCount - int64_t(block) * kBlock);
        offset = int64_t(block) * kBlock * frameBytes;
        size = frames * frameBytes;
    }
    // Catches a missing offset table (-1) and an empty record.
    if (offset < 0 || size <= 0) return nullptr;

    const bool resident = IsDataResident();
    const bool streamed = info.readAheadSize != 0;
    const auto fromMemory = [&]() -> const uint8_t* {
        const auto* memory = static_cast<const uint8_t*>(audioMemory.GetData());
        if (memory == nullptr) return nullptr;
        int64_t start = offset;
        if (streamed) {
            if (streamBlocks != nullptr) {
                // Blocks loaded by streaming have their own pointers and are tried before the
                // preload window.
                if (const uint8_t* loaded = streamBlocks[block].load(std::memory_order_acquire)) return loaded;
            }
            // The preload window kept in memory.
            if (block < residentStart || block >= residentStart + residentBlocks) return nullptr;
            // The window's memory begins at block residentStart, not at block 0. With 1024-byte
            // blocks and a window from block 4, block 6 lies at 6144 - 4096 = 2048.
            start = offset - GetBlockOffset(int32_t(residentStart));
        }
        if (start < 0 || start + size > int64_t(audioMemory.GetSize())) return nullptr;
        return memory + start;
    };

    if (mode == 2 && (streamed || !resident)) {
        // Offline: read the block from the sample's file.
        std::lock_guard<std::recursive_mutex> guard(ReadLock());
        OfflineFile& offline = GetOfflineFile();
        // Taken before the open: a file replaced in between is opened again on the next read.
        platform::FileIdentity identity;
        const bool known = GetFileIdentity(path, identity);
        // A file whose identity cannot be read is reopened each time, since nothing shows that it
        // is unchanged.
        if (!offline.open || !(offline.path == path) || !known || !(offline.identity == identity)) {
            if (offline.open) offline.file.Close();
            offline.open = offline.file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) == 0;
            offline.path = path;
            offline.identity = identity;
            if (!offline.open) return nullptr;
        }
        if (size > int64_t(sizeof(offline.buffer))) return nullptr;
        const int64_t position = info.dataOffset + info.blockDataOffset + offset;
        if (offline.file.Seek(position, kFileSeekBegin) != 0) return nullptr;
        // A short read counts as a failure; the rest of the buffer would still hold an earlier
        // block.
        if (offline.file.Read(offline.buffer, uint64_t(size)) != uint64_t(size)) return nullptr;
        return offline.buffer;
    }
    if (!resident) return nullptr;
    return fromMemory();
}

// Converts the block holding `frame`, a position in playback direction, into the cache's current
// slot, then records what the slot holds. A null threadArea selects the file-reading mode of
// GetBlockData. On false the slot records are unchanged.
bool BSample::ReadBlock(BRenderThreadArea* threadArea, int32_t frame, BSampleBlockCache& cache)
{
    const int32_t channels = info.channelCount;
    if (channels < 1 || channels > BSampleBlockCache::kMaxChannels) return false;
    const int32_t slot = cache.currentSlot & 1;
    const bool reversed = cache.IsReversed();
    // Taken before the frame is mirrored, because ApplyFade is given a position along playback.
    const int32_t blockStart = frame / kBlock * kBlock;
    if (reversed) frame = int32_t(info.frameCount - frame - 1);
    const int32_t block = frame / kBlock;

    // With trackingOnly set no audio is fetched or converted; just the slot records and the page
    // references below are brought up to date.
    if (!cache.trackingOnly) {
        float* out[BSampleBlockCache::kMaxChannels];
        for (int32_t c = 0; c < channels; ++c) {
            out[c] = cache.GetBuffer(slot, c);
            // Every buffer is checked before any is written, so a missing one leaves no
            // half-filled slot.
            if (out[c] == nullptr) return false;
        }
        const uint8_t* bytes = GetBlockData(block, threadArea != nullptr ? 0 : 2);
        // Offline a page the voice outran is read now rather than the voice
        // lost; held until the block is converted.
        BLateStreamPage late;
        if (bytes == nullptr && threadArea != nullptr && info.readAheadSize != 0 && cache.engine != nullptr &&
            late.Read(*cache.engine, *this, block))
            bytes = GetBlockData(block, 0);
        if (bytes == nullptr) {
            if (info.readAheadSize != 0) CountStreamUnderrun();
            return false;
        }

        const int32_t code = info.formatCode;
        const bool compressed = IsCompressedFormatCode(code);
        int64_t frames = info.frameCount;
        // A compressed record is taken to fill its whole block, whereas a plain last block has
        // only the remaining frames: 488 in block 1 of a 1000-frame sample.
        if (compressed) frames = (frames + kBlock - 1) / kBlock * kBlock;
        const int32_t count = int32_t(std::min<int64_t>(kBlock, frames - int64_t(block) * kBlock));

        if (compressed) {
            // Damaged records come out as silence rather than what the slot held.
            if (!DecodeCompressedBlockChannels(bytes, size_t(GetBlocksByteSize(block, 1)), channels,
                                               GetSampleFormatBitDepth(code), out)) {
                blockReadFailures.fetch_add(1, std::memory_order_relaxed);
            }
        } else {
            const bool swapped = info.bigEndian != 0;
            for (int32_t c = 0; c < channels; ++c)
                ConvertPlain(bytes, code, channels, c, count, swapped, out[c]);
        }
        for (int32_t c = 0; c < channels; ++c) {
            float* o = out[c];
            // The order matters: padding goes after the last file frame, the reversal then moves
            // it to the front, and the fade runs last, over samples in playback order. For those
            // 488 frames, 24 zeros come first and file frame 999 lands at index 24.
            if (count < kBlock) std::fill(o + count, o + kBlock, 0.0f);
            if (reversed) std::reverse(o, o + kBlock);
            ApplyFade(cache, blockStart, o);
        }
    }

    const int32_t before[2] = {cache.slotBlock[0], cache.slotBlock[1]};
    cache.previousSlotBlock[0] = before[0];
    cache.previousSlotBlock[1] = before[1];
    // Reached only when tracking, as GetBlockData refuses negative blocks. The slot is marked
    // empty.
    if (block < 0) {
        cache.slotBlock[slot] = -1;
        cache.slotFirstFrame[slot] = -1;
        cache.slotReversed[slot] = 0;
    } else {
        cache.slotBlock[slot] = block;
        // A file position even for a backward voice; FindSlot mirrors its frame to match.
        cache.slotFirstFrame[slot] = block * kBlock;
        cache.slotReversed[slot] = reversed ? 1 : 0;
    }

    if (info.readAheadSize != 0 && cache.engine != nullptr && cache.voice != nullptr) {
        bool fresh = false;
        for (int32_t s = 0; s < 2; ++s) {
            const int32_t b = cache.slotBlock[s];
            // Page references need updating only if a block was in neither slot before: from
            // blocks 4 and 5, loading 6 counts as fresh, reloading 5 does not.
            if (b != -1 && b != before[0] && b != before[1]) fresh = true;
        }
        if (fresh) UpdateVoicePageRefs(*cache.engine, *cache.voice, cache);
    }
    return true;
}
