// Voice records, their module copy blocks and the voice channel block ring.

#include "engine/voices/BVoicePool.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BContMod.h"
#include "memory/BPoolMem.h"
#include "platform/ZeroPages.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kBufferBytes = BVoicePool::kBlockCacheBufferBytes;
constexpr int32_t kValidByte = 512 * sizeof(float); // first header byte after the samples
constexpr int32_t kInUseByte = kValidByte + 1;

int32_t voiceChannels(const BVoice& voice)
{
    const int32_t channels = voice.sample != nullptr ? voice.sample->info.channelCount : 0;
    return std::clamp(channels, 0, BSampleBlockCache::kMaxChannels);
}

} // namespace

BVoicePool::BVoicePool(BAudioTaskQueue& tasks, BPoolMem& bufferPool, int32_t poolSize)
    : tasks_(tasks), bufferPool_(bufferPool), poolSize_(poolSize)
{
}

BVoicePool::~BVoicePool()
{
    if (area_.data != nullptr && area_.pool != nullptr)
        area_.pool->Free(area_.data);
}

// --- Voice records.

BVoice* BVoicePool::Acquire()
{
    void* record = voices_.Allocate();
    if (record == nullptr)
        return nullptr;
    BVoice* voice = BVoice::FromRecord(record);
    voice->Reset();
    voice->active = true;
    return voice;
}

bool BVoicePool::Retire(BVoice& voice)
{
    ReleaseVoiceChannelBlocks(voice);
    if (!voice.isPreview) {
        // The voice's modulator copies lose this owner.
        for (int32_t m = 0; m < voice.moduleCount && m < BVoice::kMaxModules; ++m) {
            BContMod* module = voice.modules[m];
            if (module != nullptr && module->voiceCopies > 0)
                --module->voiceCopies;
        }
    }
    // A time-stretch machine copy holds a kit instance of the program's pool.
    if (voice.machine != nullptr && voice.machine->UsesVoiceDataPool())
        static_cast<BTimeMachine3*>(voice.machine)->ReleaseVoiceData();
    voice.machine = nullptr;
    // The copies are plain data the voice alone ran: the block just goes back.
    moduleCopies_.Give(voice.moduleBlock);
    voice.moduleBlock = nullptr;
    voice.moduleBlockBytes = 0;
    voice.moduleCount = 0;
    voice.state = BVoice::kPlaying;
    voice.started = false;
    voice.active = false;
    voice.retire = false;
    voice.retired = 1;
    voices_.Free(voice.GetRecord());
    return voices_.GetHead() == nullptr;
}

int32_t BVoicePool::GrowRecords(BPoolMem* pool)
{
    const int32_t size = std::max(poolSize_, 1);
    if (voices_.GetCapacity() >= size)
        return kMemOK;
    return voices_.Grow(pool, size, kVoiceRecordBytes, &BVoice::InitRecord, &tasks_);
}

int32_t BVoicePool::ResizeModuleCopies(BPoolMem* pool, int32_t cloneBytes,
                                       const std::function<void(BVoice*)>& rebuild)
{
    // One block per voice record and a spare: a voice re-syncing takes its
    // new block before it gives the old one back.
    const int32_t blocks = voices_.GetCapacity() + 1;
    const int32_t bytes = std::max(cloneBytes, moduleCopies_.GetBlockBytes());
    if (bytes <= 0 || (blocks <= moduleCopies_.GetBlockCount() && bytes <= moduleCopies_.GetBlockBytes()))
        return kMemOK;
    BModuleCopyArea fresh;
    if (!fresh.Build(pool, blocks, bytes))
        return kMemOutOfMemory;
    // Between two blocks every voice moves its copies into a block of the new
    // area (keeping their running state); the old area is then unreachable
    // and goes with `fresh` when this returns.
    BAudioTaskQueue::Task task([this, &fresh, &rebuild] {
        moduleCopies_.Swap(fresh);
        for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr;) {
            BVoice* following = voice->NextActive();
            if (voice->moduleBlock != nullptr) {
                voice->moduleBlockBytes = -1;
                rebuild(voice);
            }
            voice = following;
        }
    });
    tasks_.RunSync(task);
    return kMemOK;
}

// --- Voice channel block ring.

float* BVoicePool::GetBlockCacheBuffer(int32_t index) const
{
    if (area_.data == nullptr || index < 0 || index >= area_.buffers)
        return nullptr;
    return reinterpret_cast<float*>(static_cast<uint8_t*>(area_.data) + size_t(index) * kBufferBytes);
}

uint8_t* BVoicePool::BlockCacheHeader(float* block) const
{
    auto* area = static_cast<uint8_t*>(area_.data);
    auto* bytes = reinterpret_cast<uint8_t*>(block);
    if (area == nullptr || bytes < area || bytes >= area + size_t(area_.buffers) * kBufferBytes ||
        (bytes - area) % kBufferBytes != 0)
        return nullptr;
    return bytes;
}

