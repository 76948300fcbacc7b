#include "engine/editing/ModulatorEdits.h"

#include "engine/core/BEngine.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/ProgramQueries.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace modulator_edits {

// The modulator of a slot that takes part: an internal one with a kind, an
// external source with its source chosen or a zone envelope; each with a
// target in use.
BParModBase* ModulatorInSlot(BGroup& group, int32_t slot)
{
    if (slot >= 0 && slot < BGroup::kInternalModulators) {
        BParInternalMod* block = group.internalModulators.Get(slot);
        return block != nullptr && block->modulatorKind != BParInternalMod::kNone && block->HasAssignedTarget()
                   ? block
                   : nullptr;
    }
    const int32_t external = slot - BGroup::kInternalModulators;
    if (external < 0 || external >= BGroup::kExternalModulators)
        return nullptr;
    BParExternalMod* block = group.externalModulators.Get(external);
    return block != nullptr && BParExternalMod::IsPresentInArray(*block) ? block : nullptr;
}

// The slot of the group's modulation with this side and id, or -1.
int32_t FindModulationSlot(BGroup& group, int32_t side, int32_t modulationId)
{
    const int32_t first = side == 0 ? 0 : BGroup::kInternalModulators;
    const int32_t count = side == 0 ? BGroup::kInternalModulators : BGroup::kExternalModulators;
    if (side != 0 && side != 1)
        return -1;
    for (int32_t s = first; s < first + count; ++s)
        if (const BParModBase* block = ModulatorInSlot(group, s); block != nullptr && block->modulationId == modulationId)
            return s;
    return -1;
}

// The target's curve when it plays one, else null.
BModCurve* PlayedCurve(BGroup& group, int32_t slot, int32_t target)
{
    BParModBase* modulator = ModulatorInSlot(group, slot);
    if (modulator == nullptr || target < 0 || target >= modulator->assignmentCount)
        return nullptr;
    BModAssignment& entry = modulator->assignments[target];
    return entry.UsesSecondSource() ? dynamic_cast<BModCurve*>(entry.curve.get()) : nullptr;
}

} // namespace modulator_edits

const BModCurve* FindModulationCurve(BEngine& engine, int32_t programIndex, int32_t groupIndex,
                                     int32_t modulatorSlot, int32_t target)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    return group != nullptr ? modulator_edits::PlayedCurve(*group, modulatorSlot, target) : nullptr;
}

void SetModulationCurvePoint(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                             int32_t target, int32_t point, int32_t coordinate, float value)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || !std::isfinite(value))
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    BParModBase* modulator = modulator_edits::ModulatorInSlot(*group, modulatorSlot);
    if (modulator == nullptr || target < 0 || target >= modulator->assignmentCount)
        return;
    BModAssignment& entry = modulator->assignments[target];
    BModCurve* curve = modulator_edits::PlayedCurve(*group, modulatorSlot, target);
    if (curve == nullptr || point < 0)
        return;
    const int32_t points = std::min(curve->pointCount, BModCurve::kMaxPoints);
    if (coordinate == 0 && point < points)
        curve->points[point].x = value;
    else if (coordinate == 1 && point < points)
        curve->points[point].y = value;
    else if (coordinate == 2 && point < points - 1)
        curve->points[point].c = value;
    else
        return;
    // The target's shape is read anew.
    entry.unstoredByte = 1;
    ProgramQueries::PropagateTargetShaper(program, groupIndex, modulatorSlot, target);
}

int32_t InsertModulationCurvePoint(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                                   int32_t target, float x, float y)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || !std::isfinite(x) || !std::isfinite(y))
        return -1;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    BParModBase* modulator = modulator_edits::ModulatorInSlot(*group, modulatorSlot);
    if (modulator == nullptr || target < 0 || target >= modulator->assignmentCount)
        return -1;
    BModAssignment& entry = modulator->assignments[target];
    auto* curve = dynamic_cast<BModCurve*>(entry.curve.get());
    if (curve == nullptr || !entry.UsesSecondSource() || curve->pointCount < 1 ||
        curve->pointCount >= BModCurve::kMaxPoints)
        return -1;
    int32_t at = 0;
    while (at < curve->pointCount && !(curve->points[at].x > x))
        ++at;
    // Never after the last point: the curve ends where it ends.
    if (at == curve->pointCount)
        return -1;
    for (int32_t i = curve->pointCount; i > at; --i)
        curve->points[i] = curve->points[i - 1];
    curve->points[at] = BModCurve::Point{x, y, 0.0f};
    ++curve->pointCount;
    entry.unstoredByte = 1;
    ProgramQueries::PropagateTargetShaper(program, groupIndex, modulatorSlot, target);
    return at;
}

bool RemoveModulationCurvePoint(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                                int32_t target, int32_t point)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr)
        return false;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    BModCurve* curve = modulator_edits::PlayedCurve(*group, modulatorSlot, target);
    const int32_t count = curve != nullptr ? std::min(curve->pointCount, BModCurve::kMaxPoints) : 0;
    // The ends stay: a curve runs from position 0 to position 1.
    if (point <= 0 || point >= count - 1)
        return false;
    std::copy(curve->points + point + 1, curve->points + count, curve->points + point);
    curve->pointCount = count - 1;
    modulator_edits::ModulatorInSlot(*group, modulatorSlot)->assignments[target].unstoredByte = 1;
    ProgramQueries::PropagateTargetShaper(program, groupIndex, modulatorSlot, target);
    return true;
}

void RenameModulator(BEngine& engine, int32_t programIndex, int32_t side, int32_t modulationId, int32_t target,
                     const std::string& name)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    for (BGroup* group : program->GetGroups()) {
        if (group->selectedForEdit == 0)
            continue;
        const int32_t slot = modulator_edits::FindModulationSlot(*group, side, modulationId);
        BParModBase* modulator = slot >= 0 ? modulator_edits::ModulatorInSlot(*group, slot) : nullptr;
        if (modulator == nullptr || target >= modulator->assignmentCount)
            continue;
        std::string& renamed = target < 0 ? modulator->name : modulator->assignmentNames[target];
        // Made here and swapped in on the audio thread, which never allocates
        // nor frees: the old name leaves with `fresh`.
        std::string fresh = name;
        BAudioTaskQueue::Task task([&renamed, &fresh] { renamed.swap(fresh); });
        engine.GetAudioTaskQueue().RunSync(task);
    }
}
