// Pruning of a group's modulation assignments and the rebuild of its module
// slots from the parameter blocks.

#include "engine/patch/BGroup.h"

#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BModuleCopyArea.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/sync/BSpinCounter.h"
#include "engine/sync/LiveValue.h"
#include "engine/units/BContMod.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BMachineBase.h"
#include "engine/units/BUnitCreation.h"
#include "engine/units/UnitKindKeys.h"
#include "script/BModShapeProgram.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

constexpr uint8_t kAnySlotLimit = 0x80; // target slot bytes from here on mean "any"

bool SlotMatches(const BModAssignment& entry, int32_t targetSlot)
{
    return entry.qualifier >= kAnySlotLimit || entry.qualifier == targetSlot;
}

bool UsesAnyEntry(const BParModBase& block)
{
    return block.HasAssignedTarget();
}

} // namespace

// The classes overlap: kinds 11 to 15 are both source mode and part targets, while 10, 16 and 17
// belong only to the wider class. An unknown class matches nothing.
bool BGroup::IsTargetOfClass(int32_t targetKind, int32_t targetClass)
{
    switch (targetClass) {
    case kInternalModulatorTargets:
        return InRange(targetKind, 21, 23) || InRange(targetKind, 131, 162) || targetKind == 170 ||
               InRange(targetKind, 173, 204);
    case kEffectSlotTargets: return InRange(targetKind, 26, 128);
    case kSourceModeTargets: return InRange(targetKind, 10, 17);
    case kSourceModePartTargets: return InRange(targetKind, 11, 15);
    default: return false;
    }
}

// Stricter than InternalInUse below: a bypassed modulator, or one whose intensities are all zero,
// is not active here, though it still keeps its module.
bool BGroup::IsInternalModulatorActive(int32_t index) const
{
    const BParInternalMod* block = internalModulators.Get(index);
    if (block == nullptr || block->bypassed != 0 || block->modulatorKind == BParInternalMod::kNone)
        return false;
    const int32_t count = std::clamp(block->assignmentCount, 0, BParModBase::kMaxAssignments);
    for (int32_t a = 0; a < count; ++a)
        if (block->assignments[a].targetKind != 0 && block->assignments[a].intensity != 0.0f)
            return true;
    return false;
}

// Deletes the assignments that aim at the given class and slot, from internal and external
// modulators alike. A block left without entries is freed, and the assignments aimed at that
// modulator go as well. Returns the number of entries removed, nested calls included.
int32_t BGroup::RemoveModulationTargets(int32_t targetSlot, int32_t targetClass)
{
    // Source mode targets have no slot of their own, so targetSlot is ignored for them and callers
    // can pass -1.
    const bool slotBound = targetClass == kInternalModulatorTargets || targetClass == kEffectSlotTargets;
    int32_t removed = 0;
    bool changed = false;
    std::vector<int32_t> deletedInternal;
    for (int32_t s = 0; s < kModulatorSlots; ++s) {
        const bool internal = s < kInternalModulators;
        BParModBase* block = internal ? static_cast<BParModBase*>(internalModulators.Get(s))
                                      : static_cast<BParModBase*>(externalModulators.Get(s - kInternalModulators));
        if (block == nullptr || !UsesAnyEntry(*block))
            continue;
        // A bypassed internal modulator keeps its assignments. External blocks are not tested for
        // this.
        if (internal && static_cast<BParInternalMod*>(block)->bypassed != 0)
            continue;
        // The clamp also keeps the index within marked, which has exactly kMaxAssignments entries.
        const int32_t count = std::clamp(block->assignmentCount, 0, BParModBase::kMaxAssignments);
        bool marked[BParModBase::kMaxAssignments] = {};
        int32_t hits = 0;
        for (int32_t a = 0; a < count; ++a) {
            const BModAssignment& entry = block->assignments[a];
            if (entry.targetKind != 0 && IsTargetOfClass(entry.targetKind, targetClass) &&
                (!slotBound || SlotMatches(entry, targetSlot))) {
                marked[a] = true;
                ++hits;
            }
        }
        if (hits == 0)
            continue;
        changed = true;
        // With 3 entries and 3 hits the whole block goes. With 2 hits DropEntries removes just the
        // marked ones. An entry of kind 0 is never a hit, so its block is kept.
        if (hits == count) {
            removed += hits;
            if (internal) {
                internalModulators.Free(s);
                // Only noted here and followed up after the loop, so that no nested call frees
                // blocks while this walk is still going on.
                deletedInternal.push_back(s);
            } else {
                externalModulators.Free(s - kInternalModulators);
            }
            continue;
        }
        removed += block->DropEntries(marked);
    }
    // Whatever aimed at a deleted modulator has nothing left to modulate.
    for (int32_t index : deletedInternal)
        removed += RemoveModulationTargets(index, kInternalModulatorTargets);
    // Comes after the nested calls, when the blocks have settled. One rebuild then serves all the
    // edits of this level.
    if (changed)
        RebuildModulation(false, false, false, true);
    return removed;
}

