/*
 * The interface's menu choices arrive here against the abstract engine and are passed to the
 * assignment edits, which need the concrete BEngine. With another implementation behind the
 * reference, those calls change nothing, and the ones with a result give -1. Adding leaves the
 * undo step to the called edit, while removal records it here. Rows are numbered with the internal
 * modulators first and the external entries after them.
 */
#include "engine/editing/ModulationSourceEdits.h"

#include "engine/core/BEngine.h"
#include "engine/editing/ModulationTargetEdits.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

int32_t GetModulationTargetId(int32_t parameterId)
{
    // The range is checked before the lookup, so an id outside the descriptor table never reaches
    // it.
    if (parameterId < 1 || parameterId >= ParameterDescriptorTable::kCount) return -1;
    return GetModTargetKind(parameterId);
}

int32_t AddInternalModulationSource(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                    int32_t sourceGroup, int32_t sourceSubtype, int32_t targetId, int32_t slot)
{
    auto* edited = dynamic_cast<BEngine*>(&engine);
    return edited != nullptr
               ? AssignInternalModulator(*edited, programIndex, groupIndex, sourceGroup, sourceSubtype, targetId, slot)
               : -1;
}

void AddExternalModulationSource(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                 int32_t sourceNumber, int32_t value, int32_t targetId, int32_t slot,
                                 bool /*singleGroup*/)
{
    if (auto* edited = dynamic_cast<BEngine*>(&engine))
        AssignExternalModulation(*edited, programIndex, groupIndex, sourceNumber, value, targetId, slot);
}

int32_t RouteExistingModulator(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                               int32_t modulatorIndex, int32_t targetId, int32_t slot, bool /*flag*/)
{
    auto* edited = dynamic_cast<BEngine*>(&engine);
    // Further targets go to internal modulators only: AddModulatorTarget answers -1 for an index
    // of 16 or more.
    return edited != nullptr ? AddModulatorTarget(*edited, programIndex, groupIndex, modulatorIndex, targetId, slot)
                             : -1;
}

int32_t RemoveModulationSource(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                               int32_t modulatorSlot, int32_t assignment)
{
    auto* edited = dynamic_cast<BEngine*>(&engine);
    if (edited == nullptr) return -1;
    // Slot 18 is external entry 2. An external entry goes as a whole (-1), so `assignment` counts
    // for internal modulators only. The final false lets the twins in the selected groups go too.
    const bool external = modulatorSlot >= BGroup::kInternalModulators;
    const int32_t result =
        external ? RemoveExternalModulation(*edited, programIndex, groupIndex, modulatorSlot - BGroup::kInternalModulators,
                                            -1, false)
                 : RemoveModulationAssignment(*edited, programIndex, groupIndex, modulatorSlot, assignment, false);
    // The removal itself records no undo step. One step here covers the edited group and its
    // twins, and a refused removal leaves none.
    if (result == 0)
        engine.RecordUndoStep(programIndex, external ? BEngine::kUndoModulatorsRemoved : BEngine::kUndoModulatorTargetsRemoved,
                              groupIndex, 0);
    return result;
}

void FlagModulationRebuild(BEngineOperations& /*engine*/, int32_t /*programIndex*/, int32_t /*groupIndex*/,
                           int32_t /*slot*/, int32_t /*locationKind*/, int32_t /*targetId*/)
{
}

bool SetModulationRescalerExpanded(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex,
                                   int32_t modulatorSlot, int32_t assignment, bool expanded)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    // Stays null for a missing group, a slot outside both ranges or an empty slot, and the test
    // below turns all three away.
    BParModBase* block = nullptr;
    if (group != nullptr && modulatorSlot >= 0 && modulatorSlot < BGroup::kInternalModulators)
        block = group->internalModulators.Get(modulatorSlot);
    else if (group != nullptr && modulatorSlot >= BGroup::kInternalModulators && modulatorSlot < BGroup::kModulatorSlots)
        block = group->externalModulators.Get(modulatorSlot - BGroup::kInternalModulators);
    // The count is checked against the array's size as well, so a count larger than the array
    // cannot lead past its end.
    if (block == nullptr || assignment < 0 || assignment >= block->assignmentCount ||
        assignment >= BParModBase::kMaxAssignments)
        return false;
    // Only the interface reads it: no voice waits on it.
    block->assignments[assignment].storedFlag = expanded;
    return true;
}
