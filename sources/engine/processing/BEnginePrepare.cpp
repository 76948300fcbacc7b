// What the block render needs before it runs, and the orderly end of the
// processing: voice pools, the voices' block-cache area, the engine rate.

#include "engine/core/BEngine.h"
#include "engine/core/BVoiceListGuard.h"
#include "engine/memory/BPoolMem.h"
#include "engine/modulation/BContMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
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

// Modulators compute one value per 32 samples.
constexpr float kControlTick = 32.0f;

// Gives a live processing object its new rate; true when there was one.
bool setRate(BModuleSlot& slot, float rate)
{
    if (slot.object == nullptr)
        return false;
    slot.object->SetValue(rate);
    return true;
}

bool setBusRate(BInsertBus& bus, float rate)
{
    bool any = false;
    for (int32_t s = 0; s < BInsertBus::kEffectSlots; ++s) {
        any |= setRate(bus.effectInstances[s], rate);
        any |= setRate(bus.pendingEffectInstances[s], rate);
    }
    return any;
}

// The program's rate-dependent state: every effect of its buses and sends,
// and every group's modulators, effects and own object.
bool updateProgramRate(BProgram& program, float rate)
{
    bool any = setBusRate(program.GetMainBus(), rate);
    any |= setBusRate(program.GetAuxBus(), rate);
    for (int32_t b = 0; b < BProgram::kBusCount; ++b)
        if (BInsertBus* bus = program.GetBus(b))
            any |= setBusRate(*bus, rate);
    for (int32_t s = 0; s < BProgram::kSendEffectSlots; ++s) {
        any |= setRate(program.sendEffectInstances[s], rate);
        any |= setRate(program.pendingSendEffectInstances[s], rate);
    }
    for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
        BGroup* group = program.GetGroup(g);
        if (group == nullptr)
            continue;
        for (BModuleSlot& slot : group->modulatorInstances)
            any |= setRate(slot, rate / kControlTick);
        for (BModuleSlot& slot : group->effectInstances)
            any |= setRate(slot, rate);
        any |= setRate(group->machineInstance, rate);
    }
    return any;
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

bool BEngine::AssignBlockCacheBuffers(BVoice* voice, int32_t channels)
{
    if (voice == nullptr || blockCacheArea_.data == nullptr)
        return false;
    channels = std::clamp(channels, 0, BSampleBlockCache::kMaxChannels);
    auto* area = static_cast<uint8_t*>(blockCacheArea_.data);
    const int32_t buffers = blockCacheArea_.buffers;
    // Ownership is recomputed from the active voices, so a retired voice's
    // buffers are free again without any bookkeeping on the retire path.
    for (int32_t i = 0; i < buffers; ++i)
        area[size_t(i) * kBufferBytes + kInUseByte] = 0;
    for (BVoice* other = GetFirstActiveVoice(); other != nullptr; other = other->NextActive()) {
        if (other == voice)
            continue;
        for (float* buffer : other->blockCache.buffers) {
            if (buffer == nullptr)
                continue;
            const auto offset = reinterpret_cast<uint8_t*>(buffer) - area;
            if (offset >= 0 && offset < ptrdiff_t(buffers) * kBufferBytes)
                area[size_t(offset / kBufferBytes) * kBufferBytes + kInUseByte] = 1;
        }
    }
    float* taken[2 * BSampleBlockCache::kMaxChannels] = {};
    int32_t found = 0;
    for (int32_t i = 0; i < buffers && found < 2 * channels; ++i) {
        if (area[size_t(i) * kBufferBytes + kInUseByte] == 0)
            taken[found++] = GetBlockCacheBuffer(i);
    }
    if (found < 2 * channels)
        return false;
    for (int32_t c = 0; c < channels; ++c) {
        voice->blockCache.SetBuffer(0, c, taken[2 * c]);
        voice->blockCache.SetBuffer(1, c, taken[2 * c + 1]);
        taken[2 * c][kValidByte / sizeof(float)] = 0.0f; // clears the valid byte's word
        taken[2 * c + 1][kValidByte / sizeof(float)] = 0.0f;
    }
    blockCacheUsed_ = 0;
    for (int32_t i = 0; i < buffers; ++i)
        blockCacheUsed_ += area[size_t(i) * kBufferBytes + kInUseByte];
    blockCacheUsed_ += 2 * channels;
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
                    auto* target = reinterpret_cast<float*>(fresh + size_t(next++) * kBufferBytes);
                    if (const float* old = voice->blockCache.GetBuffer(slot, c))
                        std::memcpy(target, old, kBufferBytes);
                    voice->blockCache.SetBuffer(slot, c, target);
                }
            }
        }
        blockCacheUsed_ = next;
        for (int32_t i = next; i < buffers; ++i)
            fresh[size_t(i) * kBufferBytes + kValidByte] = 0;
        retired = blockCacheArea_.data;
        blockCacheArea_.data = fresh;
        blockCacheArea_.buffers = buffers;
    });
    GetAudioTaskQueue().RunSync(task);
    enginePool_.Free(retired);
    return result;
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
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (BProgram* program = container->GetProgram(entry))
                updated |= updateProgramRate(*program, rate);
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
