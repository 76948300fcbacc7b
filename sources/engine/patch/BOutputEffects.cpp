// The insert effects of the rack's output channels, rebuilt from their blocks
// while audio may run, and the delay rings that line the outputs up with the
// latest of them. Instances are built and destroyed in the calling thread;
// the audio thread sees active flags change only through tasks.

#include "engine/patch/BModelServices.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BAudioTasks.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BUnitCreation.h"
#include "engine/units/UnitKindKeys.h"

#include <algorithm>
#include <cstdint>

namespace output_effects {

// The effects take the engine itself, for their context.
BEngine* EngineOf(BModelServices* services)
{
    return services != nullptr ? services->GetEngine() : nullptr;
}

constexpr int32_t kSlots = BOutputConfiguration::kEffectSlots;

BEffectBase* EffectIn(const BModuleSlot& slot)
{
    return slot.object != nullptr ? dynamic_cast<BEffectBase*>(slot.object) : nullptr;
}

BAudioTaskQueue* QueueOf(BModelServices* engine)
{
    return engine != nullptr ? &engine->GetAudioTaskQueue() : nullptr;
}

// Inside a render block, where nothing may be built, freed or sized. The
// thread that renders also edits between its blocks when a host calls both.
bool InRenderBlock(const BAudioTaskQueue* queue)
{
    return queue != nullptr && queue->IsAudioThread() && queue->IsInBlock();
}

// A file may name more channels than any output can have.
int32_t RingChannels(const BOutputConfiguration::OutputPartition& output)
{
    return std::clamp<int32_t>(output.numChannels, 0, BOutputConfiguration::kOutputCount);
}

} // namespace output_effects

