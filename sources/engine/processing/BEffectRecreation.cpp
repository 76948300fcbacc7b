// Recreation of the effect instances of an instrument's insert buses and of
// its send section from their effect blocks, while audio may run. Instances
// are created, configured and destroyed in the calling thread; the audio
// thread only sees active flags change through tasks, and state copies.

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/filters/BFilterCreation.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/UnitKindKeys.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

constexpr int32_t kPairSlots = BInsertBus::kEffectSlots;
static_assert(BProgram::kSendEffectSlots == kPairSlots);

// Slots hold effects; anything else found there is left alone.
BEffectBase* effectIn(const BModuleSlot& slot)
{
    return slot.object != nullptr ? dynamic_cast<BEffectBase*>(slot.object) : nullptr;
}

bool inService(const BModuleSlot& slot)
{
    return slot.keep != 0 && slot.object != nullptr;
}

template <class Work>
void runTask(BAudioTaskQueue& queue, Work&& work)
{
    BAudioTaskQueue::Task task(std::forward<Work>(work));
    queue.RunSync(task);
}

// One effect section as the recreation sees it: a bus or the send section.
struct EffectPairs {
    BParameterArraySer<BParFX, kPairSlots>& blocks;
    BModuleSlot* mains;
    BModuleSlot* seconds;
    BSpinCounter& lock;
    int8_t* pendingCopies;
    std::atomic<uint8_t>& copiesWaiting;
    int32_t& createdCount;
    uint32_t channelCount;
};

// What the caller may do, decided once per call.
struct RecreationMode {
    // Only handed on to the effect blocks.
    BEngine* engine = nullptr;
    BModelServices* services = nullptr;
    BAudioTaskQueue* queue = nullptr;
    bool offline = false;
    bool onAudioThread = false;
    float sampleRate = 44100.0f;
    int32_t threads = 1;
};

RecreationMode modeFor(BEngineObj& owner, bool offline)
{
    RecreationMode mode;
    mode.engine = owner.GetEngine();
    mode.services = owner.GetServices();
    mode.threads = std::max(owner.GetProcessingThreadCount(), 1);
    // Without an engine nothing is live.
    mode.offline = offline || mode.services == nullptr;
    if (mode.services != nullptr) {
        mode.queue = &mode.services->GetAudioTaskQueue();
        mode.sampleRate = mode.services->GetSampleRate();
        mode.onAudioThread = !mode.offline && mode.queue->IsAudioThread();
    }
    return mode;
}

void rangeOf(int32_t slot, bool allSlots, int32_t& first, int32_t& last)
{
    if (slot >= 0 && !allSlots) {
        first = std::min(slot, kPairSlots - 1);
        last = first;
    } else {
        first = 0;
        last = kPairSlots - 1;
    }
}

// Takes the pairs whose instances no longer match their block out of service
// (by a task while live) and only then destroys them.
bool dropObsolete(EffectPairs& pairs, const RecreationMode& mode, int32_t first, int32_t last)
{
    bool changed = false;
    for (int32_t s = first; s <= last; ++s) {
        BModuleSlot& main = pairs.mains[s];
        BModuleSlot& second = pairs.seconds[s];
        if (!inService(main) || main.object->typeCode == EffectTypeCode(pairs.blocks.Get(s)))
            continue;
        changed = true;
        auto takeOut = [&main, &second, &pairs] {
            main.keep = 0;
            second.keep = 0;
            --pairs.createdCount;
        };
        if (mode.offline)
            takeOut();
        else
            runTask(*mode.queue, takeOut);
        main.Release();
        second.Release();
    }
    return changed;
}

// A type-8 block of filter type 91 stands for the console equaliser.
void convertLegacyEqualiser(BParFX& block)
{
    filter_creation::ConvertEqualiserBlock(block);
}

// Creates the instances of one empty slot; the main one, or null when the pool
// or the effect table had none (the slot then stays empty).
BEffectBase* createPair(EffectPairs& pairs, int32_t s, BParFX& block, bool send)
{
    BModuleSlot& main = pairs.mains[s];
    BModuleSlot& second = pairs.seconds[s];
    // An empty slot's flag is down already, and the audio thread reads it
    // every block: only a raised one is written.
    for (BModuleSlot* slot : {&main, &second})
        if (slot->keep != 0)
            slot->keep = 0;
    auto create = send ? &CreateSendEffect : &CreateInstrumentEffect;
    create(main, block);
    if (EffectTypeHasSecondInstance(block.effectType))
        create(second, block);
    BEffectBase* effect = effectIn(main);
    if (effect != nullptr && second.object != nullptr)
        effect->HoldParametersOnly();
    if (effect == nullptr) {
        main.Release();
        second.Release();
    }
    return effect;
}

