/*
 * Modulation assignments are added to and removed from the edited group and, where they
 * correspond, the other groups selected for editing. Each edit checks its arguments first, changes
 * the blocks under an EditLock, rebuilds the modulation of each group it touched and then the
 * slot's automation lists once. The adding edits record their undo step after the lock is
 * released, while removal leaves that to its caller. The blocks one edit writes share a modulation
 * id, and by this id later edits find the counterparts of a modulator in other groups.
 */
#include "engine/editing/ModulationTargetEdits.h"

#include "engine/core/BEngine.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/parameters/ModulationTargetIds.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

// A slot is free when it has no block, a block without a target or a block without a source. The
// caller resets the slot it gets, so what was left in it is lost.
int32_t FirstFreeExternalSlot(BGroup& group)
{
    for (int32_t s = 0; s < BGroup::kExternalModulators; ++s) {
        const BParExternalMod* block = group.externalModulators.Get(s);
        if (block == nullptr || !block->HasAssignedTarget())
            return s;
        // A block of class kSource lacks a source when its kind is kNoSource, and a block of any
        // class besides kSource and kOtherClass always does. One of kOtherClass with a target
        // counts as used whatever its kind.
        const bool sourceless = (block->sourceClass == BParExternalMod::kSource &&
                                 block->sourceKind == BParExternalMod::kNoSource) ||
                                (block->sourceClass != BParExternalMod::kSource &&
                                 block->sourceClass != BParExternalMod::kOtherClass);
        if (sourceless)
            return s;
    }
    return -1;
}

void SetSingleModulationTarget(BParModBase& block, int32_t parameterId, int32_t targetSlot)
{
    // Further entries the block may have had fall outside the count.
    block.assignmentCount = 1;
    BModAssignment& entry = block.assignments[0];
    entry.Reset();
    entry.targetKind = parameterId;
    // The slot is stored as a signed byte in an unsigned field: 5 stays 5, and -1, for no slot,
    // becomes 255.
    entry.qualifier = static_cast<uint8_t>(static_cast<int8_t>(targetSlot));
    entry.intensity = 1.0f;
}