// Clears assignments that can have no effect: those aimed at inactive or empty internal
// modulators, and source mode targets when the current mode is the sampler, DFD or any from 10 up.
int32_t BGroup::PurgeStaleModulatorTargets()
{
    int32_t removed = 0;
    for (int32_t m = 0; m < kInternalModulators; ++m)
        if (!IsInternalModulatorActive(m))
            removed += RemoveModulationTargets(m, kInternalModulatorTargets);
    const int32_t mode = sourceMode.sourceMode;
    if (mode == BParSrcMode::kSampler || mode == BParSrcMode::kDFD || mode >= 10)
        removed += RemoveModulationTargets(-1, kSourceModeTargets);
    return removed;
}

namespace {

// Modulators run one value per 32-sample control tick.
constexpr float kControlRateFactor = 0.03125f;

// The stored count is not relied on as an index limit: -3 counts as 0, and anything above
// kMaxAssignments counts as kMaxAssignments.
int32_t AssignedCount(const BParModBase& block)
{
    return std::clamp(block.assignmentCount, 0, BParModBase::kMaxAssignments);
}

bool HasTargetBelowCount(const BParModBase& block)
{
    const int32_t count = AssignedCount(block);
    for (int32_t a = 0; a < count; ++a)
        if (block.assignments[a].targetKind != 0)
            return true;
    return false;
}

// Decides whether a module should exist, so bypass and intensity do not matter. Switching either
// in the editor then needs no new module.
const BParInternalMod* InternalInUse(const BGroup& group, int32_t slot)
{
    const BParInternalMod* block = group.internalModulators.Get(slot);
    if (block == nullptr || block->modulatorKind == BParInternalMod::kNone || !HasTargetBelowCount(*block))
        return nullptr;
    return block;
}

// slot counts over the whole modulator row, internal ones first. A block of class kSource must
// also name a source kind, while kOtherClass is enough by itself.
const BParExternalMod* ExternalInUse(const BGroup& group, int32_t slot)
{
    const BParExternalMod* block =
        group.externalModulators.Get(slot - BGroup::kInternalModulators);
    if (block == nullptr || !HasTargetBelowCount(*block))
        return nullptr;
    const bool source = block->sourceClass == BParExternalMod::kSource && block->sourceKind != 0;
    return source || block->sourceClass == BParExternalMod::kOtherClass ? block : nullptr;
}

const BParModBase* ModulatorBlockInUse(const BGroup& group, int32_t slot)
{
    if (slot < BGroup::kInternalModulators)
        return InternalInUse(group, slot);
    return ExternalInUse(group, slot);
}

// The selector an external source carries above its low byte.
int32_t ExternalSelector(const BParExternalMod& block)
{
    if (block.sourceKind == BParExternalMod::kController)
        return block.controllerNumber;
    if (block.sourceKind == BParExternalMod::kScriptValue)
        return block.scriptValueIndex;
    return 0;
}

// Packs the selector from bit 24 up, 0x200 and the class below it, and the kind in the low byte.
// Controller 1 with class c and kind k gives 0x01020000 | (c << 8) | k. Choosing another
// controller number therefore changes the code, and RebuildModulation replaces the module.
int32_t ExternalTypeCode(const BParExternalMod& block)
{
    const auto selector = static_cast<uint32_t>(ExternalSelector(block));
    const uint32_t high = (selector << 16) | static_cast<uint32_t>(block.sourceClass) | 0x200u;
    return static_cast<int32_t>((high << 8) | (static_cast<uint32_t>(block.sourceKind) & 0xFFu));
}

int32_t ModuleTargetCount(const BSoundObj& module)
{
    auto* modulator = dynamic_cast<const BContMod*>(&module);
    return modulator != nullptr ? modulator->GetTargetCount() : 0;
}

} // namespace