// State for the second instances and the active flags of every pair that
// holds instances; `sectionActive` is raised where a second instance sounds.
void putPairsInService(EffectPairs& pairs, uint8_t* sectionActive)
{
    for (int32_t s = 0; s < kPairSlots; ++s) {
        if (pairs.mains[s].object != nullptr && pairs.seconds[s].object != nullptr) {
            pairs.seconds[s].object->CopyState(*pairs.mains[s].object);
            if (sectionActive != nullptr)
                *sectionActive = 1;
        }
    }
    for (int32_t s = 0; s < kPairSlots; ++s) {
        if (pairs.mains[s].object != nullptr)
            pairs.mains[s].keep = 1;
        if (pairs.seconds[s].object != nullptr)
            pairs.seconds[s].keep = 1;
    }
}

void copyStateOfPairsInService(EffectPairs& pairs)
{
    for (int32_t s = 0; s < kPairSlots; ++s)
        if (inService(pairs.mains[s]) && inService(pairs.seconds[s]))
            pairs.seconds[s].object->CopyState(*pairs.mains[s].object);
}

// The first free entry, or the one that already names the slot, takes it;
// with all 8 naming other slots nothing is entered.
void enterPendingCopy(EffectPairs& pairs, int32_t slot)
{
    for (int32_t i = 0; i < kPairSlots; ++i) {
        if (pairs.pendingCopies[i] == -1 || pairs.pendingCopies[i] == slot) {
            pairs.pendingCopies[i] = static_cast<int8_t>(slot);
            pairs.copiesWaiting.store(1, std::memory_order_release);
            return;
        }
    }
}

// Audio side: never waits; what the lock keeps from it waits for a later block.
bool runPendingCopies(EffectPairs& pairs)
{
    if (pairs.copiesWaiting.load(std::memory_order_acquire) == 0)
        return false;
    BSpinCounterAttempt attempt(pairs.lock);
    if (!attempt.owned)
        return false;
    // Entries are made under the lock: none can come in while it is held.
    pairs.copiesWaiting.store(0, std::memory_order_relaxed);
    bool copied = false;
    for (int32_t i = 0; i < kPairSlots; ++i) {
        const int32_t s = pairs.pendingCopies[i];
        if (s >= 0 && s < kPairSlots && inService(pairs.mains[s]) && inService(pairs.seconds[s])) {
            pairs.seconds[s].object->CopyState(*pairs.mains[s].object);
            copied = true;
        }
        pairs.pendingCopies[i] = -1;
    }
    return copied;
}

// A chain latency that changed moves every instrument's event alignment.
void storeLatency(const BEngineObj& owner, int32_t& field, int32_t value)
{
    if (field == value)
        return;
    field = value;
    if (BModelServices* services = owner.GetServices())
        services->UpdateLatency();
}

// The effects in service of blocks that are not bypassed: their latencies
// summed (a bus) or their largest (the sends).
int32_t latencyOf(const EffectPairs& pairs, bool largest)
{
    int32_t result = 0;
    for (int32_t s = 0; s < kPairSlots; ++s) {
        const BParFX* block = pairs.blocks.Get(s);
        const BEffectBase* effect = inService(pairs.mains[s]) ? effectIn(pairs.mains[s]) : nullptr;
        if (block == nullptr || block->effectType == BParFX::kNone || block->bypassed || effect == nullptr)
            continue;
        result = largest ? std::max(result, effect->GetLatency()) : result + effect->GetLatency();
    }
    return result;
}

