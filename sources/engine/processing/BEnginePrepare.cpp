// What the block render needs before it runs, and the orderly end of the
// processing: voice pools, the voices' block-cache area, the engine rate.

#include "engine/core/BEngine.h"
#include "engine/core/BVoiceListGuard.h"
#include "engine/core/LiveValue.h"
#include "engine/memory/BPoolMem.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BVoice.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr int32_t kBufferBytes = BEngine::kBlockCacheBufferBytes;
constexpr int32_t kValidByte = 512 * sizeof(float); // first header byte after the samples
constexpr int32_t kInUseByte = kValidByte + 1;

int32_t voiceChannels(const BVoice& voice)
{
    const int32_t channels = voice.sample != nullptr ? voice.sample->info.channelCount : 0;
    return std::clamp(channels, 0, BSampleBlockCache::kMaxChannels);
}

// Gives an output effect its new rate; true when there was one.
bool setRate(BModuleSlot& slot, float rate)
{
    if (slot.object == nullptr)
        return false;
    slot.object->SetValue(rate);
    return true;
}

// The largest channel count among the program's groups. A group whose count
// is not yet known counts with its zones' samples, so that an instrument read
// from a file sizes the voice buffers for the channels it will play.
int32_t widestGroupChannels(const BProgram& program)
{
    int32_t widest = 0;
    for (int32_t g = 0; g < program.GetGroupCount(); ++g)
        widest = std::max(widest, program.GetGroup(g)->sampleChannelCount);
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        const BGroup* group = zone->groupIndex >= 0 ? program.GetGroup(zone->groupIndex) : nullptr;
        if (group != nullptr && group->sampleChannelCount == 0 && zone->sample != nullptr)
            widest = std::max(widest, zone->sample->info.channelCount);
    }
    return widest;
}

bool isBankSlot(const BProgramContainer& container)
{
    return container.slotKind == BProgramContainer::kKindBank || container.GetProgramCount() > 1;
}

} // namespace

BEventStage* BEngine::CreateEventStage(BEngine* engine)
{
    return new BEventStage(engine);
}

void BEngine::EventStageDeleter::operator()(BEventStage* stage) const
{
    delete stage;
}

BEngine::BlockCacheArea::~BlockCacheArea()
{
    if (data != nullptr && pool != nullptr)
        pool->Free(data);
}

// --- Voice pools.

int32_t BEngine::PrepareVoicePools()
{
    std::lock_guard<std::recursive_mutex> lock(GetVoiceListGuard()->mutex);
    const int32_t size = std::max(voicePoolSize_, 1);
    voiceCapacity_ = size;
    // The group lists of every processing thread, then the voices. Growth
    // appends a chunk, linked in between two blocks on the audio thread while
    // audio runs; records in use keep their place.
    for (int32_t t = 0; t < threadCount_; ++t) {
        for (int32_t kind = 0; kind < kVoiceWorkListKinds; ++kind) {
            BRecordList& list = voiceWorkLists_[kind][t];
            if (list.GetCapacity() < size &&
                list.Grow(globalPool_, size, kVoiceWorkRecordBytes, nullptr, &audioTaskQueue_) != kMemOK)
                return kMemOutOfMemory;
        }
    }
    if (voices_.GetCapacity() < size) {
        const int32_t result =
            voices_.Grow(globalPool_, size, kVoiceRecordBytes, &BVoice::InitRecord, &audioTaskQueue_);
        if (result != kMemOK)
            return result;
    }
    return ResizeVoicePool(moduleCopies_.GetBlockBytes());
}

