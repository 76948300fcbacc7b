/*
 * Takes groups or zones out of an instrument and repairs what depended on them. RemoveGroups
 * settles its list and the question to the user first, then deletes and puts the key table,
 * current group, automation lists and routing in order under one edit lock. The two zone calls
 * share RemoveZonesWhere and differ in their predicate and in whether the selection is cleared.
 * PurgeEmptyGroups leaves the removal to the engine and counts the difference. Script updates and
 * the undo step follow once the work is done, outside the locks taken here.
 */
#include "engine/editing/GroupRemoval.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <algorithm>
#include <vector>

namespace group_removal {

// Goes by each zone's own groupIndex, not by the group's zoneCount, and counts user zones as well.
bool HoldsZones(const BProgram& program, int32_t groupIndex)
{
    for (int32_t z = 0; z < program.GetZoneCount(); ++z)
        if (program.GetZone(z)->groupIndex == groupIndex)
            return true;
    return false;
}

// Ascending; never every group of the instrument when taken from the selection.
std::vector<int32_t> GroupsToRemove(const BProgram& program, int32_t groupIndex)
{
    // An explicit index skips the selection rule below, so it can name the instrument's only
    // group.
    if (groupIndex >= 0)
        return program.GetGroup(groupIndex) != nullptr ? std::vector<int32_t>{groupIndex} : std::vector<int32_t>{};
    std::vector<int32_t> listed;
    for (int32_t g = 0; g < program.GetGroupCount(); ++g)
        if (program.GetGroup(g)->selectedForEdit != 0 || g == program.activeGroupIdx)
            listed.push_back(g);
    // With groups 0, 1 and 2 all listed and 1 current, {0, 1, 2} becomes {0, 2}. An instrument
    // with a single group ends up with an empty list, and RemoveGroups then does nothing.
    if (static_cast<int32_t>(listed.size()) == program.GetGroupCount())
        listed.erase(std::remove(listed.begin(), listed.end(), program.activeGroupIdx), listed.end());
    return listed;
}

// A group left without zones takes the channels of the next sample it gets:
// its count goes back to unknown and what follows it in the chains and its
// routing are set up anew. Under the slot's edit lock.
void ForgetEmptiedGroupChannels(BEngine& engine, BProgram& program, int32_t programIndex)
{
    for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
        BGroup& group = *program.GetGroup(g);
        // A channel count of 0 is already unknown, so running this again changes nothing. The scan
        // over all zones comes last, only for groups that pass the two cheap tests.
        if (group.zoneCount > 0 || group.sampleChannelCount == 0 || HoldsZones(program, g))
            continue;
        // The count is cleared before the layout and routing are redone, so that both start from
        // the unknown count.
        engine.SetGroupChannelCount(programIndex, g, 0);
        engine.GroupReset().RefreshEffectLayout(programIndex, g);
        group.ResetOutputRouting();
    }
}

// Zones of the instrument matching `doomed`, last first, under the slot's
// edit lock; the scripts and assignment tables follow once.
template <class Doomed>
int32_t RemoveZonesWhere(BEngine& engine, int32_t programIndex, Doomed doomed, bool deselect)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return 0;
    int32_t removed = 0;
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        // Deleting zone z shifts only the zones above it, which have already been visited.
        for (int32_t z = program->GetZoneCount() - 1; z >= 0; --z) {
            const BZone& zone = *program->GetZone(z);
            // User zones are passed over whatever the predicate says, and a zone that DeleteZone
            // declines is not counted. `zone` must not be read after the deletion.
            if (zone.userZone == 0 && doomed(zone) && program->DeleteZone(z, false))
                ++removed;
        }
        // Once for the whole run: no voice starts while the slot is held.
        if (removed > 0) {
            program->RebuildKeyZoneTable();
            ForgetEmptiedGroupChannels(engine, *program, programIndex);
        }
        // Done even when nothing was removed: a selected user zone stays but loses its selection.
        if (deselect)
            engine.DeselectZones(programIndex);
        if (removed > 0)
            program->PostModulationRouting(engine.GetAudioTaskQueue());
    }
    if (removed > 0) {
        engine.UpdateScripts(programIndex);
        engine.RecordUndoStep(programIndex, BEngine::kUndoZonesDeleted, removed, 0);
    }
    return removed;
}

} // namespace group_removal

