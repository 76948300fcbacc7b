/*
 * Looks up, removes, renames and flags the internal modulators of a group. Each public call
 * resolves its address through ModulatorOf first, so an empty slot or a modulator without a target
 * ends the call before anything changes. Removal and renaming then widen the address with CopiesOf
 * to the same modulator in the other groups selected for editing, and work through that list under
 * the edit lock of the program's slot. The two stored flags are set on the addressed slot alone,
 * without that lock.
 */
#include "engine/editing/GroupModulatorEdits.h"

#include "engine/core/BEngine.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

#include <utility>
#include <vector>

namespace group_modulator_edits {

// The slot's modulator when it takes part: a kind and a target in use.
BParInternalMod* ModulatorOf(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    // The slot is range-checked here, before Get sees it; a bad group index must come back from
    // GetGroup as null.
    if (group == nullptr || slot < 0 || slot >= BGroup::kInternalModulators)
        return nullptr;
    BParInternalMod* block = group->internalModulators.Get(slot);
    // A block can exist and still not count: with kind kNone or no assigned target the callers see
    // an empty slot.
    return block != nullptr && block->modulatorKind != BParInternalMod::kNone && block->HasAssignedTarget() ? block
                                                                                                         : nullptr;
}

// An address rather than a pointer: removal needs the slot number to free the block and to drop
// the targets that name it.
struct Holder {
    int32_t group;
    int32_t slot;
};

// The addressed slot, and in each other group selected for editing the
// slot of its copy of the modulator: the same modulation id and type.
std::vector<Holder> CopiesOf(BProgram& program, int32_t groupIndex, int32_t slot, BParInternalMod& addressed)
{
    // The addressed slot goes in unconditionally, so the list is never empty, even when its own
    // group is not selected for editing.
    std::vector<Holder> holders{{groupIndex, slot}};
    const int32_t type = addressed.GetTypeCode();
    for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
        BGroup* group = program.GetGroup(g);
        // The own group is skipped because its slot is already listed; a second entry would free
        // it twice.
        if (g == groupIndex || group == nullptr || group->selectedForEdit == 0)
            continue;
        for (int32_t s = 0; s < BGroup::kInternalModulators; ++s) {
            BParInternalMod* block = group->internalModulators.Get(s);
            // The modulation id alone is not enough, the type must agree too. The slot number may
            // differ: slot 2 here can match slot 5 there.
            if (block != nullptr && block->modulationId == addressed.modulationId && block->HasAssignedTarget() &&
                block->GetTypeCode() == type) {
                holders.push_back({g, s});
                // One match per group, so the size of the list is also a number of groups.
                break;
            }
        }
    }
    return holders;
}

} // namespace group_modulator_edits

// The holders are listed before anything is freed, because the comparison reads the addressed
// block. With group 0 addressed, groups 2 and 3 selected and a copy only in group 3, the list
// holds groups 0 and 3 and the result is 2.
int32_t RemoveGroupModulator(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot)
{
    BParInternalMod* addressed = group_modulator_edits::ModulatorOf(engine, programIndex, groupIndex, slot);
    if (addressed == nullptr)
        return 0;
    BProgram* program = engine.GetProgram(programIndex);
    const auto holders = group_modulator_edits::CopiesOf(*program, groupIndex, slot, *addressed);
    const int32_t rackSlot = BBank::SlotOfProgram(programIndex);
    BEngine::EditLock lock(engine, rackSlot);
    for (const auto& [g, s] : holders) {
        BGroup* group = program->GetGroup(g);
        // The first holder is the addressed slot itself, so `addressed` must not be used from here
        // on.
        group->internalModulators.Free(s);
        // What modulated the removed one has nothing left to drive.
        group->RemoveModulationTargets(s, BGroup::kInternalModulatorTargets);
        group->PurgeStaleParameterAssignments();
        // The rebuild takes the modulator's instance out of service first.
        group->RebuildModulation(true, false, false, true);
        PurgeZoneEnvelopeModulators(engine, programIndex, g);
    }
    // Still under the lock: no controller may reach a dropped assignment.
    engine.RebuildAutomationLists(rackSlot);
    // Posted once for the whole program, after the last group has been rebuilt.
    program->PostModulationRouting(engine.GetAudioTaskQueue());
    return static_cast<int32_t>(holders.size());
}

// Returns a copy, so the caller keeps no reference to a string that a later rename swaps out.
std::string GetGroupModulatorName(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot)
{
    const BParInternalMod* block = group_modulator_edits::ModulatorOf(engine, programIndex, groupIndex, slot);
    return block != nullptr ? block->name : std::string();
}

bool SetGroupModulatorName(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot,
                           const std::string& name)
{
    BParInternalMod* addressed = group_modulator_edits::ModulatorOf(engine, programIndex, groupIndex, slot);
    if (addressed == nullptr)
        return false;
    BProgram* program = engine.GetProgram(programIndex);
    const auto holders = group_modulator_edits::CopiesOf(*program, groupIndex, slot, *addressed);
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    for (const auto& [g, s] : holders) {
        std::string& renamed = program->GetGroup(g)->internalModulators.Get(s)->name;
        // Made here and swapped in on the audio thread, which never allocates
        // nor frees: the old name leaves with `fresh`.
        std::string fresh = name;
        // Both strings are captured by reference, which relies on RunSync returning only after the
        // task has run. Each holder needs its own `fresh`, since the swap leaves the old name in
        // it.
        BAudioTaskQueue::Task task([&renamed, &fresh] { renamed.swap(fresh); });
        engine.GetAudioTaskQueue().RunSync(task);
    }
    return true;
}

bool IsGroupModulatorRowsShown(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot)
{
    const BParInternalMod* block = group_modulator_edits::ModulatorOf(engine, programIndex, groupIndex, slot);
    return block != nullptr && block->storedFlagB != 0;
}

// Unlike a rename, this does not reach the copies in other selected groups.
bool SetGroupModulatorRowsShown(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot, bool shown)
{
    BParInternalMod* block = group_modulator_edits::ModulatorOf(engine, programIndex, groupIndex, slot);
    if (block == nullptr)
        return false;
    // Only the interface reads it.
    block->storedFlagB = shown ? 1 : 0;
    return true;
}

bool IsStepModulatorSnapped(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot)
{
    const BParInternalMod* block = group_modulator_edits::ModulatorOf(engine, programIndex, groupIndex, slot);
    // The kind is tested before the flag, so a storedFlagA set on another kind of modulator reads
    // as not snapped.
    return block != nullptr && block->modulatorKind == BParInternalMod::kStepModulator && block->storedFlagA != 0;
}

bool SetStepModulatorSnapped(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot, bool snapped)
{
    BParInternalMod* block = group_modulator_edits::ModulatorOf(engine, programIndex, groupIndex, slot);
    if (block == nullptr || block->modulatorKind != BParInternalMod::kStepModulator)
        return false;
    // Only the step editor reads it.
    block->storedFlagA = snapped ? 1 : 0;
    return true;
}