float* BVoicePool::AcquireVoiceChannelBlock()
{
    auto* area = static_cast<uint8_t*>(area_.data);
    const int32_t buffers = area_.buffers;
    if (area == nullptr || buffers <= 0)
        return nullptr;
    const int32_t cursor = std::clamp(blockCacheCursor_, 0, buffers - 1);
    for (int32_t n = 0; n < buffers; ++n) {
        const int32_t i = (cursor + n) % buffers;
        uint8_t* block = area + size_t(i) * kBufferBytes;
        if (block[kInUseByte] != 0)
            continue;
        block[kInUseByte] = 1;
        block[kValidByte] = 0;
        ++blockCacheUsed_;
        blockCacheCursor_ = (cursor + 1) % buffers;
        return reinterpret_cast<float*>(block);
    }
    return nullptr;
}

void BVoicePool::ReleaseVoiceChannelBlock(float* block)
{
    uint8_t* header = BlockCacheHeader(block);
    if (header == nullptr || header[kInUseByte] == 0)
        return;
    header[kInUseByte] = 0;
    --blockCacheUsed_;
}

void BVoicePool::ReleaseVoiceChannelBlocks(BVoice& voice)
{
    for (float*& buffer : voice.blockCache.buffers) {
        ReleaseVoiceChannelBlock(buffer);
        buffer = nullptr;
    }
}

bool BVoicePool::AssignBlockCacheBuffers(BVoice* voice, int32_t channels)
{
    if (voice == nullptr || area_.data == nullptr)
        return false;
    channels = std::clamp(channels, 0, BSampleBlockCache::kMaxChannels);
    ReleaseVoiceChannelBlocks(*voice);
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t slot = 0; slot < 2; ++slot) {
            float* block = AcquireVoiceChannelBlock();
            if (block == nullptr) {
                ReleaseVoiceChannelBlocks(*voice);
                blockCacheRefusals_.fetch_add(1, std::memory_order_relaxed);
                return false;
            }
            voice->blockCache.SetBuffer(slot, c, block);
        }
    }
    return true;
}

int32_t BVoicePool::ResizeBlockCacheArea()
{
    const int32_t buffers = 2 * std::max(blockCacheBlocks_, 1);
    const size_t bytes = size_t(buffers) * kBufferBytes;
    if (area_.data == nullptr) {
        void* data = bufferPool_.Allocate(bytes);
        if (data == nullptr)
            return kMemOutOfMemory;
        // Before the first write: a voice's blocks lie a page or more apart.
        platform::adviseLargePages(data, bytes);
        std::memset(data, 0, bytes);
        area_.pool = &bufferPool_;
        area_.data = data;
        area_.buffers = buffers;
        blockCacheUsed_ = 0;
        blockCacheCursor_ = 0;
        return kMemOK;
    }
    if (buffers == area_.buffers)
        return kMemOK;

    auto* fresh = static_cast<uint8_t*>(bufferPool_.Allocate(bytes));
    if (fresh == nullptr)
        return kMemOutOfMemory;
    platform::adviseLargePages(fresh, bytes);
    std::memset(fresh, 0, bytes);

    // The move runs between two blocks on the audio thread. Every active
    // voice gets buffers of its own in the new area; when they do not all
    // fit, nothing moves and the old area stays (two voices sharing a buffer
    // would overwrite each other's audio).
    int32_t result = kMemOK;
    void* retired = fresh;
    BAudioTaskQueue::Task task([this, fresh, buffers, &result, &retired] {
        int32_t needed = 0;
        for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
            needed += 2 * voiceChannels(*voice);
        if (needed > buffers) {
            result = kMemOutOfMemory;
            return;
        }
        int32_t next = 0;
        for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
            const int32_t channels = voiceChannels(*voice);
            for (int32_t c = 0; c < channels; ++c) {
                for (int32_t slot = 0; slot < 2; ++slot) {
                    uint8_t* target = fresh + size_t(next++) * kBufferBytes;
                    if (const float* old = voice->blockCache.GetBuffer(slot, c))
                        std::memcpy(target, old, kBufferBytes);
                    target[kInUseByte] = 1;
                    voice->blockCache.SetBuffer(slot, c, reinterpret_cast<float*>(target));
                }
            }
        }
        // The playing voices' blocks lead the new ring; the search goes on behind them.
        blockCacheUsed_ = next;
        blockCacheCursor_ = next % buffers;
        retired = area_.data;
        area_.data = fresh;
        area_.buffers = buffers;
    });
    tasks_.RunSync(task);
    bufferPool_.Free(retired);
    return result;
}
