#include "engine/editing/ModulationTargetEdits.h"

#include "engine/core/BEngine.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/ListedParameterIds.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace modulation_target_edits {

constexpr int32_t kFirstEffectParameter = 26;
constexpr int32_t kLastEffectParameter = 128;

BParInternalMod* ModulatorWithTarget(BGroup& group, int32_t slot)
{
    BParInternalMod* m = group.internalModulators.Get(slot);
    return m != nullptr && m->modulatorKind != BParInternalMod::kNone && m->HasAssignedTarget() ? m : nullptr;
}

// One more than the largest id among the instrument's modulators in use.
int32_t NextModulationId(BProgram& program)
{
    int32_t next = 0;
    for (BGroup* group : program.GetGroups())
        for (int32_t s = 0; s < BGroup::kModulatorSlots; ++s)
            if (group->GetRequestedTypeCode(s) >= 0) {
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
    if (targetSlot < 0)
        return true;
    if (parameterId >= kFirstEffectParameter && parameterId <= kLastEffectParameter) {
        const int32_t code = edited.GetRequestedTypeCode(BGroup::kFirstEffectSlot + targetSlot);
        return code >= 0 && code == other.GetRequestedTypeCode(BGroup::kFirstEffectSlot + targetSlot);
    }
    if (IsListedParameterId(parameterId) && targetSlot < BGroup::kInternalModulators) {
        const int32_t code = edited.GetRequestedTypeCode(targetSlot);
        return code >= 0 && code == other.GetRequestedTypeCode(targetSlot);
    }
    return false;
}

} // namespace modulation_target_edits

int32_t AddModulatorTarget(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                           int32_t parameterId, int32_t targetSlot)
{
    using namespace modulation_target_edits;
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* edited = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (edited == nullptr || modulatorSlot < 0 || modulatorSlot >= BGroup::kInternalModulators ||
        parameterId <= 0 || targetSlot < -1 || targetSlot >= BGroup::kModulatorSlots)
        return -1;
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
            for (int32_t s = 0; s < BGroup::kInternalModulators; ++s)
                if (BParInternalMod* m = ModulatorWithTarget(*group, s); m != nullptr &&
                                                                       m->modulationId == reference->modulationId) {
                    extended.emplace_back(group, m);
                    break;
                }
        }
    extended.emplace_back(edited, reference);
    for (const auto& [group, m] : extended)
        if (m->assignmentCount >= BParModBase::kMaxAssignments)
            return -1;

    const int32_t id = NextModulationId(*program);
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    {
        BEngine::EditLock lock(engine, slot);
        for (const auto& [group, m] : extended) {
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