int32_t BEngine::ResizeVoicePool(int32_t cloneBytes)
{
    // One block per voice record and a spare: a voice re-syncing takes its
    // new block before it gives the old one back.
    const int32_t blocks = voices_.GetCapacity() + 1;
    const int32_t bytes = std::max(cloneBytes, moduleCopies_.GetBlockBytes());
    if (bytes <= 0 || (blocks <= moduleCopies_.GetBlockCount() && bytes <= moduleCopies_.GetBlockBytes()))
        return kMemOK;
    BModuleCopyArea fresh;
    if (!fresh.Build(GetGlobalEnginePool(), blocks, bytes))
        return kMemOutOfMemory;
    // Between two blocks every voice moves its copies into a block of the new
    // area (keeping their running state); the old area is then unreachable
    // and goes with `fresh` when this returns.
    BAudioTaskQueue::Task task([this, &fresh] {
        moduleCopies_.Swap(fresh);
        for (BVoice* voice = GetFirstActiveVoice(); voice != nullptr;) {
            BVoice* following = voice->NextActive();
            if (voice->moduleBlock != nullptr) {
                voice->moduleBlockBytes = -1;
                RebuildVoiceChain(voice);
            }
            voice = following;
        }
    });
    audioTaskQueue_.RunSync(task);
    return kMemOK;
}

// --- Block-cache area.

float* BEngine::GetBlockCacheBuffer(int32_t index) const
{
    if (blockCacheArea_.data == nullptr || index < 0 || index >= blockCacheArea_.buffers)
        return nullptr;
    return reinterpret_cast<float*>(static_cast<uint8_t*>(blockCacheArea_.data) + size_t(index) * kBufferBytes);
}

uint8_t* BEngine::BlockCacheHeader(float* block) const
{
    auto* area = static_cast<uint8_t*>(blockCacheArea_.data);
    auto* bytes = reinterpret_cast<uint8_t*>(block);
    if (area == nullptr || bytes < area || bytes >= area + size_t(blockCacheArea_.buffers) * kBufferBytes ||
        (bytes - area) % kBufferBytes != 0)
        return nullptr;
    return bytes;
}

float* BEngine::AcquireVoiceChannelBlock()
{
    auto* area = static_cast<uint8_t*>(blockCacheArea_.data);
    const int32_t buffers = blockCacheArea_.buffers;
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

void BEngine::ReleaseVoiceChannelBlock(float* block)
{
    uint8_t* header = BlockCacheHeader(block);
    if (header == nullptr || header[kInUseByte] == 0)
        return;
    header[kInUseByte] = 0;
    --blockCacheUsed_;
}

void BEngine::ReleaseVoiceChannelBlocks(BVoice& voice)
{
    for (float*& buffer : voice.blockCache.buffers) {
        ReleaseVoiceChannelBlock(buffer);
        buffer = nullptr;
    }
}

bool BEngine::AssignBlockCacheBuffers(BVoice* voice, int32_t channels)
{
    if (voice == nullptr || blockCacheArea_.data == nullptr)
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

int32_t BEngine::ResizeBlockCacheArea()
{
    const int32_t buffers = 2 * std::max(blockCacheBlocks_, 1);
    const size_t bytes = size_t(buffers) * kBufferBytes;
    if (blockCacheArea_.data == nullptr) {
        void* data = enginePool_.Allocate(bytes);
        if (data == nullptr)
            return kMemOutOfMemory;
        std::memset(data, 0, bytes);
        blockCacheArea_.pool = &enginePool_;
        blockCacheArea_.data = data;
        blockCacheArea_.buffers = buffers;
        blockCacheUsed_ = 0;
        blockCacheCursor_ = 0;
        return kMemOK;
    }
    if (buffers == blockCacheArea_.buffers)
        return kMemOK;

    auto* fresh = static_cast<uint8_t*>(enginePool_.Allocate(bytes));
    if (fresh == nullptr)
        return kMemOutOfMemory;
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
        retired = blockCacheArea_.data;
        blockCacheArea_.data = fresh;
        blockCacheArea_.buffers = buffers;
    });
    GetAudioTaskQueue().RunSync(task);
    enginePool_.Free(retired);
    return result;
}

// --- Voice buffer sizes.

