/*
 * Puts effects into the slots of group, bus, instrument, send and output chains and takes them out
 * again. The program-level edits follow one pattern: check the address, take the slot's edit lock,
 * change the parameter block, bring the running effects in line with it, and record an undo step
 * if something changed. Removals also purge the assignments that lost their target.
 * RemoveChainEffect and PutChainEffect sit on top: they translate a panel's group index and chain
 * code into one of these edits and report whether it took effect. Output effects go through the
 * rack instead and belong to no program.
 */
#include "engine/editing/EffectSlotEdits.h"

#include "engine/core/BEngine.h"
#include "engine/editing/EffectSlotFill.h"
#include "engine/face/BUndoSteps.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"

#include <functional>
#include <vector>

namespace effect_slot_edits {

using Chain = EffectChainSlots;

// The buses an edit of `bus` reaches: that one, or for -1 the selected bus
// or all of them while the bus editor edits all.
void ForEachEditedBus(BProgram& program, int32_t bus, const std::function<void(BInsertBus&)>& edit)
{
    // An index past the last bus edits nothing, while a negative one falls through to the buses
    // the editor currently targets.
    if (bus >= BProgram::kBusCount)
        return;
    if (bus >= 0) {
        edit(program.buses[bus]);
        return;
    }
    program.ForEachTargetBus(edit);
}

void RecreateBus(BInsertBus& bus)
{
    bus.RecreateEffects(false, false, true, -1, true);
}

// After a removal: no controller may reach a dropped assignment, and the
// modulation routes follow the chains.
void FinishRemoval(BEngine& engine, BProgram& program, int32_t programIndex, int32_t undoAction, int32_t slot)
{
    // Callers purge stale assignments before coming here, so the rebuilt lists no longer contain
    // them.
    engine.RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
    program.PostModulationRouting(engine.GetAudioTaskQueue());
    engine.RecordUndoStep(programIndex, undoAction, slot, 0);
}

// Also fetches the program for the caller. A true result guarantees it is not null, which is why
// callers may use `program` later in the same `||` condition.
bool AcceptsEdit(BEngine& engine, int32_t programIndex, int32_t slot, BProgram*& program)
{
    program = engine.GetProgram(programIndex);
    return program != nullptr && Chain::IsValidIndex(slot);
}

bool IsBusCode(int32_t chain)
{
    return chain >= effect_chain_code::kFirstBus && chain <= effect_chain_code::kLastBus;
}

// A bus code's bus, or -1 (every bus) while the instrument edits all buses.
int32_t EditedBus(const BProgram& program, int32_t chain)
{
    // The code kFirstBus + 2 gives bus 2. With the link flag set, any bus code gives -1, which
    // ForEachEditedBus passes on to ForEachTargetBus.
    return program.busLinkFlag != 0 ? -1 : chain - effect_chain_code::kFirstBus;
}

// The chains an edit at a panel's address reaches; none for an address that names no chain.
std::vector<Chain*> AddressedChains(BProgram& program, int32_t groupIndex, int32_t chain)
{
    using namespace effect_chain_code;
    // A group index of 0 or more takes precedence and the chain code is then ignored. A group that
    // does not exist gives an empty list, just like an unknown code.
    std::vector<Chain*> chains;
    if (groupIndex >= 0) {
        if (BGroup* group = program.GetGroup(groupIndex))
            chains.push_back(&group->insertEffects);
    } else if (chain == kSend) {
        chains.push_back(&program.sendEffects);
    } else if (chain == kInsert) {
        chains.push_back(&program.GetMainBus().effects);
    } else if (chain == kSecond) {
        chains.push_back(&program.GetAuxBus().effects);
    } else if (IsBusCode(chain)) {
        ForEachEditedBus(program, EditedBus(program, chain), [&](BInsertBus& bus) { chains.push_back(&bus.effects); });
    }
    return chains;
}

// Bus chains share the insert chain's undo action; only group, send and second chain have their
// own. RemovedAction sorts them the same way.
int32_t AddedAction(int32_t groupIndex, int32_t chain)
{
    if (groupIndex >= 0)
        return BEngineTypes::kUndoGroupEffectsAdded;
    if (chain == effect_chain_code::kSend)
        return BEngineTypes::kUndoSendEffectsAdded;
    return chain == effect_chain_code::kSecond ? BEngineTypes::kUndoMasterEffectsAdded
                                               : BEngineTypes::kUndoInsertEffectsAdded;
}

int32_t RemovedAction(int32_t groupIndex, int32_t chain)
{
    if (groupIndex >= 0)
        return BEngineTypes::kUndoGroupEffectsRemoved;
    if (chain == effect_chain_code::kSend)
        return BEngineTypes::kUndoSendEffectsRemoved;
    return chain == effect_chain_code::kSecond ? BEngineTypes::kUndoMasterEffectsRemoved
                                               : BEngineTypes::kUndoInsertEffectsRemoved;
}

// From the group, and without `thisGroupOnly` from the other selected groups
// holding the same kind in the slot.
bool RemoveGroupEffects(BEngine& engine, BProgram& program, int32_t programIndex, int32_t slot, int32_t groupIndex,
                        bool thisGroupOnly)
{
    BGroup* group = program.GetGroup(groupIndex);
    // Only the addressed group is tested. If its slot is empty, nothing is removed from the other
    // selected groups either.
    if (group == nullptr || !IsEffectSlotFilled(group->insertEffects, slot))
        return false;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    // A result of 0 ends the edit without an undo step.
    if (engine.RemoveGroupEffect(programIndex, groupIndex, slot, thisGroupOnly) == 0)
        return false;
    // The group's own records are purged there; the instrument's may aim at the group's slot too.
    if (program.PurgeStaleParameterAssignments() > 0)
        engine.RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoGroupEffectsRemoved, slot, 0);
    return true;
}

} // namespace effect_slot_edits

