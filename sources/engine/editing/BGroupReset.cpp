#include "engine/editing/BGroupReset.h"
#include "engine/core/BEngine.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"

#include <vector>

namespace group_reset {

// The effect's kind key: class, type and filter kind; -1 for an empty slot.
int32_t EffectKindOf(const BGroup& group, int32_t effectSlot)
{
    return group.GetRequestedTypeCode(BGroup::kFirstEffectSlot + effectSlot);
}

} // namespace group_reset

int32_t BGroupReset::RemoveGroupEffect(int32_t programIndex, int32_t groupIndex, int32_t effectSlot,
                                       bool thisGroupOnly)
{
    BProgram* program = engine_.GetProgram(programIndex);
    BGroup* addressed = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (addressed == nullptr || effectSlot < 0 || effectSlot >= BGroup::kInsertEffectSlots)
        return 0;
    const int32_t kind = group_reset::EffectKindOf(*addressed, effectSlot);
    if (kind < 0)
        return 0;
    std::vector<int32_t> targets;
    for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
        const BGroup* group = program->GetGroup(g);
        if (group == addressed || (!thisGroupOnly && group->selectedForEdit != 0 &&
                                   group_reset::EffectKindOf(*group, effectSlot) == kind))
            targets.push_back(g);
    }

    const int32_t slot = BBank::SlotOfProgram(programIndex);
    BProcessingLocks::EditLock lock(engine_.GetProcessingLocks(), slot);
    for (const int32_t g : targets) {
        BGroup* group = program->GetGroup(g);
        group->insertEffects.Free(effectSlot);
        group->PurgeStaleParameterAssignments();
        // The rebuild takes the effect's instance out of service first.
        group->RebuildModulation(true, false, false, true);
        group->RemoveModulationTargets(effectSlot, BGroup::kEffectSlotTargets);
        // A zone envelope drawn on the effect lost its modulator with it.
        PurgeZoneEnvelopeModulators(*engine_.GetOwnerEngine(), programIndex, g);
        // A removed panner changes what the chains after the group receive.
        RefreshEffectLayout(programIndex, g);
    }
    // Still under the lock: no controller may reach a dropped assignment.
    engine_.RebuildAutomationLists(slot);
    program->PostModulationRouting(engine_.GetAudioTaskQueue());
    return static_cast<int32_t>(targets.size());
}

int32_t BGroupReset::RefreshEffectLayout(int32_t programIndex, int32_t groupIndex)
{
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr || (groupIndex >= 0 && program->GetGroup(groupIndex) == nullptr))
        return -1;
    program->UpdateChannelCountEffects(groupIndex);
    return 0;
}

int32_t BGroupReset::DeleteGroupZones(int32_t programIndex, int32_t groupIndex)
{
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr || program->GetGroup(groupIndex) == nullptr)
        return -1;
    BProcessingLocks::EditLock lock(engine_.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    int32_t removed = 0;
    // A removal moves the next zone into this place: it is looked at again.
    for (int32_t z = 0; z < program->GetZoneCount();) {
        if (program->GetZone(z)->groupIndex == groupIndex && program->DeleteZone(z, false))
            ++removed;
        else
            ++z;
    }
    if (removed > 0)
        program->RebuildKeyZoneTable();
    return removed;
}

void BGroupReset::ClearGroup(int32_t programIndex, int32_t groupIndex)
{
    BProgram* program = engine_.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr)
        return;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    BProcessingLocks::EditLock lock(engine_.GetProcessingLocks(), slot);

    // The effects go before the reset, which drops their blocks: the removal
    // compares them with the selected groups' effects.
    for (int32_t s = 0; s < BGroup::kInsertEffectSlots; ++s)
        RemoveGroupEffect(programIndex, groupIndex, s, false);
    group->Reset();
    // As a new group: each voice channel heard on its own output channel.
    group->ResetOutputRouting();
    DeleteGroupZones(programIndex, groupIndex);

    group->PruneModulationTargets();
    group->ConvertXSyncModulators();
    group->PurgeStaleParameterAssignments();
    // The modules follow the blocks the reset left.
    group->RebuildModulation(true, false, false, true);
    program->UpdateGroupSoloState();
    program->UpdateBusUseMask();
    program->UpdateMidiChannelMask();
    // The reset freed the group's assignments: the lists must not reach them.
    engine_.RebuildAutomationLists(slot);
    program->PostModulationRouting(engine_.GetAudioTaskQueue());
}

void BGroupReset::ResetToEmptyGroup(int32_t programIndex)
{
    BProgram* program = engine_.GetProgram(programIndex);
    if (program == nullptr)
        return;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    BProcessingLocks::EditLock lock(engine_.GetProcessingLocks(), slot);
    for (int32_t g = program->GetGroupCount() - 1; g >= 0; --g) {
        ClearGroup(programIndex, g);
        program->RemoveEmptyGroup(g); // keeps the last one
    }
    // The last group goes once its successor is in place: the instrument is
    // never without a group, also when no memory is left for a new one.
    const int32_t fresh = program->AddGroup();
    if (fresh > 0)
        program->DeleteGroup(0);
    if (fresh >= 0) {
        BGroup* group = program->GetGroup(0);
        group->name = BGroup::kDefaultName;
        group->RebuildModulation(true, false, false, true);
    }
    program->activeGroupIdx = 0;
    engine_.RebuildAutomationLists(slot);
    program->PostModulationRouting(engine_.GetAudioTaskQueue());
    engine_.GetOwnerEngine()->OnGroupCountChanged(*program);
    engine_.UpdateScripts(programIndex);
}