// The values of the blocks reach the pairs in service whose kind still
// matches, and nothing else: what the audio thread may do itself, where no
// instance may be created, destroyed or given memory. Creation waits for the
// next recreation from another thread, which finds the kinds still differing.
void applyValuesInService(BEngine* engine, EffectPairs& pairs, int32_t first, int32_t last, bool reset)
{
    BSpinCounterAttempt attempt(pairs.lock);
    if (!attempt.owned)
        return;
    for (int32_t s = first; s <= last; ++s) {
        BParFX* block = pairs.blocks.Get(s);
        BEffectBase* main = inService(pairs.mains[s]) ? effectIn(pairs.mains[s]) : nullptr;
        if (main == nullptr || main->typeCode != EffectTypeCode(block))
            continue;
        const bool refresh = std::exchange(block->resetPending, false);
        block->ApplyToEffect(engine, *main);
        BEffectBase* second = inService(pairs.seconds[s]) ? effectIn(pairs.seconds[s]) : nullptr;
        if (reset) {
            main->Reset();
            if (second != nullptr) {
                second->Reset();
                second->CopyParameters(*main);
            }
        }
        if (refresh || reset) {
            main->ResetSmoothing();
            if (second != nullptr)
                second->CopyParameters(*main);
        }
        if (second != nullptr)
            second->CopyState(*main);
    }
}

// The instance that renders the slot: the second one when in service, else the main one.
BEffectBase* soundingIn(const EffectPairs& pairs, int32_t s)
{
    if (inService(pairs.seconds[s]))
        return effectIn(pairs.seconds[s]);
    return inService(pairs.mains[s]) ? effectIn(pairs.mains[s]) : nullptr;
}

bool bypassedIn(const EffectPairs& pairs, int32_t s)
{
    const BParFX* block = pairs.blocks.Get(s);
    return block == nullptr || block->effectType == BParFX::kNone || block->bypassed;
}

EffectPairs pairsOf(BInsertBus& bus)
{
    return {bus.effects,       bus.effectInstances, bus.pendingEffectInstances, bus.lock, bus.pendingCopies,
            bus.copiesWaiting, bus.createdCount,    bus.channelCount};
}

EffectPairs sendPairsOf(BProgram& program)
{
    return {program.sendEffects,       program.sendEffectInstances, program.pendingSendEffectInstances,
            program.sendLock,          program.pendingSendCopies,   program.sendCopiesWaiting,
            program.createdSendCount,  program.sendChannelCount};
}

} // namespace

