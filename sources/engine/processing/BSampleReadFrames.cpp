// Frame-by-frame reading of a sample outside the render threads (display,
// analysis, re-encoding): one process-wide block cache, used only under the
// sample-read lock.

#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "formats/codec/CompressedSampleFormat.h"
#include "formats/files/BFile.h"

#include <mutex>

namespace {

// Two slots of kMaxChannels buffers lie end to end: slot 0 uses rows 0 to kMaxChannels - 1, slot 1
// the rows from kMaxChannels on.
struct OfflineCache {
    BSampleBlockCache cache;
    float buffers[2 * BSampleBlockCache::kMaxChannels][BSampleBlockCache::kBlockFrames] = {};

    OfflineCache()
    {
        for (int32_t s = 0; s < 2; ++s)
            for (int32_t c = 0; c < BSampleBlockCache::kMaxChannels; ++c)
                cache.SetBuffer(s, c, buffers[s * BSampleBlockCache::kMaxChannels + c]);
    }
    // Lookups go by frame number alone, so blocks of the former sample must be forgotten before
    // another one is read.
    void Empty()
    {
        for (int32_t s = 0; s < 2; ++s) {
            cache.slotFirstFrame[s] = -1;
            cache.slotBlock[s] = -1;
            cache.previousSlotBlock[s] = -1;
            cache.slotReversed[s] = 0;
        }
        cache.currentSlot = 0;
    }
};

OfflineCache& GetOfflineCache()
{
    // Allocated once and never deleted, so it stays usable during static clean-up.
    static auto* offline = new OfflineCache;
    return *offline;
}

// The information of a compressed sample whose record lost its block table:
// read again from its file.
bool RereadInfo(BSample& sample)
{
    // Other sample types are not read again; they pass only if their information is already valid.
    if (sample.sampleType != BSample::kFileCompressed) return sample.info.valid != 0;
    BFile file;
    if (file.Open(sample.path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0) return false;
    if (sample.info.headerOffset > 0 && file.Seek(sample.info.headerOffset, kFileSeekBegin) != 0) return false;
    const int64_t readAhead = sample.info.readAheadSize;
    const int32_t status = sample.info.ReadCompressedInfo(file, nullptr);
    // The reread must not change the read-ahead size, so the earlier value is put back even when
    // it failed.
    sample.info.readAheadSize = readAhead;
    return status == 0;
}

} // namespace

bool BSample::ReadFrames(int64_t firstFrame, int64_t endFrame, int32_t firstChannel, int32_t endChannel,
                         float* const* out)
{
    std::lock_guard<std::recursive_mutex> guard(ReadLock());
    OfflineCache& offline = GetOfflineCache();
    if (GetLastRead() != this) {
        offline.Empty();
        SetLastRead(this);
        const bool needsInfo = info.valid == 0 ||
                               (IsCompressedFormatCode(info.formatCode) && info.GetBlockOffsets() == nullptr);
        if (needsInfo && !RereadInfo(*this)) {
            // With no sample remembered, the next call tries the reread again.
            SetLastRead(nullptr);
            return false;
        }
    }
    // Checked after the reread, which may have refreshed the counts. An empty frame range passes
    // and writes nothing.
    if (out == nullptr || firstChannel < 0 || endChannel > info.channelCount || firstChannel >= endChannel ||
        endChannel > BSampleBlockCache::kMaxChannels || firstFrame < 0 || endFrame > info.frameCount ||
        firstFrame > endFrame) {
        return false;
    }

    BSampleBlockCache& cache = offline.cache;
    for (int64_t f = firstFrame; f < endFrame; ++f) {
        const int32_t frame = int32_t(f);
        int32_t slot = cache.FindSlot(frame);
        if (slot < 0) {
            // Fills the slot not filled last, so the latest block stays available beside the new
            // one.
            cache.currentSlot = 1 - cache.currentSlot;
            if (!ReadBlock(nullptr, frame, cache)) {
                for (int32_t c = firstChannel; c < endChannel; ++c)
                    out[c - firstChannel][f - firstFrame] = 0.0f;
                return false;
            }
            slot = cache.currentSlot;
        }
        const int32_t index = frame - cache.slotFirstFrame[slot];
        // Output is relative to the requested range: with firstChannel 1 and firstFrame 100,
        // channel 1 of frame 103 goes to out[0][3].
        for (int32_t c = firstChannel; c < endChannel; ++c)
            out[c - firstChannel][f - firstFrame] = cache.GetBuffer(slot, c)[index];
    }
    return true;
}