void BEngine::UpdateVoiceBufferSizes(int32_t what, bool lock, bool force)
{
    if (rack_ == nullptr || (what != 1 && what != 2))
        return;
    int64_t voices = 0;
    int64_t weighted = 0;
    int32_t widest = 0;
    for (int32_t c = 0; c < BBank::kSlotCount; ++c) {
        BProgramContainer* container = rack_->GetSlot(c);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        BProgram* first = nullptr;
        int32_t channels = 0;
        // Every instrument of a bank plays into the slot's voices, so the
        // widest of them all sizes them.
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry) {
            if (BProgram* program = container->GetProgram(entry)) {
                first = first != nullptr ? first : program;
                channels = std::max(channels, widestGroupChannels(*program));
            }
        }
        const int32_t v = isBankSlot(*container) ? container->GetVoiceLimit().maxNumVoices
                                                 : first->GetVoiceLimit(0).maxNumVoices;
        voices += std::max(v, 0);
        weighted += int64_t{std::max(v, 0)} * channels;
        widest = std::max(widest, channels);
    }

    if (lock)
        LockProcessing(false);
    // However many slots add up their limits, the engine holds no more
    // voices than one limit may ask for.
    voices = std::min<int64_t>(voices, BVoiceLimit::kMaxVoices);
    weighted = std::min<int64_t>(weighted, voices * widest);
    if (what == 2) {
        const auto count = static_cast<int32_t>(voices < 16 ? 32 : voices + 16);
        if (force || count != voiceCount_ || count != voicePoolSize_) {
            voiceCount_ = count;
            SetVoicePoolSize(count);
            PrepareVoicePools(); // out of memory keeps the pools it had
        }
    }
    const auto channelBuffers =
        static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(weighted, 32) + 16 * widest, INT32_MAX / 2));
    if (force || channelBuffers != blockCacheBlocks_ || blockCacheArea_.buffers != 2 * channelBuffers) {
        const int32_t before = blockCacheBlocks_;
        SetBlockCacheBlocks(channelBuffers);
        // Out of memory, or too small for what plays: the ring stays.
        if (ResizeBlockCacheArea() != kMemOK)
            SetBlockCacheBlocks(before);
    }
    if (lock)
        UnlockProcessing();
}

int32_t BEngine::SetGroupChannelCount(int32_t programIndex, int32_t groupIndex, int32_t count)
{
    BProgram* program = GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || count < 0 || count > BSampleBlockCache::kMaxChannels)
        return -1;
    // The voices of a group play its samples with the group's channel count.
    if (group->sampleChannelCount > 0 && group->zoneCount > 0 && count != group->sampleChannelCount)
        return -1;
    if (count == group->sampleChannelCount)
        return 0;
    group->sampleChannelCount = count;
    UpdateVoiceBufferSizes(1, false, false);
    return 0;
}

// --- Instrument latency.

void BEngine::UpdateMaxLatency()
{
    int32_t largest = 0;
    for (int32_t c = 0; rack_ != nullptr && c < BBank::kSlotCount; ++c) {
        const BProgramContainer* container = rack_->GetSlot(c);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry) {
            BProgram* program = container->GetProgram(entry);
            if (program == nullptr)
                continue;
            int32_t buses = 0;
            for (int32_t b = 0; b < BProgram::kBusCount; ++b)
                buses = std::max(buses, program->buses[b].latency);
            // A load runs this for every slot while the others play.
            const int32_t send = std::max(program->sendLatency, 0);
            const int32_t main = std::max(program->mainBus.latency, 0);
            WriteLive(program->delayTerms[0], send);
            WriteLive(program->delayTerms[1], main);
            WriteLive(program->largestEffectLatency, buses);
            const int64_t total = int64_t{buses} + send + main;
            largest = static_cast<int32_t>(std::max<int64_t>(largest, std::min<int64_t>(total, INT32_MAX)));
        }
    }
    SetMaxLatency(largest);
}

void BEngine::UpdateAllSendLatencies()
{
    for (int32_t c = 0; rack_ != nullptr && c < BBank::kSlotCount; ++c) {
        const BProgramContainer* container = rack_->GetSlot(c);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (BProgram* program = container->GetProgram(entry))
                UpdateSendLatencies(*program, GetMaxLatency(), &GetAudioTaskQueue());
    }
}

// --- Engine rate.