void BInsertBus::RecreateEffects(bool offline, bool immediate, bool useLock, int32_t slot, bool allSlots)
{
    if (slot >= kPairSlots && !allSlots)
        return;
    const RecreationMode mode = modeFor(*this, offline);
    EffectPairs pairs = pairsOf(*this);
    int32_t first = 0, last = 0;
    rangeOf(slot, allSlots, first, last);
    if (mode.onAudioThread) {
        applyValuesInService(mode.engine, pairs, first, last, allSlots || (immediate && active == 0));
        storeLatency(*this, latency, latencyOf(pairs, false));
        return;
    }
    // Released before the latency update, which takes it again to resize.
    std::optional<BSpinCounterLock> guard;
    guard.emplace(lock, useLock && !mode.offline && !immediate);

    if (orderPending != 0) {
        auto applyOrder = [this] {
            if (BModuleSlot::Permute(effectInstances, effectOrder, kPairSlots))
                BModuleSlot::Permute(pendingEffectInstances, effectOrder, kPairSlots);
        };
        if (mode.offline)
            applyOrder();
        else
            runTask(*mode.queue, applyOrder);
        orderPending = 0;
        return;
    }

    bool changed = !useLock;
    changed |= dropObsolete(pairs, mode, first, last);

    bool created[kPairSlots] = {};
    for (int32_t s = first; s <= last; ++s) {
        BParFX* block = effects.Get(s);
        if (inService(effectInstances[s]) || block == nullptr || block->effectType == BParFX::kNone)
            continue;
        changed = true;
        convertLegacyEqualiser(*block);
        BEffectBase* main = createPair(pairs, s, *block, false);
        if (main == nullptr)
            continue;
        BEffectBase* second = effectIn(pendingEffectInstances[s]);
        BEffectBase* sounding = second != nullptr ? second : main;
        if (sounding->AcceptsBusInput() || sounding->HasSideChainInput())
            for (int32_t t = 0; t < mode.threads; ++t)
                sounding->UseProcessBuffer(t, static_cast<int32_t>(channelCount));
        const int32_t code = EffectTypeCode(block);
        for (BEffectBase* effect : {main, second}) {
            if (effect == nullptr)
                continue;
            effect->typeCode = code;
            effect->SetValue(mode.sampleRate);
            effect->SetChannelCount(static_cast<int32_t>(channelCount));
            effect->ResetSmoothing();
        }
        created[s] = true;
        ++createdCount;
    }

    // While the bus is live, its sounding instances in service are only
    // written on the audio thread: what they must take is collected here and
    // handed over by the task that puts the bus into service.
    const bool live = !mode.offline && !immediate;
    uint8_t secondReset[kPairSlots] = {};
    uint8_t secondCopy[kPairSlots] = {};
    for (int32_t s = first; s <= last; ++s) {
        BParFX* block = effects.Get(s);
        BEffectBase* main = effectIn(effectInstances[s]);
        if (block == nullptr || block->effectType == BParFX::kNone || main == nullptr ||
            !(effectInstances[s].keep != 0 || created[s] || allSlots))
            continue;
        const bool refresh = std::exchange(block->resetPending, false);
        block->ApplyToEffect(mode.engine, *main);
        BEffectBase* second = effectIn(pendingEffectInstances[s]);
        if (second != nullptr && !(pendingEffectInstances[s].keep != 0 || created[s] || allSlots))
            second = nullptr;
        const bool deferSecond = live && second != nullptr && pendingEffectInstances[s].keep != 0;
        if (created[s] || allSlots || (immediate && active == 0)) {
            main->Reset();
            if (deferSecond) {
                secondReset[s] = 1;
            } else if (second != nullptr) {
                second->Reset();
                second->CopyParameters(*main);
            }
        }
        if (refresh || (immediate && active == 0)) {
            main->ResetSmoothing();
            if (deferSecond)
                secondCopy[s] = 1;
            else if (second != nullptr && second != main)
                second->CopyParameters(*main);
        }
    }

    if (mode.offline || immediate) {
        putPairsInService(pairs, &active);
    } else if (changed || slot < 0) {
        runTask(*mode.queue, [this, &pairs, &secondReset, &secondCopy] {
            for (int32_t s = 0; s < kPairSlots; ++s) {
                if (secondReset[s] == 0 && secondCopy[s] == 0)
                    continue;
                auto* main = static_cast<BEffectBase*>(effectInstances[s].object);
                auto* second = static_cast<BEffectBase*>(pendingEffectInstances[s].object);
                if (secondReset[s] != 0)
                    second->Reset();
                second->CopyParameters(*main);
            }
            putPairsInService(pairs, &active);
        });
    } else {
        enterPendingCopy(pairs, slot);
    }
    storeLatency(*this, latency, latencyOf(pairs, false));
    guard.reset();
    UpdateLatencyBuffers(mode.offline ? nullptr : mode.queue);
    if (mode.services != nullptr)
        mode.services->UpdateAllSendLatencies();
}

void BInsertBus::UpdateInsertChainLatencies(int32_t baseLatency, BAudioTaskQueue* queue)
{
    EffectPairs pairs = pairsOf(*this);
    int64_t before = baseLatency;
    for (int32_t s = 0; s < kPairSlots; ++s) {
        BEffectBase* effect = soundingIn(pairs, s);
        if (effect == nullptr)
            continue;
        if (effect->HasTailRings())
            effect->ResizeDelayBuffers(static_cast<int32_t>(std::clamp<int64_t>(before, 0, INT32_MAX)), queue);
        if (!bypassedIn(pairs, s))
            before += effect->GetLatency();
    }
}

void BInsertBus::ProcessPendingCopies()
{
    EffectPairs pairs = pairsOf(*this);
    if (runPendingCopies(pairs))
        active = 1;
}

void BProgram::RecreateEffectInChain(bool offline, bool immediate, bool useLock, int32_t slot, bool allSlots)
{
    mainBus.RecreateEffects(offline, immediate, useLock, slot, allSlots);
}

void BProgram::RecreateEffectInSecondChain(bool offline, bool immediate, bool useLock, int32_t slot)
{
    auxBus.RecreateEffects(offline, immediate, useLock, slot, false);
}