namespace modulation_target_edits {

// For ids in this range, both ends included, a target slot counts the group's effect slots from
// kFirstEffectSlot. For modulator targets it is a modulator slot.
constexpr int32_t kFirstEffectParameter = 26;
constexpr int32_t kLastEffectParameter = 128;

// Null for an empty slot, a block of kind kNone and one without a target, so a caller only ever
// gets a modulator in use.
BParInternalMod* ModulatorWithTarget(BGroup& group, int32_t slot)
{
    BParInternalMod* m = group.internalModulators.Get(slot);
    return m != nullptr && m->modulatorKind != BParInternalMod::kNone && m->HasAssignedTarget() ? m : nullptr;
}

// One more than the largest id among the instrument's modulators in use.
int32_t NextModulationId(BProgram& program)
{
    // Every group is searched, selected or not, so the new id meets no old block. Ids 0 and 3 give
    // 4, as gaps are not filled, and an instrument without modulators gives 0.
    int32_t next = 0;
    for (BGroup* group : program.GetGroups())
        for (int32_t s = 0; s < BGroup::kModulatorSlots; ++s)
            if (group->GetRequestedTypeCode(s) >= 0) {
                // The type code of 0 or more tested above stands for a block in the slot, which is
                // why the pointer is used without a null test.
                const BParModBase* m = s < BGroup::kInternalModulators
                                           ? static_cast<const BParModBase*>(group->internalModulators.Get(s))
                                           : group->externalModulators.Get(s - BGroup::kInternalModulators);
                next = std::max(next, m->modulationId + 1);
            }
    return next;
}

// Whether `other` has at the target slot what `edited` has there.
bool TargetSlotMatches(const BGroup& edited, const BGroup& other, int32_t parameterId, int32_t targetSlot)
{
    // With no slot named there is nothing to compare, so every group matches.
    if (targetSlot < 0)
        return true;
    if (parameterId >= kFirstEffectParameter && parameterId <= kLastEffectParameter) {
        const int32_t code = edited.GetRequestedTypeCode(BGroup::kFirstEffectSlot + targetSlot);
        // Two empty slots have equal codes too, so the code must also be one of a used slot.
        return code >= 0 && code == other.GetRequestedTypeCode(BGroup::kFirstEffectSlot + targetSlot);
    }
    // Modulators are compared by position and type here. AssignInternalModulator looks for the
    // same modulation id instead, which may sit in another slot.
    if (IsModulatorTargetId(parameterId) && targetSlot < BGroup::kInternalModulators) {
        const int32_t code = edited.GetRequestedTypeCode(targetSlot);
        return code >= 0 && code == other.GetRequestedTypeCode(targetSlot);
    }
    // Any other target with a slot matches nowhere, which keeps the edit to the edited group.
    return false;
}

bool ValidTarget(int32_t parameterId, int32_t targetSlot)
{
    // -1 stands for no slot. The upper bound covers internal and external modulators together.
    return parameterId > 0 && targetSlot >= -1 && targetSlot < BGroup::kModulatorSlots;
}

// A modulator that lost its last target counts as free, even with its kind still set, and is
// overwritten by the next one added.
int32_t FreeInternalSlot(BGroup& group)
{
    for (int32_t s = 0; s < BGroup::kInternalModulators; ++s) {
        const BParInternalMod* block = group.internalModulators.Get(s);
        if (block == nullptr || block->modulatorKind == BParInternalMod::kNone || !block->HasAssignedTarget())
            return s;
    }
    return -1;
}

// The block in a slot of one side that has a target; null otherwise.
BParModBase* AssignedBlock(BGroup& group, bool internal, int32_t slot)
{
    // `slot` counts within its own side: external entry 0 is the group's modulator slot 16.
    if (internal)
        return ModulatorWithTarget(group, slot);
    BParExternalMod* block = group.externalModulators.Get(slot);
    return block != nullptr && block->HasAssignedTarget() ? block : nullptr;
}

int32_t TypeCodeOf(const BGroup& group, bool internal, int32_t slot)
{
    // Type codes use the combined numbering, so external entry 3 is asked for as slot 19.
    return group.GetRequestedTypeCode(internal ? slot : BGroup::kInternalModulators + slot);
}

// The entry of `block` aiming where `like` does; -1 when none does.
int32_t EntryLike(const BParModBase& block, const BModAssignment& like)
{
    // Only the parameter and the slot aimed at are compared, not the intensity or shape. Entry 2
    // of one group may thus be found as entry 0 of its twin, and the first match is taken.
    const int32_t count = std::clamp(block.assignmentCount, 0, BParModBase::kMaxAssignments);
    for (int32_t a = 0; a < count; ++a)
        if (block.assignments[a].targetKind == like.targetKind && block.assignments[a].qualifier == like.qualifier)
            return a;
    return -1;
}

// Drops the entry (every entry for -1); a block left without a target is
// freed, and a freed modulator's parameters are no target any more.
void DropAssignment(BGroup& group, bool internal, int32_t slot, int32_t assignment)
{
    BParModBase* block = AssignedBlock(group, internal, slot);
    if (block == nullptr)
        return;
    // The index must lie below kMaxAssignments, as it marks a place in a fixed array.
    // RemoveAssignment has checked it, and EntryLike returns no larger one.
    if (assignment >= 0) {
        bool marked[BParModBase::kMaxAssignments] = {};
        marked[assignment] = true;
        block->DropEntries(marked);
    }
    if (assignment < 0 || !block->HasAssignedTarget()) {
        if (internal) {
            group.internalModulators.Free(slot);
            // Without this, other modulators would go on aiming at the slot and would take hold of
            // whatever is put there next.
            group.RemoveModulationTargets(slot, BGroup::kInternalModulatorTargets);
        } else {
            group.externalModulators.Free(slot);
        }
    }
    // Comes last, so the rebuild sees the slots as they are after the removal.
    group.RebuildModulation(true, false, false, true);
}

int32_t RemoveAssignment(BEngine& engine, int32_t programIndex, int32_t groupIndex, bool internal, int32_t slot,
                         int32_t assignment, bool thisGroupOnly)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* edited = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    const int32_t slots = internal ? BGroup::kInternalModulators : BGroup::kExternalModulators;
    // The slot is checked before the lookup. `reference` is null for a missing group, a bad slot
    // or a block without a target, and all of these end in -1 before the lock is taken.
    const BParModBase* reference = edited != nullptr && slot >= 0 && slot < slots
                                       ? AssignedBlock(*edited, internal, slot)
                                       : nullptr;
    if (reference == nullptr || assignment < -1 ||
        assignment >= std::clamp(reference->assignmentCount, 0, BParModBase::kMaxAssignments))
        return -1;

    // Where the twins sit, found before anything moves.
    std::vector<std::tuple<BGroup*, int32_t, int32_t>> removals;
    // A negative id links a block to no other, so only the edited group changes.
    if (!thisGroupOnly && reference->modulationId >= 0)
        for (BGroup* group : program->GetGroups()) {
            if (group == edited || group->selectedForEdit == 0)
                continue;
            for (int32_t s = 0; s < slots; ++s) {
                const BParModBase* twin = AssignedBlock(*group, internal, s);
                // A twin has the same modulation id and the same type. The first one decides for
                // its group: if it has no entry with this aim, the group stays as it is.
                if (twin == nullptr || twin->modulationId != reference->modulationId ||
                    TypeCodeOf(*group, internal, s) != TypeCodeOf(*edited, internal, slot))
                    continue;
                const int32_t entry = assignment < 0 ? -1 : EntryLike(*twin, reference->assignments[assignment]);
                if (assignment < 0 || entry >= 0)
                    removals.emplace_back(group, s, entry);
                break;
            }
        }
    // At least this removal is always in the list, so from here on the edit succeeds.
    removals.emplace_back(edited, slot, assignment);