// The key of the module that the parameter blocks ask for in a slot, or -1 for none.
// RebuildModulation compares it with the typeCode of the module held. targetCount may be null, and
// it receives 0 for machine and effect slots.
int32_t BGroup::GetRequestedTypeCode(int32_t slot, int32_t* targetCount) const
{
    int32_t count = 0;
    int32_t code = -1;
    if (slot >= 0 && slot < kModulatorSlots) {
        if (const BParModBase* block = ModulatorBlockInUse(*this, slot)) {
            count = AssignedCount(*block);
            code = slot < kInternalModulators ? static_cast<const BParInternalMod*>(block)->GetTypeCode()
                                              : ExternalTypeCode(*static_cast<const BParExternalMod*>(block));
        }
    } else if (slot == kMachineSlot) {
        code = MachineKindKey(sourceMode);
    } else if (slot > kMachineSlot && slot < kModuleSlots) {
        // Only a filter puts its subtype in the low byte. Changing the filter type thus asks for a
        // new module, while other effects are told apart by effectType alone.
        const BParFX* block = insertEffects.Get(slot - kFirstEffectSlot);
        if (block != nullptr && block->effectType != BParFX::kNone)
            code = ((block->effectType | 0x400) << 8) |
                   (block->effectType == BParFX::kFilter ? (block->filter.filterType & 0xFF) : 0);
    }
    if (targetCount != nullptr)
        *targetCount = count;
    return code;
}

void BGroup::SyncGroupVoices()
{
    if (services_ != nullptr)
        services_->RebuildVoiceChains(*this);
}

// Clears keep and rebuilds the voice chains in one step, so that no voice still uses the module
// when RebuildModulation releases it.
void BGroup::TakeOutOfService(int32_t slot, bool direct)
{
    auto takeOut = [this, slot] {
        GetModuleSlot(slot)->keep = 0;
        SyncGroupVoices();
    };
    BModelServices* engine = GetServices();
    if (direct || engine == nullptr) {
        takeOut();
        return;
    }
    // The step runs on the audio queue, between uses of the chains. The task lives on this stack
    // frame, so this depends on RunSync not returning before the task has run.
    BAudioTaskQueue::Task task(takeOut);
    engine->GetAudioTaskQueue().RunSync(task);
}

// Moves the group's effect modules first and then the voices' inserts by the same order, so both
// agree on positions. An order that Permute rejects changes nothing.
void BGroup::ApplyEffectOrder()
{
    if (!BModuleSlot::Permute(effectInstances, pendingEffectOrder, kInsertEffectSlots))
        return;
    if (services_ != nullptr)
        services_->ReorderVoiceInserts(*this, pendingEffectOrder);
    // Targets name effect slots by position, so they are bound again.
    for (int32_t slot = 0; slot < kModulatorSlots; ++slot) {
        auto* module = dynamic_cast<BContMod*>(modulatorInstances[slot].object);
        const BParModBase* block = ModulatorBlockInUse(*this, slot);
        if (module != nullptr && modulatorInstances[slot].keep != 0 && block != nullptr)
            module->FillTargets(*block);
    }
}

// Needs a module in the slot and a block in use for it, since both are dereferenced unchecked. The
// creation loop of RebuildModulation tests both before it calls.
void BGroup::SetUpCreatedModulator(int32_t slot)
{
    auto& module = static_cast<BContMod&>(*modulatorInstances[slot].object);
    const BParModBase& block = *ModulatorBlockInUse(*this, slot);
    BModelServices* engine = GetServices();
    module.serial = engine != nullptr ? engine->NextModuleSerial() : -1;
    module.FillTargets(block);
    module.typeCode = GetRequestedTypeCode(slot);
    // Modulators get the control rate, not the sample rate: 48000 Hz becomes 1500 ticks per
    // second.
    module.SetValue((engine != nullptr ? engine->GetSampleRate() : kDetachedSampleRate) * kControlRateFactor);
    module.SetTargetEngine(GetEngine());
    module.slotPosition = slot;
    if (slot >= kInternalModulators)
        UnitCreation().startExternalSource(module, static_cast<const BParExternalMod&>(block));
}

