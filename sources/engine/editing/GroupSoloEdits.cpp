/*
 * Mute and solo take one path: the setter finds the group, works out whether a stored flag will
 * differ, and hands BetweenBlocks a closure that writes the flags. The closure and the refresh of
 * the program's solo state run as one queued task, and the undo step comes after it. The two play
 * switches are single live values, written directly with neither task nor undo step.
 */
#include "engine/editing/GroupSoloEdits.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/sync/LiveValue.h"
#include "formats/files/BAppSettings.h"

namespace group_solo_edits {

// The change, then one undo step when it changed a stored flag.
template <class Change>
void BetweenBlocks(BEngine& engine, int32_t programIndex, BProgram& program, int32_t groupIndex, bool changes,
                   Change change)
{
    // The task refers to this call's arguments, so it must have run by the time RunSync returns.
    BAudioTaskQueue::Task task([&program, &change] {
        change();
        program.UpdateGroupSoloState();
    });
    engine.GetAudioTaskQueue().RunSync(task);
    ++program.changeCounter;
    if (changes)
        engine.RecordUndoStep(programIndex, BEngineTypes::kUndoUnspecified, groupIndex, 0);
}

} // namespace group_solo_edits

void SetGroupMute(BEngine& engine, int32_t programIndex, int32_t groupIndex, bool mute)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr)
        return;
    const uint8_t muted = mute ? 1 : 0;
    group_solo_edits::BetweenBlocks(engine, programIndex, *program, groupIndex, group->muted != muted,
                                    [group, muted] { group->muted = muted; });
}

void SetGroupSolo(BEngine& engine, int32_t programIndex, int32_t groupIndex, bool solo)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr)
        return;
    const bool alone = BAppSettings::Get().soloMode == 0;
    // Worked out before the task overwrites the flags. With one solo at a time, soloing group 2
    // again while group 5 is soloed too still counts, because group 5 loses its flag.
    bool changes = (group->soloed != 0) != solo;
    for (int32_t g = 0; alone && g < program->GetGroupCount(); ++g)
        changes = changes || (g != groupIndex && program->GetGroup(g)->soloed != 0);
    group_solo_edits::BetweenBlocks(engine, programIndex, *program, groupIndex, changes, [program, group, solo, alone] {
        if (alone)
            for (int32_t g = 0; g < program->GetGroupCount(); ++g)
                program->GetGroup(g)->soloed = 0;
        group->soloed = solo ? 1 : 0;
    });
}

void SetGroupSoloActive(BEngine& engine, int32_t programIndex, bool on)
{
    if (BProgram* program = engine.GetProgram(programIndex))
        WriteLive(program->groupSolo, on ? 1 : 0);
}

void SetSoloZone(BEngine& engine, int32_t programIndex, bool on)
{
    if (BProgram* program = engine.GetProgram(programIndex))
        WriteLive(program->playSelectedZonesOnly, on ? 1 : 0);
}