void BProgram::RecreateEffects()
{
    RecreateEffectInChain(false, false, true, -1, true);
    UpdateLatencyCompensation(false);
    for (int32_t b = 0; b < kBusCount; ++b)
        if ((busUseTable >> b) & 1u)
            buses[b].RecreateEffects(false, false, true, -1, true);
    RecreateEffectInSecondChain(false, false, true, -1);
    UpdateLatencyCompensation(false);
    RecreateSendEffects(*this, false, false, true, -1);
}

void BProgram::ProcessPendingSendCopies()
{
    EffectPairs pairs = sendPairsOf(*this);
    runPendingCopies(pairs);
}

void RecreateSendEffects(BProgram& program, bool offline, bool immediate, bool useLock, int32_t slot)
{
    if (slot >= kPairSlots)
        return;
    const RecreationMode mode = modeFor(program, offline);
    EffectPairs pairs = sendPairsOf(program);
    int32_t first = 0, last = 0;
    rangeOf(slot, false, first, last);
    if (mode.onAudioThread) {
        applyValuesInService(mode.engine, pairs, first, last, false);
        storeLatency(program, program.sendLatency, latencyOf(pairs, true));
        return;
    }
    BSpinCounterLock guard(program.sendLock, useLock && !mode.offline && !immediate);

    bool changed = !useLock;
    changed |= dropObsolete(pairs, mode, first, last);

    for (int32_t s = first; s <= last; ++s) {
        BModuleSlot& mainSlot = pairs.mains[s];
        BModuleSlot& secondSlot = pairs.seconds[s];
        BParFX* block = pairs.blocks.Get(s);
        if (inService(mainSlot) || block == nullptr || block->effectType == BParFX::kNone)
            continue;
        changed = true;
        BEffectBase* main = createPair(pairs, s, *block, true);
        if (main == nullptr)
            continue;
        BEffectBase* second = effectIn(secondSlot);
        BEffectBase* sounding = second != nullptr ? second : main;
        for (int32_t t = 0; t < mode.threads; ++t)
            sounding->UseProcessBuffer(t, static_cast<int32_t>(pairs.channelCount));
        const int32_t code = EffectTypeCode(block);
        for (BEffectBase* effect : {main, second}) {
            if (effect == nullptr)
                continue;
            effect->dryDisabled = 1;
            effect->typeCode = code;
            effect->SetValue(mode.sampleRate);
            effect->SetChannelCount(static_cast<int32_t>(pairs.channelCount));
        }
        main->Reset();
        if (second != nullptr) {
            second->Reset();
            second->CopyParameters(*main);
        }
        ++pairs.createdCount;
        auto putInService = [&mainSlot, &secondSlot] {
            mainSlot.keep = 1;
            if (secondSlot.object != nullptr)
                secondSlot.keep = 1;
        };
        if (mode.offline)
            putInService();
        else
            runTask(*mode.queue, putInService);
    }

    for (int32_t s = first; s <= last; ++s) {
        BParFX* block = pairs.blocks.Get(s);
        BEffectBase* main = inService(pairs.mains[s]) ? effectIn(pairs.mains[s]) : nullptr;
        if (block != nullptr && block->effectType != BParFX::kNone && main != nullptr)
            block->ApplyToEffect(mode.engine, *main);
    }

    if (mode.offline || immediate)
        copyStateOfPairsInService(pairs);
    else if (changed || slot < 0)
        runTask(*mode.queue, [&pairs] { copyStateOfPairsInService(pairs); });
    else
        enterPendingCopy(pairs, slot);
    storeLatency(program, program.sendLatency, latencyOf(pairs, true));
    // The overall latency may have moved every instrument's sends.
    if (mode.services != nullptr)
        mode.services->UpdateAllSendLatencies();
    else
        UpdateSendLatencies(program, 0, nullptr);
}

void UpdateSendLatencies(BProgram& program, int32_t overallLatency, BAudioTaskQueue* queue)
{
    EffectPairs pairs = sendPairsOf(program);
    for (int32_t s = 0; s < kPairSlots; ++s) {
        BEffectBase* effect = soundingIn(pairs, s);
        if (effect == nullptr)
            continue;
        const int64_t own = bypassedIn(pairs, s) ? 0 : effect->GetLatency();
        // An effect later than the whole engine gets no ring rather than a negative one.
        effect->ResizeDelayBuffers(static_cast<int32_t>(std::clamp<int64_t>(overallLatency - own, 0, INT32_MAX)), queue);
    }
}