namespace slot_edits = effect_slot_edits;

int32_t InsertGroupEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type, int32_t filterKind,
                          int32_t groupIndex)
{
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || !BParFX::IsTypeAvailable(type))
        return 0;
    // An index that names no group is turned down before the lock is taken. A negative index is
    // valid and means the selected groups.
    if (groupIndex >= 0 && program->GetGroup(groupIndex) == nullptr)
        return 0;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    int32_t filled = 0;
    for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
        BGroup& group = *program->GetGroup(g);
        // With groupIndex 2 only group 2 passes, selected or not; with -1 every group marked for
        // editing does.
        if (groupIndex >= 0 ? g != groupIndex : group.selectedForEdit == 0)
            continue;
        // A group whose slot cannot be filled is skipped without stopping the others, and it does
        // not count in the result.
        if (!FillEffectSlot(group.insertEffects, slot, type, filterKind))
            continue;
        group.RebuildModulation(true, false, false, true);
        ++filled;
    }
    // Refreshed once after the loop rather than per group, and only when some slot was filled.
    if (filled > 0)
        engine.GroupReset().RefreshEffectLayout(programIndex, groupIndex);
    if (filled > 0)
        engine.RecordUndoStep(programIndex, BEngineTypes::kUndoGroupEffectsAdded, slot, 0);
    return filled;
}

void InsertBusEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type, int32_t filterKind, int32_t bus)
{
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || !BParFX::IsTypeAvailable(type))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    bool filled = false;
    slot_edits::ForEachEditedBus(*program, bus, [&](BInsertBus& each) {
        // The fill stands before the `||` on purpose: the other way round, the first success would
        // short-circuit and leave the remaining buses unfilled.
        filled = FillEffectSlot(each.effects, slot, type, filterKind) || filled;
    });
    if (filled) {
        // A panner put on a bus takes the channels the groups play.
        engine.GroupReset().RefreshEffectLayout(programIndex, -1);
        // A second pass, so that the effects are recreated after all buses are filled and the
        // layout is refreshed.
        slot_edits::ForEachEditedBus(*program, bus, slot_edits::RecreateBus);
    }
    if (filled)
        engine.RecordUndoStep(programIndex, BEngineTypes::kUndoInsertEffectsAdded, slot, 0);
}

void InsertInstrumentEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type, int32_t filterKind)
{
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || !BParFX::IsTypeAvailable(type))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    // A refused fill returns here, before anything is recreated or an undo step is recorded.
    if (!FillEffectSlot(program->GetMainBus().effects, slot, type, filterKind))
        return;
    engine.GroupReset().RefreshEffectLayout(programIndex, -1);
    program->RecreateEffectInChain(false, false, true, -1, true);
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoInsertEffectsAdded, slot, 0);
}

void InsertSecondChainEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type, int32_t filterKind)
{
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || !BParFX::IsTypeAvailable(type))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    if (!FillEffectSlot(program->GetAuxBus().effects, slot, type, filterKind))
        return;
    // Same order as for the main chain: fill, refresh the layout, recreate, record.
    engine.GroupReset().RefreshEffectLayout(programIndex, -1);
    program->RecreateEffectInSecondChain(false, false, true, -1);
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoMasterEffectsAdded, slot, 0);
}

void InsertSendEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type)
{
    BProgram* program = nullptr;
    // Sends accept only some effect types, so this check comes on top of the general one for
    // availability.
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || !IsSendEffectType(type) || !BParFX::IsTypeAvailable(type))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    // A filled send slot is left alone; replacing its effect takes a removal first, as
    // PutChainEffect does.
    if (IsEffectSlotFilled(program->sendEffects, slot))
        return;
    BParFX* block = program->sendEffects.ResetSlot(slot);
    if (block == nullptr)
        return;
    block->effectType = type;
    // The level is set before the effects are recreated, so a new send effect starts at 0.
    block->insertLevel = 0.0f;
    RecreateSendEffects(*program, false, false, true, -1);
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoSendEffectsAdded, slot, 0);
}

void RemoveGroupEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t groupIndex)
{
    BProgram* program = nullptr;
    // Passing true keeps the removal to this group, whatever else is selected.
    if (slot_edits::AcceptsEdit(engine, programIndex, slot, program))
        slot_edits::RemoveGroupEffects(engine, *program, programIndex, slot, groupIndex, true);
}

void RemoveBusEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t bus)
{
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    bool freed = false;
    slot_edits::ForEachEditedBus(*program, bus, [&](BInsertBus& each) {
        // Read before Free empties the slot. Free is a statement of its own, so it runs for every
        // bus even once `freed` is true.
        freed = freed || IsEffectSlotFilled(each.effects, slot);
        each.effects.Free(slot);
    });
    // If every addressed slot was already empty, no purge, rebuild or undo step follows.
    if (!freed)
        return;
    program->PurgeStaleParameterAssignments();
    slot_edits::ForEachEditedBus(*program, bus, slot_edits::RecreateBus);
    slot_edits::FinishRemoval(engine, *program, programIndex, BEngineTypes::kUndoInsertEffectsRemoved, slot);
}

void RemoveInstrumentEffect(BEngine& engine, int32_t programIndex, int32_t slot)
{
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || !IsEffectSlotFilled(program->GetMainBus().effects, slot))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    program->GetMainBus().effects.Free(slot);
    // The purge has to follow Free, as only then do the assignments to this slot count as stale.
    program->PurgeStaleParameterAssignments();
    program->RecreateEffectInChain(false, false, true, -1, true);
    slot_edits::FinishRemoval(engine, *program, programIndex, BEngineTypes::kUndoInsertEffectsRemoved, slot);
}

void RemoveSecondChainEffect(BEngine& engine, int32_t programIndex, int32_t slot)
{
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || !IsEffectSlotFilled(program->GetAuxBus().effects, slot))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    program->GetAuxBus().effects.Free(slot);
    program->PurgeStaleParameterAssignments();
    // Recreated after the block is gone and before FinishRemoval posts the modulation routing,
    // which has to match the new chain.
    program->RecreateEffectInSecondChain(false, false, true, -1);
    slot_edits::FinishRemoval(engine, *program, programIndex, BEngineTypes::kUndoMasterEffectsRemoved, slot);
}

void RemoveSendEffect(BEngine& engine, int32_t programIndex, int32_t slot)
{
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || !IsEffectSlotFilled(program->sendEffects, slot))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    program->sendEffects.Free(slot);
    program->PurgeStaleParameterAssignments();
    // Sends have their own recreate call, but the sequence is that of the other chains.
    RecreateSendEffects(*program, false, false, true, -1);
    slot_edits::FinishRemoval(engine, *program, programIndex, BEngineTypes::kUndoSendEffectsRemoved, slot);
}

void InsertOutputEffect(BEngine& engine, int32_t output, int32_t slot, int32_t type, int32_t filterKind)
{
    BBank* rack = engine.GetRack();
    // The type kNone is turned away because SetOutputEffectType takes it as a removal, which is
    // RemoveOutputEffect's job.
    if (rack == nullptr || type == BParFX::kNone || !BParFX::IsTypeAvailable(type))
        return;
    // Refuses the types the output section cannot hold and outputs without channels.
    rack->SetOutputEffectType(output, slot, type, filterKind);
}