void BEngine::SetSampleRate(float rate)
{
    if (std::fabs(rate - sampleRate_) < 0.1f)
        return;
    if (render_.audioRunning.load(std::memory_order_acquire))
        rateChangedWhileRunning_.store(true);
    if (rate < 10.0f)
        rate = 44100.0f;
    const float oldRate = sampleRate_;
    render_.budgetMsPerFrame = 1000.0 / rate;
    if (oldRate != 0.0f)
        render_.totalFrames = static_cast<int32_t>(static_cast<double>(render_.totalFrames) * rate / oldRate);
    render_.sampleRate = rate;
    render_.invSampleRate = 1.0 / rate;
    sampleRate_ = rate;
    streamingControl_.sampleRate = rate;

    // A locked engine is being rebuilt: whoever holds the lock sets the
    // objects up for the current rate.
    if (render_.processingLockCount.load(std::memory_order_acquire) >= 1 || rack_ == nullptr)
        return;
    bool updated = false;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        BProgramContainer* container = rack_->GetSlot(slot);
        if (container == nullptr)
            continue;
        // Running modules keep their state: a playing envelope is not wiped.
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (BProgram* program = container->GetProgram(entry))
                updated |= program->SetSampleRate();
    }
    BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    for (BOutputConfiguration::OutputPartition& partition : outputs.partitions) {
        for (int32_t s = 0; s < BOutputConfiguration::kEffectSlots; ++s) {
            updated |= setRate(partition.mainSlots[s], rate);
            updated |= setRate(partition.secondSlots[s], rate);
        }
    }
    if (updated) {
        // The scripts' timing depends on the rate: rebuilt while stopped.
        LockProcessing(false);
        GetServices().RecompileScripts(-1);
        UnlockProcessing();
    }
}

float BEngine::GetSampleRateRatio(const BSample& sample) const
{
    // The file's own rate where it was read, else the rate the sample was made at.
    const float rate = sample.info.sampleRate > 0 ? float(sample.info.sampleRate) : sample.sampleRate;
    return rate > 0.0f && render_.sampleRate > 0.0f ? rate / render_.sampleRate : 1.0f;
}

void BEngine::DetachVoiceFromNote(BVoice& voice)
{
    BEngineEvent* record = voice.noteRecord;
    voice.noteRecord = nullptr;
    // A freed record may carry another note by now: only the id tells.
    if (record != nullptr && record->id == voice.noteId && record->voiceCount > 0)
        --record->voiceCount;
}

// --- Shutdown.

void BEngine::ShutdownProcessing(bool detachInterface)
{
    debuggingClient_.reset();
    render_.profiling.store(false, std::memory_order_relaxed);
    LockProcessing(false);
    // The auxiliary threads leave their loop on the exit stage; each is woken
    // and joined in index order.
    if (threadCount_ > 1)
        StopAuxThreads();
    if (detachInterface) {
        formManager_ = nullptr;
        engineDialogs_ = nullptr;
    }
    processingShutDown_ = true;
}

// --- Event stage entry points.

void BEngine::QueueMidiEvent(int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t time,
                             int32_t extra1, int32_t extra2)
{
    if (render_.processingLockCount.load(std::memory_order_acquire) > 0)
        return;
    eventStage_->GetMidiQueue().Queue(status, data1, data2, port, time, extra1, extra2);
}

void BEngine::FlushControllerChanges()
{
    if (render_.processingLockCount.load(std::memory_order_acquire) > 0)
        return;
    eventStage_->GetMidiQueue().FlushControllerChanges();
}

void BEngine::ProcessIncomingMidi(int32_t frames)
{
    eventStage_->ProcessIncomingMidi(frames);
}

void BEngine::RunEventStage(int32_t frames)
{
    // Voices started or read in this sub-block see the streaming mode the
    // block render runs with.
    streamingControl_.synchronousStreaming.store(
        render_.synchronousStreamingRequest.load(std::memory_order_relaxed) ? 1 : 0, std::memory_order_relaxed);
    eventStage_->RunEventStage(frames);
}