namespace {

// A shareable modulator (envelopes, LFOs, the step modulator) whose retrigger
// is off runs once for the whole group: its voices share one output.
bool IsFreeRunning(const BContMod& module, const BParModBase* block, int32_t slot)
{
    return slot < BGroup::kInternalModulators && block != nullptr &&
           (module.capabilityFlags & BContMod::kShareable) != 0 &&
           static_cast<const BParInternalMod*>(block)->retrigger == 0;
}

// Where the group module's shared output lives when it has one in use.
float* SharedOutputOf(BContMod& module, const BParModBase* block, int32_t slot)
{
    return IsFreeRunning(module, block, slot) && module.outputBuffer.IsAllocated()
               ? static_cast<float*>(module.outputBuffer.GetData())
               : nullptr;
}

} // namespace

// Applies the block's values to the module in the slot. If the targets are still the same, only
// their amounts are updated. Otherwise the slot is marked in changed, and CommitModules refills
// the targets in the step that also updates the voices.
void BGroup::ConfigureModulator(int32_t slot, uint8_t* changed, bool onAudioThread)
{
    BModuleSlot& record = modulatorInstances[slot];
    auto* module = dynamic_cast<BContMod*>(record.object);
    const BParModBase* block = ModulatorBlockInUse(*this, slot);
    if (module == nullptr || block == nullptr)
        return;
    if (slot < kInternalModulators) {
        const auto& internal = static_cast<const BParInternalMod&>(*block);
        const BModelServices* engine = GetServices();
        UnitCreation().applyModulatorParameters(internal, *module,
                                                engine != nullptr ? engine->GetSampleRate() : kDetachedSampleRate,
                                                engine != nullptr ? engine->GetTempoBpm() : kDetachedTempoBpm);
        // The audio thread allocates nothing: a buffer missing there waits
        // for the next rebuild from an editing thread.
        const bool freeRunning = IsFreeRunning(*module, block, slot);
        if (freeRunning && !onAudioThread)
            module->EnsureSharedBuffer();
        // Stays 0 while the buffer is missing, even for a free-running modulator, so the flag
        // never promises an output that does not exist.
        module->sharedOutput = freeRunning && module->outputBuffer.IsAllocated() ? 1 : 0;
    }
    // keep is still 0 only for a module created in this rebuild and not yet committed.
    if (record.keep == 0)
        module->ClearRetrigger(0);
    if (module->TargetsMatch(*block))
        module->UpdateTargetAmounts(*block);
    else
        changed[slot] = 1;
}

