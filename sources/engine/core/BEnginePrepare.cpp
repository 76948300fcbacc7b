// What the block render needs before it runs, and the orderly end of the
// processing: voice pools, the voices' block-cache area, the engine rate.

#include "engine/core/BEngine.h"
#include "engine/core/BVoiceListGuard.h"
#include "engine/sync/LiveValue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BSamplerVoice.h"
#include "engine/renderdata/BVoice.h"
#include "engine/voices/BVoiceStealer.h"
#include "memory/BPoolMem.h"
#include "engine/control/BAuthoringLink.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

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
    return new BEventStage({engine->rack_, engine->voicePool_, engine->voiceRender_, *engine, engine->render_,
                            engine->locks_, engine->changeFlags_, *engine->scriptBridge_});
}

// --- Voice pools.

int32_t BEngine::PrepareVoicePools()
{
    std::lock_guard<std::recursive_mutex> lock(GetVoiceListGuard()->mutex);
    const int32_t size = std::max(voicePool_.GetPoolSize(), 1);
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
    if (const int32_t result = voicePool_.GrowRecords(globalPool_); result != kMemOK)
        return result;
    return ResizeVoicePool(voicePool_.GetModuleCopies().GetBlockBytes());
}

int32_t BEngine::ResizeVoicePool(int32_t cloneBytes)
{
    return voicePool_.ResizeModuleCopies(GetGlobalEnginePool(), cloneBytes,
                                         [this](BVoice* voice) { RebuildVoiceChain(voice); });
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

    // However many slots add up their limits, the engine holds no more
    // voices than one limit may ask for.
    voices = std::min<int64_t>(voices, BVoiceLimit::kMaxVoices);
    weighted = std::min<int64_t>(weighted, voices * widest);
    const auto count = static_cast<int32_t>(voices < 16 ? 32 : voices + 16);
    const bool resizeVoices = what == 2 && (force || count != voiceCount_ || count != voicePool_.GetPoolSize());
    const auto channelBuffers =
        static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(weighted, 32) + 16 * widest, INT32_MAX / 2));
    const bool resizeBuffers = force || channelBuffers != voicePool_.GetBlockCacheBlocks() ||
                               voicePool_.GetBlockCacheBufferCount() != 2 * channelBuffers;
    // Sizes that stay need no stop of what plays.
    if (!resizeVoices && !resizeBuffers)
        return;
    if (lock)
        LockProcessing(false);
    if (resizeVoices) {
        voiceCount_ = count;
        voicePool_.SetPoolSize(count);
        PrepareVoicePools(); // out of memory keeps the pools it had
    }
    if (resizeBuffers) {
        const int32_t before = voicePool_.GetBlockCacheBlocks();
        voicePool_.SetBlockCacheBlocks(channelBuffers);
        // Out of memory, or too small for what plays: the ring stays.
        if (voicePool_.ResizeBlockCacheArea() != kMemOK)
            voicePool_.SetBlockCacheBlocks(before);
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

void BEngine::UpdateLatency()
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
    eventStage_->SetMaxLatency(largest);
}

void BEngine::UpdateAllSendLatencies()
{
    for (int32_t c = 0; rack_ != nullptr && c < BBank::kSlotCount; ++c) {
        const BProgramContainer* container = rack_->GetSlot(c);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (BProgram* program = container->GetProgram(entry))
                UpdateSendLatencies(*program, eventStage_->GetMaxLatency(), &GetAudioTaskQueue());
    }
}

// --- Engine rate.

void BEngine::SetSampleRate(float rate)
{
    if (std::fabs(rate - voiceRender_.GetSampleRate()) < 0.1f)
        return;
    if (render_.audioRunning.load(std::memory_order_acquire))
        rateChangedWhileRunning_.store(true);
    if (rate < 10.0f)
        rate = 44100.0f;
    const float oldRate = voiceRender_.GetSampleRate();
    render_.budgetMsPerFrame = 1000.0 / rate;
    if (oldRate != 0.0f)
        render_.totalFrames = static_cast<int64_t>(static_cast<double>(render_.totalFrames) * rate / oldRate);
    render_.sampleRate = rate;
    render_.invSampleRate = 1.0 / rate;
    voiceRender_.SetSampleRate(rate);
    streamingControl_.sampleRate = rate;
    // Locked or not: the waits' time runs on while the engine is rebuilt.
    ReinitialiseScripts(oldRate);

    // A locked engine is being rebuilt: whoever holds the lock sets the
    // objects up for the current rate.
    if (render_.processingLockCount.load(std::memory_order_acquire) >= 1 || rack_ == nullptr)
        return;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        BProgramContainer* container = rack_->GetSlot(slot);
        if (container == nullptr)
            continue;
        // Running modules keep their state: a playing envelope is not wiped.
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (BProgram* program = container->GetProgram(entry))
                program->SetSampleRate();
    }
    rack_->SetOutputEffectsRate(rate);
}

// --- Shutdown.

void BEngine::ShutdownProcessing(bool detachInterface)
{
    // The link stops first; the debugging client itself stays to the engine's
    // end, as a script still running until processing is locked may push into it.
    if (authoringLink_)
        authoringLink_->StopServices();
    render_.profiling.store(false, std::memory_order_relaxed);
    LockProcessing(false);
    // The auxiliary threads leave their loop on the exit stage; each is woken
    // and joined in index order.
    if (threadCount_ > 1)
        pipeline_.StopAuxThreads();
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
    eventStage_->QueueMidiEvent(status, data1, data2, port, time, extra1, extra2);
}

void BEngine::FlushControllerChanges() { eventStage_->FlushControllerChanges(); }

void BEngine::ProcessIncomingMidi(int32_t frames) { eventStage_->ProcessIncomingMidi(frames); }

void BEngine::RunEventStage(int32_t frames)
{
    FollowStreamingRequest();
    eventStage_->RunEventStage(frames);
}

void BEngine::FollowStreamingRequest()
{
    // Voices started or read in this sub-block see the streaming mode the
    // block render runs with.
    streamingControl_.synchronousStreaming.store(
        render_.synchronousStreamingRequest.load(std::memory_order_relaxed) ? 1 : 0, std::memory_order_relaxed);
}