    const int32_t rackSlot = BBank::SlotOfProgram(programIndex);
    BEngine::EditLock lock(engine, rackSlot);
    for (const auto& [group, s, entry] : removals)
        DropAssignment(*group, internal, s, entry);
    // Once for all groups, after the last drop and still under the lock.
    engine.RebuildAutomationLists(rackSlot);
    return 0;
}

} // namespace modulation_target_edits

int32_t AssignExternalModulation(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t sourceKind,
                                 int32_t controller, int32_t parameterId, int32_t targetSlot)
{
    using namespace modulation_target_edits;
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* edited = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    // The controller number is limited to 0..127 for a controller source only. Other kinds pass
    // with any value.
    if (edited == nullptr || !ValidTarget(parameterId, targetSlot) || sourceKind == BParExternalMod::kNoSource ||
        !BParExternalMod::IsValidSourceKind(sourceKind) ||
        (sourceKind == BParExternalMod::kController && (controller < 0 || controller > 127)))
        return -1;
    // Taken once before the loop, so the copies in all groups get the same id and are found as
    // twins later.
    const int32_t id = NextModulationId(*program);
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    bool changed = false;
    {
        BEngine::EditLock lock(engine, slot);
        for (BGroup* group : program->GetGroups()) {
            if (group != edited && (group->selectedForEdit == 0 ||
                                    !TargetSlotMatches(*edited, *group, parameterId, targetSlot)))
                continue;
            // A group with no free slot is passed over and the others still get their modulator.
            const int32_t free = FirstFreeExternalSlot(*group);
            BParExternalMod* block = free >= 0 ? group->externalModulators.ResetSlot(free) : nullptr;
            if (block == nullptr)
                continue;
            SetSingleModulationTarget(*block, parameterId, targetSlot);
            block->sourceClass = BParExternalMod::kSource;
            block->sourceKind = sourceKind;
            // The one argument serves two source kinds: a controller's number, or a script value's
            // index cut to its low 8 bits, so that 258 becomes 2. The field that does not apply is
            // set to 0.
            block->controllerNumber = sourceKind == BParExternalMod::kController ? controller : 0;
            block->scriptValueIndex = sourceKind == BParExternalMod::kScriptValue ? (controller & 0xFF) : 0;
            block->modulationId = id;
            block->labelDirty = true;
            group->RebuildModulation(true, false, false, true);
            changed = true;
        }
        if (changed)
            engine.RebuildAutomationLists(slot);
    }
    // Recorded once the lock's scope has closed, as one step for all groups, and only when a group
    // changed.
    if (changed)
        engine.RecordUndoStep(programIndex, BEngine::kUndoModulatorsAdded, groupIndex, 0);
    return 0;
}

int32_t AssignInternalModulator(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t kind,
                                int32_t subKind, int32_t parameterId, int32_t targetSlot)
{
    using namespace modulation_target_edits;
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* edited = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (edited == nullptr || !ValidTarget(parameterId, targetSlot) || kind < BParInternalMod::kLFO ||
        kind > BParInternalMod::kGlide)
        return -1;
    const int32_t id = NextModulationId(*program);
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    const bool modulatorTarget = IsModulatorTargetId(parameterId) && targetSlot >= 0;
    // The modulator being modulated, as the edited group has it. Null when the slot is external or
    // holds no modulator in use, and then no other group is changed for a target of this sort.
    const BParInternalMod* editedTarget =
        modulatorTarget && targetSlot < BGroup::kInternalModulators ? ModulatorWithTarget(*edited, targetSlot) : nullptr;
    bool changed = false;
    {
        BEngine::EditLock lock(engine, slot);
        for (BGroup* group : program->GetGroups()) {
            // The slot to aim at can differ from group to group. If the edited group's target is
            // in slot 2 and its copy elsewhere in slot 5, the new modulator there aims at 5.
            int32_t groupTarget = targetSlot;
            if (group != edited && targetSlot >= 0) {
                if (group->selectedForEdit == 0)
                    continue;
                if (parameterId >= kFirstEffectParameter && parameterId <= kLastEffectParameter) {
                    if (!TargetSlotMatches(*edited, *group, parameterId, targetSlot))
                        continue;
                } else if (editedTarget != nullptr) {
                    // This group's copy of the modulated modulator: same id and type.
                    groupTarget = -1;
                    for (int32_t s = 0; s < BGroup::kInternalModulators && groupTarget < 0; ++s)
                        if (const BParInternalMod* m = ModulatorWithTarget(*group, s);
                            m != nullptr && m->modulationId == editedTarget->modulationId &&
                            m->GetTypeCode() == editedTarget->GetTypeCode())
                            groupTarget = s;
                    if (groupTarget < 0)
                        continue;
                } else {
                    // A target slot that is neither an effect's nor a known modulator's has no
                    // counterpart to look for.
                    continue;
                }
            } else if (group != edited && group->selectedForEdit == 0) {
                continue;
            }
            const int32_t free = FreeInternalSlot(*group);
            BParInternalMod* block = free >= 0 ? group->internalModulators.ResetSlot(free) : nullptr;
            if (block == nullptr)
                continue;
            block->modulatorKind = kind;
            SetSingleModulationTarget(*block, parameterId, groupTarget);
            block->modulationId = id;
            // The subtype has a meaning for LFOs and envelopes only, and is ignored for the other
            // kinds.
            if (kind == BParInternalMod::kLFO)
                block->lfo.waveform = subKind;
            else if (kind == BParInternalMod::kEnvelope)
                block->env.envelopeType = subKind;
            group->RebuildModulation(true, false, false, true);
            changed = true;
        }
        if (changed)
            engine.RebuildAutomationLists(slot);
    }
    if (changed)
        engine.RecordUndoStep(programIndex, BEngine::kUndoModulatorsAdded, groupIndex, 0);
    return 0;
}