void RemoveOutputEffect(BEngine& engine, int32_t output, int32_t slot)
{
    BBank* rack = engine.GetRack();
    BOutputConfiguration::OutputPartition* partition =
        rack != nullptr ? rack->GetOutputConfiguration().GetPartition(output) : nullptr;
    // Each step yields null when the rack, the partition or the effect is missing, so a single
    // test below covers them all, along with a block of type kNone.
    const BParFX* block = partition != nullptr ? partition->GetEffect(slot) : nullptr;
    if (block == nullptr || block->effectType == BParFX::kNone)
        return;
    rack->SetOutputEffectType(output, slot, BParFX::kNone, 0);
}

bool RemoveChainEffect(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chain, int32_t slot)
{
    using namespace effect_chain_code;
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program))
        return false;
    // Passing false extends the removal to the other selected groups holding the same kind, unlike
    // the public RemoveGroupEffect.
    if (groupIndex >= 0)
        return slot_edits::RemoveGroupEffects(engine, *program, programIndex, slot, groupIndex, false);
    // The removals below return nothing, so the answer is worked out beforehand. One filled slot
    // among the addressed buses is enough.
    bool held = false;
    for (const slot_edits::Chain* each : slot_edits::AddressedChains(*program, groupIndex, chain))
        held = held || IsEffectSlotFilled(*each, slot);
    // An unknown chain code has no chains and ends here too, so the last branch below is reached
    // only with a bus code.
    if (!held)
        return false;
    if (chain == kSend)
        RemoveSendEffect(engine, programIndex, slot);
    else if (chain == kInsert)
        RemoveInstrumentEffect(engine, programIndex, slot);
    else if (chain == kSecond)
        RemoveSecondChainEffect(engine, programIndex, slot);
    else
        RemoveBusEffect(engine, programIndex, slot, slot_edits::EditedBus(*program, chain));
    return true;
}

bool PutChainEffect(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chain, int32_t slot,
                    int32_t type, int32_t filterKind)
{
    using namespace effect_chain_code;
    BProgram* program = nullptr;
    if (!slot_edits::AcceptsEdit(engine, programIndex, slot, program) || type == BParFX::kNone ||
        !BParFX::IsTypeAvailable(type))
        return false;
    // The chain code counts only without a group: a group index together with kSend still
    // addresses the group's chain.
    const bool send = groupIndex < 0 && chain == kSend;
    if (send && !IsSendEffectType(type))
        return false;
    const std::vector<slot_edits::Chain*> chains = slot_edits::AddressedChains(*program, groupIndex, chain);
    if (chains.empty())
        return false;
    // Asked before anything goes: a refused effect leaves the old one in place.
    bool held = false;
    // A single refusal, say from one of several linked buses, rejects the whole edit before any
    // chain is touched.
    for (const slot_edits::Chain* each : chains) {
        if (RefusesEffectType(*each, type, slot))
            return false;
        held = held || IsEffectSlotFilled(*each, slot);
    }
    {
        // The block keeps this step open across both removal and insertion, each of which records
        // a step of its own, and closes it before the result is read. It carries the action for
        // adding even when an effect is replaced.
        BUndoSteps::CompoundStep step(engine.UndoSteps(), programIndex, slot_edits::AddedAction(groupIndex, chain),
                                      slot);
        // A group calls RemoveGroupEffect directly because RemoveChainEffect would also clear the
        // slot in other selected groups, while the insertion below fills only this one.
        if (held && groupIndex >= 0)
            RemoveGroupEffect(engine, programIndex, slot, groupIndex);
        else if (held)
            RemoveChainEffect(engine, programIndex, groupIndex, chain, slot);
        if (groupIndex >= 0)
            InsertGroupEffect(engine, programIndex, slot, type, filterKind, groupIndex);
        else if (send)
            InsertSendEffect(engine, programIndex, slot, type);
        else if (chain == kInsert)
            InsertInstrumentEffect(engine, programIndex, slot, type, filterKind);
        else if (chain == kSecond)
            InsertSecondChainEffect(engine, programIndex, slot, type, filterKind);
        else
            InsertBusEffect(engine, programIndex, slot, type, filterKind, slot_edits::EditedBus(*program, chain));
    }
    // Most insert functions return nothing, so success is read back from the slot. With several
    // buses, the first one answers for all.
    const BParFX* now = chains.front()->Get(slot);
    return now != nullptr && now->effectType == type;
}