namespace {

// The block's values reach the group's effect of its kind; a new one (not
// yet kept) then starts from them.
void ConfigureEffect(BGroup& group, int32_t slot)
{
    BModuleSlot& record = group.effectInstances[slot];
    const BParFX* block = group.insertEffects.Get(slot);
    auto* effect = dynamic_cast<BEffectBase*>(record.object);
    // The type code can differ during a rebuild on the audio thread, where a misfit effect stays
    // in place. Its block then describes another kind of effect, so the values are not applied.
    if (effect == nullptr || block == nullptr || block->effectType == BParFX::kNone ||
        effect->typeCode != group.GetRequestedTypeCode(BGroup::kFirstEffectSlot + slot))
        return;
    block->ApplyToEffect(group.GetEngine(), *effect);
    effect->ResetSmoothing();
    if (record.keep == 0)
        effect->Reset();
}

// The frames the group's running insert effects in slots first .. last - 1
// delay its voices by.
int32_t InsertLatencyOf(const BGroup& group, int32_t first, int32_t last)
{
    // Summed in 64 bits and capped at INT32_MAX, so large latencies cannot wrap to a negative
    // delay.
    int64_t sum = 0;
    for (int32_t k = first; k < last; ++k) {
        const auto* effect = dynamic_cast<const BEffectBase*>(group.effectInstances[k].object);
        if (effect != nullptr && effect->disabled == 0)
            sum += std::max(effect->GetLatency(), 0);
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

} // namespace

template <class Step>
void BGroup::RunRebuildStepSync(BModelServices& engine, Step&& step)
{
    BAudioTaskQueue::Task task(std::forward<Step>(step));
    engine.GetAudioTaskQueue().RunSync(task);
}

// Brings the module slots in line with the parameter blocks: find misfits, take them out of
// service, release them, create replacements, apply values, then commit to the voices. On the
// audio thread only the values and the commit are done. direct runs the steps in place instead of
// through the audio queue, and resizeVoicePool lets the voice memory grow along.
void BGroup::RebuildModulation(bool resizeVoicePool, bool direct, bool onAudioThread, bool useLock)
{
    BModelServices* engine = GetServices();
    if (engine == nullptr)
        direct = true; // nothing renders a group outside an engine
    // Only an editing thread that shares the group with a running engine takes the lock. The audio
    // thread must not wait for it, and a direct rebuild may have no engine to take it from.
    const bool locked = useLock && !direct && !onAudioThread;
    std::optional<BSpinCounterLock> guard;
    if (locked)
        guard.emplace(engine->GetModulationLock());

    // A pending reorder is all this call does.
    if (effectOrderPending != 0) {
        if (direct || onAudioThread) {
            ApplyEffectOrder();
        } else {
            RunRebuildStepSync(*engine, [this] { ApplyEffectOrder(); });
        }
        // Cleared only after the order has been applied. Other edits made since then are picked up
        // by the next call, because this one returns here.
        effectOrderPending = 0;
        return;
    }

    // Detect: which slots hold what their block no longer asks for.
    bool misfit[kModuleSlots] = {};
    bool changed = false;
    for (int32_t slot = 0; slot < kModuleSlots; ++slot) {
        int32_t count = 0;
        // An empty slot that nothing is wanted for gives -1 on both sides and so is no misfit.
        const int32_t wanted = GetRequestedTypeCode(slot, &count);
        const BSoundObj* module = GetModuleSlot(slot)->object;
        const int32_t code = module != nullptr ? module->typeCode : -1;
        // A module held where nothing is asked for goes, whatever its key.
        bool differs = code != wanted || (module != nullptr && wanted == -1);
        if (!differs && module != nullptr && slot < kModulatorSlots) {
            // A module built for 2 targets is replaced when its block now has 3, even if the type
            // code is the same.
            differs = ModuleTargetCount(*module) != count;
            if (const BParExternalMod* external = slot >= kInternalModulators ? ExternalInUse(*this, slot) : nullptr)
                differs = differs || UnitCreation().externalSourceDiffers(*module, *external);
        }
        // An effect built for another channel count (the morph effect) is
        // made anew for the group's; 11 channels run the 12-channel one.
        if (!differs && slot >= kFirstEffectSlot && sampleChannelCount > 0)
            if (const auto* effect = dynamic_cast<const BEffectBase*>(module))
                differs = !effect->SupportsChannelCount(sampleChannelCount == 11 ? 12 : sampleChannelCount);
        misfit[slot] = differs;
        changed = changed || differs;
    }

    uint8_t changedSlots[kModulatorSlots] = {};
    bool created = false;
    // On the audio thread only values are applied: creating, destroying and
    // resizing wait for the next rebuild from an editing thread.
    if (changed && !onAudioThread) {
        // All misfits in service leave the voice chains before the next loop destroys any module.
        for (int32_t slot = 0; slot < kModuleSlots; ++slot)
            if (misfit[slot] && GetModuleSlot(slot)->IsLive())
                TakeOutOfService(slot, direct);
        for (int32_t slot = 0; slot < kModuleSlots; ++slot) {
            BModuleSlot& record = *GetModuleSlot(slot);
            // Modules that were created but never committed also have keep at 0 and are released
            // here.
            if (record.object != nullptr && record.keep == 0)
                record.Release();
        }
        for (int32_t slot = 0; slot < kModulatorSlots; ++slot) {
            BModuleSlot& record = modulatorInstances[slot];
            const BParModBase* block = ModulatorBlockInUse(*this, slot);
            // Whatever is still live after the release fits its block and keeps running with its
            // state.
            if (block == nullptr || record.IsLive())
                continue;
            UnitCreation().createModulator(record, slot, *block);
            // Creation may yield no module. The slot then stays empty and is tried again by the
            // next rebuild.
            if (record.object == nullptr)
                continue;
            created = true;
            SetUpCreatedModulator(slot);
        }
        if (!machineInstance.IsLive()) {
            UnitCreation().createSourceMachine(machineInstance, sourceMode.sourceMode);
            if (BSoundObj* machine = machineInstance.object) {
                created = true;
                machine->serial = engine != nullptr ? engine->NextModuleSerial() : -1;
                machine->SetValue(engine != nullptr ? engine->GetSampleRate() : kDetachedSampleRate);
                machine->typeCode = GetRequestedTypeCode(kMachineSlot);
            }
        }
        // Insert effects: filters by subtype; a filter block of the console
        // equaliser becomes an equaliser block here; the morph effect by the
        // group's channel count.
        for (int32_t k = 0; k < kInsertEffectSlots; ++k) {
            BModuleSlot& record = effectInstances[k];
            BParFX* block = insertEffects.Get(k);
            if (block == nullptr || block->effectType == BParFX::kNone || record.IsLive())
                continue;
            if (block->effectType == BParFX::kDYX)
                UnitCreation().createMorphEffect(record, sampleChannelCount);
            else
                UnitCreation().createGroupEffect(record, *block);
            if (record.object == nullptr)
                continue;
            created = true;
            record.object->serial = engine != nullptr ? engine->NextModuleSerial() : -1;
            // Taken after the creation, not before: createGroupEffect may turn a filter block into
            // an equaliser block, and the key must match the block as it is now, or the next
            // rebuild would see a misfit.
            record.object->typeCode = GetRequestedTypeCode(kFirstEffectSlot + k);
            record.object->SetValue(engine != nullptr ? engine->GetSampleRate() : kDetachedSampleRate);
        }
    }

    std::vector<std::string> shapeErrors;
    for (int32_t slot = 0; slot < kModulatorSlots; ++slot) {
        // Runs for all slots, changed or not, since this is how a plain value edit reaches a
        // module that stays.
        ConfigureModulator(slot, changedSlots, onAudioThread);
        // Compiling allocates: on the audio thread the scripts wait for the
        // next rebuild from an editing thread.
        const BParModBase* block = ModulatorBlockInUse(*this, slot);
        if (!onAudioThread && block != nullptr && modulatorInstances[slot].object != nullptr)
            PrepareShapeSteps(slot, *block, shapeErrors);
    }
    if (auto* machine = static_cast<BMachineBase*>(machineInstance.object))
        ApplySourceParameters(sourceMode, *machine);

    for (int32_t k = 0; k < kInsertEffectSlots; ++k)
        ConfigureEffect(*this, k);
    // With a split of 2, slots 0 and 1 count towards preAmpLatency and the rest towards
    // postAmpLatency. The clamp guards the loops against a value set since the group was read.
    const int32_t split = std::clamp(fxIdxAmpSplitPoint, 0, kInsertEffectSlots);
    WriteLive(preAmpLatency, InsertLatencyOf(*this, 0, split));
    WriteLive(postAmpLatency, InsertLatencyOf(*this, split, kInsertEffectSlots));

    // Also without a new module: an effect's voice lines follow its rate and channels.
    if (!onAudioThread)
        UpdateCloneBytes(resizeVoicePool);

    // Already in the right place to touch the voices, so the commit runs here. The audio thread
    // leaves prepared shape steps alone, as it prepares none itself.
    if (direct || onAudioThread) {
        if (!onAudioThread)
            InstallShapeSteps();
        CommitModules(changedSlots, created);
    } else if (locked && !changed && shapeSteps_.empty() &&
               !NeedsVoiceChainUpdate(changedSlots, created || HasTargetFillPending(changedSlots))) {
        // Only values changed, with no new module, target or script, so the voices are asked to
        // catch up and the caller need not wait for the audio queue.
        engine->RequestVoiceResync();
    } else {
        // Installing the scripts and committing the modules form one task, so the voices never see
        // one without the other. changedSlots is captured by reference and must outlive the task.
        RunRebuildStepSync(*engine, [this, &changedSlots, created] {
            InstallShapeSteps();
            CommitModules(changedSlots, created);
        });
    }
    // After the commit, when the voice chains have been rebuilt without the old buffers and
    // scripts.
    if (!onAudioThread) {
        ReleaseUnusedSharedBuffers();
        DropReplacedShapeSteps();
    }
    // Not while the modulation lock is held: the box waits for the user.
    guard.reset();
    // The controller dispatch finds the group's sources through the
    // instrument's routing index: it follows the modules just built.
    if (!onAudioThread && owner_ != nullptr)
        owner_->RefreshModulationRoutes(*this, direct);
    for (const std::string& message : shapeErrors)
        ReportModPError(message);
}

// Frees the outputs of modulators that no longer run once for the group, for example after
// retrigger was switched on. While holdCount is not zero, nothing is freed.
void BGroup::ReleaseUnusedSharedBuffers()
{
    if (holdCount != 0)
        return;
    for (int32_t slot = 0; slot < kInternalModulators; ++slot) {
        auto* module = dynamic_cast<BContMod*>(modulatorInstances[slot].object);
        // Only once the commit took the buffer from the module and its copies.
        if (module != nullptr && module->sharedBuffer == nullptr && module->outputBuffer.IsAllocated() &&
            !IsFreeRunning(*module, ModulatorBlockInUse(*this, slot), slot))
            module->outputBuffer.Free();
    }
}

namespace {

// An external source of the controller kind that is in use.
bool IsControllerSource(const BParModBase* block, int32_t slot)
{
    return block != nullptr && slot >= BGroup::kInternalModulators &&
           static_cast<const BParExternalMod*>(block)->sourceClass == BParExternalMod::kSource;
}

// The modulator slot whose parameter the assignment drives; -1 for none.
int32_t ModulatedSlot(const BModAssignment& entry)
{
    // Read as a signed byte, so the "any" values from 0x80 up turn negative: 0xFF becomes -1. Such
    // an entry names no single slot, and callers drop it by testing for target >= 0.
    const int32_t target = static_cast<int8_t>(entry.qualifier);
    if (entry.targetKind == 0 || !BGroup::IsTargetOfClass(entry.targetKind, BGroup::kInternalModulatorTargets) ||
        target >= BGroup::kModulatorSlots)
        return -1;
    return target;
}

} // namespace

// Fills modulatorOrder so that a modulator runs after those that drive its parameters, and its
// inputs are fresh in the same tick. If 2 drives 1 and 1 drives 0, the order is 2, 1, 0. Slots
// without a module or a block in use are left out.
void BGroup::ComputeModulatorOrder()
{
    bool runnable[kModulatorSlots] = {};
    for (int32_t slot = 0; slot < kModulatorSlots; ++slot)
        runnable[slot] = modulatorInstances[slot].object != nullptr && ModulatorBlockInUse(*this, slot) != nullptr;
    // modulates[u][t]: u drives a parameter of t.
    bool modulates[kModulatorSlots][kModulatorSlots] = {};
    for (int32_t slot = 0; slot < kModulatorSlots; ++slot) {
        const BParModBase* block = runnable[slot] ? ModulatorBlockInUse(*this, slot) : nullptr;
        for (int32_t a = 0; block != nullptr && a < AssignedCount(*block); ++a) {
            const int32_t target = ModulatedSlot(block->assignments[a]);
            // A modulator aimed at itself is no edge. Otherwise it would count as driven until the
            // cycle rule let it through.
            if (target >= 0 && target != slot && runnable[target])
                modulates[slot][target] = true;
        }
    }

    bool placed[kModulatorSlots] = {};
    int32_t next = 0;
    // Entries after the last placed slot stay -1 and so mark the end of the order.
    std::fill(std::begin(modulatorOrder), std::end(modulatorOrder), int16_t{-1});
    auto place = [&](int32_t slot) {
        placed[slot] = true;
        modulatorOrder[next++] = static_cast<int16_t>(slot);
    };
    // Controller sources only read their controller: they lead.
    for (int32_t slot = kInternalModulators; slot < kModulatorSlots; ++slot)
        if (runnable[slot] && IsControllerSource(ModulatorBlockInUse(*this, slot), slot))
            place(slot);

    // Level by level: the modulators that nothing unplaced modulates any
    // more, in slot order. Where only a cycle is left, its lowest slot goes
    // first and breaks it.
    for (;;) {
        // The level is worked out in full before any of it is placed. A slot whose last driver is
        // in this level therefore waits for the next one.
        bool ready[kModulatorSlots] = {};
        int32_t readyCount = 0;
        int32_t lowest = -1;
        for (int32_t t = 0; t < kModulatorSlots; ++t) {
            if (!runnable[t] || placed[t])
                continue;
            lowest = lowest < 0 ? t : lowest;
            bool driven = false;
            for (int32_t u = 0; u < kModulatorSlots && !driven; ++u)
                driven = !placed[u] && modulates[u][t];
            ready[t] = !driven;
            readyCount += ready[t] ? 1 : 0;
        }
        // No runnable slot is left to place. Each earlier round places at least one, so the loop
        // ends.
        if (lowest < 0)
            break;
        // If slots 3 and 5 drive each other, neither becomes ready. Slot 3 is then placed first,
        // and 5 follows in the next round.
        if (readyCount == 0)
            ready[lowest] = true;
        for (int32_t t = 0; t < kModulatorSlots; ++t)
            if (ready[t])
                place(t);
    }
}

// Puts the rebuilt modules into service. It must run where no voice is being rendered at the same
// time: on the audio thread, through its queue, or for a direct rebuild.
void BGroup::CommitModules(const uint8_t* changed, bool created)
{
    // The full voice sync at the end covers any lighter resync still asked for.
    if (BModelServices* engine = GetServices())
        engine->ClearVoiceResyncRequest();
    uint8_t shares = 0;
    for (int32_t slot = 0; slot < kModulatorSlots; ++slot) {
        auto* module = dynamic_cast<BContMod*>(modulatorInstances[slot].object);
        const BParModBase* block = ModulatorBlockInUse(*this, slot);
        if (module != nullptr && block != nullptr && changed[slot] != 0)
            module->FillTargets(*block);
        if (module != nullptr && slot < kInternalModulators) {
            // Becomes null for a modulator that no longer shares its output, which is what allows
            // ReleaseUnusedSharedBuffers to free the buffer later.
            module->sharedBuffer = SharedOutputOf(*module, block, slot);
            shares |= module->sharedBuffer != nullptr ? 1 : 0;
        }
    }
    sharesModulatorOutputs = shares;
    for (int32_t slot = 0; slot < kModuleSlots; ++slot) {
        BModuleSlot& record = *GetModuleSlot(slot);
        // From here on the module counts as in service: the next rebuild leaves it alone unless it
        // has become a misfit.
        if (record.object != nullptr)
            record.keep = 1;
    }
    // The order and the targets must be final before the voices are synced, as their chains are
    // built from the group's state.
    ComputeModulatorOrder();
    SyncGroupVoices();
}

// Works out the memory one voice needs for its copies of the group's modules. RebuildModulation
// calls it before the commit, so the room exists when the voice chains are built.
void BGroup::UpdateCloneBytes(bool resizeVoicePool)
{
    int32_t bytes = 0;
    for (int32_t slot = 0; slot < kModuleSlots; ++slot) {
        const BModuleSlot& record = *GetModuleSlot(slot);
        // The extra alignment per module covers the padding that may be needed in front of each
        // copy.
        if (record.object != nullptr)
            bytes += record.size + BModuleCopyArea::kAlignment;
    }
    // The lines a voice's effect copy carves from the block after the copies.
    for (const BModuleSlot& record : effectInstances)
        if (const auto* effect = dynamic_cast<const BEffectBase*>(record.object))
            if (const int32_t need = effect->VoiceMemoryBytes(); need > 0)
                bytes += (need + BModuleCopyArea::kAlignment - 1) / BModuleCopyArea::kAlignment * BModuleCopyArea::kAlignment;
    // The blocks grow before voices are asked to fit the new count.
    if (resizeVoicePool && GetServices() != nullptr)
        GetServices()->ResizeVoicePool(bytes);
    // Release order lets a thread that loads the new count with acquire also see the pool growth
    // done before it.
    cloneBytes.store(bytes, std::memory_order_release);
}