int32_t AddModulatorTarget(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                           int32_t parameterId, int32_t targetSlot)
{
    using namespace modulation_target_edits;
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* edited = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (edited == nullptr || modulatorSlot < 0 || modulatorSlot >= BGroup::kInternalModulators ||
        parameterId <= 0 || targetSlot < -1 || targetSlot >= BGroup::kModulatorSlots)
        return -1;
    // Only a modulator that already has a target can be given another.
    BParInternalMod* reference = ModulatorWithTarget(*edited, modulatorSlot);
    if (reference == nullptr)
        return -1;

    // The edited group comes last, as the panels list it after the others.
    std::vector<std::pair<BGroup*, BParInternalMod*>> extended;
    if (reference->modulationId >= 0)
        for (BGroup* group : program->GetGroups()) {
            if (group == edited || group->selectedForEdit == 0 ||
                !TargetSlotMatches(*edited, *group, parameterId, targetSlot))
                continue;
            // One modulator a group, the first with the same id. Unlike in removal, the type is
            // not compared.
            for (int32_t s = 0; s < BGroup::kInternalModulators; ++s)
                if (BParInternalMod* m = ModulatorWithTarget(*group, s); m != nullptr &&
                                                                       m->modulationId == reference->modulationId) {
                    extended.emplace_back(group, m);
                    break;
                }
        }
    extended.emplace_back(edited, reference);
    // One full modulator in any of the groups refuses the whole edit before anything is changed,
    // so the copies do not drift apart.
    for (const auto& [group, m] : extended)
        if (m->assignmentCount >= BParModBase::kMaxAssignments)
            return -1;

    // The extended modulators get a new common id. A copy in a group that was not selected keeps
    // the old id and lacks the new target, so later edits no longer take it for a twin.
    const int32_t id = NextModulationId(*program);
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    {
        BEngine::EditLock lock(engine, slot);
        for (const auto& [group, m] : extended) {
            // The count is also the index of the first unused entry: with 2 targets, entry 2 is
            // filled and the count then becomes 3. The check above made sure there is room.
            BModAssignment& entry = m->assignments[m->assignmentCount];
            entry.Reset();
            entry.targetKind = parameterId;
            entry.qualifier = static_cast<uint8_t>(static_cast<int8_t>(targetSlot));
            entry.intensity = 1.0f;
            ++m->assignmentCount;
            m->modulationId = id;
            group->RebuildModulation(true, false, false, true);
        }
        engine.RebuildAutomationLists(slot);
    }
    engine.RecordUndoStep(programIndex, BEngine::kUndoModulatorTargetsAdded, modulatorSlot, 0);
    return 0;
}

int32_t RemoveModulationAssignment(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                                   int32_t assignment, bool thisGroupOnly)
{
    // `assignment` may be -1 here as well, which frees the whole modulator. The undo step is the
    // caller's to record.
    return modulation_target_edits::RemoveAssignment(engine, programIndex, groupIndex, true, modulatorSlot, assignment,
                                                     thisGroupOnly);
}

int32_t RemoveExternalModulation(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t entry,
                                 int32_t assignment, bool thisGroupOnly)
{
    // `entry` counts the external entries from 0, so a caller with a combined slot number
    // subtracts the internal modulators first.
    return modulation_target_edits::RemoveAssignment(engine, programIndex, groupIndex, false, entry, assignment,
                                                     thisGroupOnly);
}