int32_t RemoveGroups(BEngine& engine, int32_t programIndex, bool noQuestion, int32_t groupIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return 0;
    const std::vector<int32_t> listed = group_removal::GroupsToRemove(*program, groupIndex);
    if (listed.empty())
        return 0;
    // One listed group with zones is enough to ask; empty groups go without a question.
    if (!noQuestion && std::any_of(listed.begin(), listed.end(), [&](int32_t g) {
            return group_removal::HoldsZones(*program, g);
        })) {
        // Asked before anything is held: a Cancel leaves the instrument playing.
        if (BMessage::ShowMessageBox("", kRemoveGroupsQuestion, OV::GP::kIconWarning, OV::GP::kButtonsOKCancel,
                                     OV::GP::kButtonOK) != OV::GP::kButtonOK)
            return 0;
    }

    const int32_t slot = BBank::SlotOfProgram(programIndex);
    int32_t removed = 0;
    {
        BEngine::EditLock lock(engine, slot);
        // Kept as a pointer because indexes shift: if group 3 is current and group 1 goes, it is
        // found again at index 2.
        const BGroup* current = program->GetGroup(program->activeGroupIdx);
        // The list is ascending, so walking it backwards keeps the remaining indexes valid.
        for (auto g = listed.rbegin(); g != listed.rend(); ++g) {
            engine.GroupReset().DeleteGroupZones(programIndex, *g);
            // Compared before the removal, while the index still names this group. A cleared
            // pointer is not found later and the current index falls back to 0, which also suits
            // an only group that stays.
            if (program->GetGroup(*g) == current)
                current = nullptr;
            if (program->RemoveEmptyGroup(*g))
                ++removed;
        }
        // The only group keeps its place without its zones.
        program->RebuildKeyZoneTable();
        group_removal::ForgetEmptiedGroupChannels(engine, *program, programIndex);
        const BPoolVector<BGroup*>& groups = program->GetGroups();
        const auto kept = std::find(groups.begin(), groups.end(), current);
        program->activeGroupIdx = kept != groups.end() ? static_cast<int32_t>(kept - groups.begin()) : 0;
        engine.FollowEditedGroup();
        engine.RebuildAutomationLists(slot);
        program->PostModulationRouting(engine.GetAudioTaskQueue());
        engine.OnGroupCountChanged(*program);
    }
    engine.UpdateScripts(programIndex);
    // Recorded even when `removed` is 0, as when the only group stayed but its zones went.
    engine.RecordUndoStep(programIndex, BEngine::kUndoGroupsDeleted, removed, 0);
    return removed;
}

int32_t PurgeEmptyGroups(BEngine& engine, int32_t programIndex)
{
    const BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return 0;
    const int32_t before = program->GetGroupCount();
    engine.RemoveEmptyGroups(programIndex);
    // With 5 groups before and 3 after, the result is 2; an unchanged count records no undo step.
    const int32_t removed = before - program->GetGroupCount();
    if (removed > 0) {
        engine.UpdateScripts(programIndex);
        engine.RecordUndoStep(programIndex, BEngine::kUndoGroupsDeleted, removed, 0);
    }
    return removed;
}

int32_t DeleteSelectedZones(BEngine& engine, int32_t programIndex)
{
    return group_removal::RemoveZonesWhere(
        engine, programIndex, [](const BZone& zone) { return zone.selected != 0; }, true);
}

// The selection is left alone here, unlike in DeleteSelectedZones.
int32_t RemoveZonesWithMissingSamples(BEngine& engine, int32_t programIndex)
{
    return group_removal::RemoveZonesWhere(
        engine, programIndex, [](const BZone& zone) { return zone.sampleMissing != 0; }, false);
}
