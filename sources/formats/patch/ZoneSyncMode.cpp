/*
 * Reads and sets how a zone's group follows the tempo, which is a combination of two group
 * settings: the source mode and the speed lock. The getter maps that pair to one of the zone_sync
 * values. The setter first makes sure that only the chosen zone is affected, moving it into a copy
 * of its group where needed, and then writes the mode and the speed unit together under the edit
 * lock. One compound undo step spans the move and the writes.
 */
#include "formats/patch/ZoneSliceMapping.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineTypes.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/patch/GroupClipboard.h"

#include <string>

namespace zone_sync_mode {

// The source speed's unit that makes the group's zones follow the tempo.
constexpr int32_t kSpeedFollowsTempo = 22;
constexpr int32_t kSpeedFree = 0;

// Anything but the two synchronised modes falls through to the sampler; SetZoneSyncMode has
// already refused values outside the range.
int32_t ModeOf(int32_t sync)
{
    return sync == zone_sync::kDuvuDuzavudEvu ? BParSrcMode::kDuvuDuzavudEvu
           : sync == zone_sync::kBeatMachine  ? BParSrcMode::kBeatMachine
                                              : BParSrcMode::kSampler;
}

void Write(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t id, int32_t value)
{
    const BParameterCell cell = BParameterCell::Int(value);
    FaceOf(engine).SetEngineParameter(programIndex, id, kValuePlain, &cell, -1, groupIndex, 0, true, false, true,
                                      false);
}

std::string SyncedGroupName(const BZone& zone)
{
    const std::string name = zone.GetSample() != nullptr ? zone.GetSample()->path.GetBaseName() : "Empty User Zone";
    return "from " + name + " (synced)";
}

} // namespace zone_sync_mode

int32_t GetZoneSyncMode(BEngine& engine, int32_t programIndex, int32_t zoneIndex)
{
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BGroup* group = zone != nullptr ? program->GetGroup(zone->groupIndex) : nullptr;
    // A missing program, zone or group ends up here as a null group. Without the speed lock even a
    // group in the beat machine counts as not synchronised.
    if (group == nullptr || !group->sourceMode.speedLock)
        return zone_sync::kNone;
    switch (group->sourceMode.sourceMode) {
    // Both time machines are reported under the same value as the mode below them, so reading a
    // mode and setting it again can change the group's source mode.
    case BParSrcMode::kTimeMachine:
    case BParSrcMode::kTimeMachine2:
    case BParSrcMode::kDuvuDuzavudEvu: return zone_sync::kDuvuDuzavudEvu;
    case BParSrcMode::kBeatMachine: return zone_sync::kBeatMachine;
    default: return zone_sync::kNone;
    }
}

int32_t SetZoneSyncMode(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t mode)
{
    using namespace zone_sync_mode;
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || mode < zone_sync::kNone || mode > zone_sync::kBeatMachine)
        return -1;
    const bool synced = mode != zone_sync::kNone;
    const int32_t sourceMode = ModeOf(mode);
    BUndoSteps::CompoundStep step(FaceOf(engine).UndoSteps(), programIndex, BEngineTypes::kUndoZonesModified,
                                  zoneIndex);
    int32_t groupIndex = zone->groupIndex;
    const BGroup* group = program->GetGroup(groupIndex);
    if (group == nullptr)
        return -1;
    // Compares the real settings, not the result of GetZoneSyncMode: a locked group in a time
    // machine reads as 1 and still differs from mode 1. Everything needed from the group is read
    // here, before the group list can change.
    const bool differs = group->sourceMode.sourceMode != sourceMode || group->sourceMode.speedLock != synced;
    // In a group of three zones the chosen one moves out and the other two keep their mode. A zone
    // alone in its group, or one whose group already matches, is written in place.
    if (group->zoneCount > 1 && differs) {
        int32_t copy = -1;
        {
            // This lock covers the copying only. It is released before MoveZoneToGroup runs and
            // taken again for the writes.
            BProcessingLocks::EditLock lock(FaceOf(engine).GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
            copy = AddGroupCopy(engine, programIndex, groupIndex, SyncedGroupName(*zone));
        }
        if (copy < 0 || MoveZoneToGroup(engine, programIndex, zoneIndex, copy) != 0)
            return -1;
        groupIndex = copy;
    }
    {
        // Notes that start read the group's mode: none starts on half a switch.
        BProcessingLocks::EditLock lock(FaceOf(engine).GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
        // The two branches mirror each other: the machine is in place before its speed unit is
        // set, and the unit is freed before the machine goes.
        if (synced) {
            Write(engine, programIndex, groupIndex, ParameterId::source_mode, sourceMode);
            Write(engine, programIndex, groupIndex, ParameterId::source_speed_unit, kSpeedFollowsTempo);
        } else {
            // The speed's unit belongs to the machines: freed before the sampler takes over.
            Write(engine, programIndex, groupIndex, ParameterId::source_speed_unit, kSpeedFree);
            Write(engine, programIndex, groupIndex, ParameterId::source_mode, sourceMode);
        }
    }
    FaceOf(engine).RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    return 0;
}