void BOutputConfiguration::OutputPartition::RecreateEffects(BModelServices* engine, bool carriesSignal, bool force,
                                                            bool immediate, bool useLock, int32_t pendingSlot)
{
    using namespace output_effects;
    BAudioTaskQueue* queue = QueueOf(engine);
    // Read only: an output's blocks are built where one is written, never here.
    const BOutputEffectBlocks& blocks = effects;
    if (InRenderBlock(queue)) {
        // A tempo change: values only, nothing created, freed or sized here.
        BSpinCounterAttempt attempt(lock);
        if (!attempt.owned)
            return;
        int64_t sum = 0;
        for (int32_t s = 0; s < kSlots; ++s) {
            BEffectBase* main = mainSlots[s].IsLive() ? EffectIn(mainSlots[s]) : nullptr;
            if (main == nullptr || main->typeCode != EffectTypeCode(&blocks[s]))
                continue;
            blocks[s].ApplyToEffect(output_effects::EngineOf(engine), *main);
            if (secondSlots[s].IsLive())
                secondSlots[s].object->CopyState(*main);
            if (!blocks[s].bypassed)
                sum += main->GetLatency();
        }
        latency = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
        return;
    }

    BSpinCounterLock guard(lock, !force && !immediate && carriesSignal && useLock);
    const float sampleRate = engine != nullptr ? engine->GetSampleRate() : 44100.0f;
    const int32_t threads = std::max(engine != nullptr ? engine->GetProcessingThreadCount() : 1, 1);
    const int32_t channels = RingChannels(*this);
    bool changed = false;

    for (int32_t s = 0; s < kSlots; ++s) {
        if (!mainSlots[s].IsLive() || (!force && mainSlots[s].object->typeCode == EffectTypeCode(&blocks[s])))
            continue;
        changed = true;
        TakeEffectPairOutOfService(queue, mainSlots[s], secondSlots[s], nullptr);
    }

    for (int32_t s = 0; s < kSlots; ++s) {
        if (mainSlots[s].IsLive() || blocks[s].effectType == BParFX::kNone)
            continue;
        BParFX& block = effects[s];
        changed = true;
        // Whatever the slot still holds is out of service before it goes.
        TakeEffectPairOutOfService(queue, mainSlots[s], secondSlots[s], nullptr);
        const BUnitCreation& units = UnitCreation();
        units.convertEqualiserBlock(block);
        units.createOutputEffect(mainSlots[s], block);
        if (EffectTypeHasSecondInstance(block.effectType))
            units.createOutputEffect(secondSlots[s], block);
        BEffectBase* main = EffectIn(mainSlots[s]);
        if (main == nullptr) {
            mainSlots[s].Release();
            secondSlots[s].Release();
            continue;
        }
        BEffectBase* second = EffectIn(secondSlots[s]);
        BEffectBase* sounding = second != nullptr ? second : main;
        if (sounding->AcceptsBusInput() || sounding->HasSideChainInput())
            for (int32_t t = 0; t < threads; ++t)
                sounding->UseProcessBuffer(t, channels);
        const int32_t code = EffectTypeCode(&block);
        for (BEffectBase* effect : {main, second}) {
            if (effect == nullptr)
                continue;
            effect->typeCode = code;
            effect->SetValue(sampleRate);
        }
        main->Reset();
        if (sounding != main)
            sounding->Reset();
        block.ApplyToEffect(output_effects::EngineOf(engine), *main);
        for (BEffectBase* effect : {sounding, main}) {
            effect->SetChannelCount(channels);
            effect->ResetSmoothing();
        }
        PutEffectPairIntoService(queue, mainSlots[s], secondSlots[s]);
    }

    int64_t sum = 0;
    for (int32_t s = 0; s < kSlots; ++s) {
        BEffectBase* main = mainSlots[s].IsLive() ? EffectIn(mainSlots[s]) : nullptr;
        if (main == nullptr)
            continue;
        blocks[s].ApplyToEffect(output_effects::EngineOf(engine), *main);
        if (!blocks[s].bypassed)
            sum += main->GetLatency();
    }

    // The signal flag is the render's and may be stale by now, so even a
    // copy for a silent output goes through the audio thread; the task runs
    // in this thread when no render does.
    if (carriesSignal && !immediate && !force && !changed && useLock && pendingSlot >= 0 && pendingSlot < kSlots)
        pendingCopies.fetch_or(static_cast<uint8_t>(1u << pendingSlot), std::memory_order_relaxed);
    else
        CopyStateIntoSecondInstances(queue, mainSlots, secondSlots, kSlots);
    latency = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
}

void BOutputConfiguration::OutputPartition::SetEffectsRate(BModelServices* engine, float rate)
{
    using namespace output_effects;
    // As in an instrument's chains: the effects in service take the rate and
    // keep running, then are handed their values again for it.
    for (int32_t s = 0; s < kSlots; ++s) {
        if (!mainSlots[s].IsLive())
            continue;
        mainSlots[s].object->SetValueDirect(rate);
        if (secondSlots[s].IsLive())
            secondSlots[s].object->SetValueDirect(rate);
    }
    RecreateEffects(engine, chainActive != 0, false, false, true, -1);
}

void BOutputConfiguration::OutputPartition::ProcessPendingCopies()
{
    if (pendingCopies.load(std::memory_order_relaxed) == 0)
        return;
    BSpinCounterAttempt attempt(lock);
    // The lock orders what the editor wrote before it set the bits.
    const uint32_t copies = attempt.owned ? pendingCopies.load(std::memory_order_relaxed) : 0u;
    if (copies == 0)
        return;
    for (int32_t s = 0; s < kEffectSlots; ++s)
        if ((copies & (1u << s)) != 0 && mainSlots[s].IsLive() && secondSlots[s].IsLive())
            secondSlots[s].object->CopyState(*mainSlots[s].object);
    pendingCopies.store(0, std::memory_order_relaxed);
}

void BBank::UpdateOutputEffects(bool force, bool immediate, bool useLock, int32_t output, int32_t slot, bool all)
{
    BModelServices* engine = GetServices();
    BOutputConfiguration::OutputPartition* edited = outputConfiguration_.GetPartition(output);
    if (!force && edited != nullptr && slot >= 0 && slot < BOutputConfiguration::kEffectSlots &&
        edited->IsConfigured())
        edited->RecreateEffects(engine, edited->chainActive != 0, force, immediate, useLock, slot);
    if (!all)
        return;
    int32_t largest = 0;
    for (BOutputConfiguration::OutputPartition& partition : outputConfiguration_.partitions) {
        if (!partition.IsConfigured())
            continue;
        partition.RecreateEffects(engine, partition.chainActive != 0, force, immediate, useLock, -1);
        largest = std::max(largest, partition.latency);
    }
    // The audio thread allocates nothing: the rings follow at the next call
    // from another thread, and meanwhile the render clamps its delays.
    if (output_effects::InRenderBlock(output_effects::QueueOf(engine)))
        return;
    ResizeOutputRings(largest);
}

void BBank::SetOutputEffectsRate(float rate)
{
    int32_t largest = 0;
    for (BOutputConfiguration::OutputPartition& partition : outputConfiguration_.partitions) {
        if (!partition.IsConfigured())
            continue;
        partition.SetEffectsRate(GetServices(), rate);
        largest = std::max(largest, partition.latency);
    }
    ResizeOutputRings(largest);
}

void BBank::ResizeOutputRings(int32_t maxLatency)
{
    bool resize = maxLatency != maxOutputLatency;
    for (int32_t o = 0; o < kOutputChannelCount && !resize; ++o)
        resize = delayBuffers_[o].NeedsResize(output_effects::RingChannels(outputConfiguration_.partitions[o]),
                                               maxLatency);
    if (!resize)
        return;
    BAudioTaskQueue* queue = output_effects::QueueOf(GetServices());
    SetLatencyUpdateFlag(queue, latencyUpdate, true);
    maxOutputLatency = maxLatency;
    for (int32_t o = 0; o < kOutputChannelCount; ++o) {
        delayBuffers_[o].SetChannelCount(output_effects::RingChannels(outputConfiguration_.partitions[o]));
        delayBuffers_[o].SetLatency(maxLatency);
    }
    SetLatencyUpdateFlag(queue, latencyUpdate, false);
}

int32_t BBank::OutputCompensationDelay(int32_t output) const
{
    const BOutputConfiguration::OutputPartition* partition = outputConfiguration_.GetPartition(output);
    if (partition == nullptr)
        return 0;
    return std::max(maxOutputLatency - partition->latency, 0);
}

void BBank::ClearOutputEffects()
{
    TakeAllOutputEffectsOutOfService(output_effects::QueueOf(GetServices()), outputConfiguration_);
}

int32_t BBank::SetOutputEffectType(int32_t output, int32_t slot, int32_t type, int32_t filterType)
{
    BOutputConfiguration::OutputPartition* partition = outputConfiguration_.GetPartition(output);
    if (partition == nullptr || !partition->IsConfigured() || slot < 0 || slot >= BOutputConfiguration::kEffectSlots)
        return -1;
    if (type < BParFX::kNone || type > BParFX::kLastType || type == BParFX::kDYX ||
        type == BParFX::kSurroundPanner || type == BParFX::kSendLevels || type == BParFX::kGainer)
        return -1;
    struct ProcessingHeld {
        explicit ProcessingHeld(BModelServices* engine) : engine(engine)
        {
            if (engine != nullptr)
                engine->LockProcessing(false);
        }
        ~ProcessingHeld()
        {
            if (engine != nullptr)
                engine->UnlockProcessing();
        }
        BModelServices* engine;
    } held(GetServices());
    BParFX& block = partition->effects[slot];
    block.SetDefaults();
    block.effectType = type;
    if (type == BParFX::kFilter)
        block.filter.filterType = filterType;
    UpdateOutputEffects(false, false, true, output, slot, true);
    return 0;
}
