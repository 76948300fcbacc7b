/*
 * Moves a zone to another group of its instrument and appends empty groups. A move makes all its
 * checks first, so a refusal leaves everything as it was. Under the slot's edit lock it then
 * relinks the zone, hands the channel count on, prepares the target's playback data and, when the
 * two groups differ in disk streaming, reloads the sample. The undo step is recorded after the
 * lock is released.
 */
#include "engine/editing/ZoneMoves.h"

#include "engine/core/BEngine.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"

#include <algorithm>

namespace zone_moves {

bool StreamsFromDisk(const BGroup& group) { return group.sourceMode.sourceMode == BParSrcMode::kDFD; }

// The zone's sample read again from its file, so that it is held in memory
// or streamed as its group now plays it; the zone keeps its settings.
void ReloadZoneSample(BEngine& engine, BProgram& program, BZone& zone)
{
    // Path, original name and volatile flag are copied out first: the zone gives up its pool item
    // below, and `sample` is not touched after that.
    const BSamplePoolItem* sample = zone.GetSample();
    const BPath path = sample->path;
    const BPath originalName = sample->secondPath;
    const uint8_t isVolatile = sample->isVolatile;
    BSamplePool::Get().ReleaseZone(zone);
    // A load that fails ends here without telling the caller, which completes the move all the
    // same.
    if (LoadZoneSample(&engine, &program, zone, path, zone.purged != 0, true, nullptr, nullptr, false) !=
            BEngineTypes::kZoneSampleLoaded ||
        zone.GetSample() == nullptr)
        return;
    zone.GetSample()->isVolatile = isVolatile;
    zone.GetSample()->secondPath = originalName;
}

} // namespace zone_moves

int32_t MoveZoneToGroup(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t groupIndex)
{
    using namespace zone_moves;
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    BGroup* target = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (zone == nullptr || target == nullptr)
        return -1;
    const int32_t sourceIndex = zone->groupIndex;
    BGroup* source = program->GetGroup(sourceIndex);
    if (source == nullptr)
        return -1;
    // Already there: success, with no lock taken and no undo step.
    if (sourceIndex == groupIndex)
        return 0;
    // A group not yet told its width (an instrument as read from a file)
    // plays its zones at their samples' own.
    const int32_t channels = source->sampleChannelCount > 0 ? source->sampleChannelCount
                             : zone->GetSample() != nullptr ? zone->GetSample()->info.channelCount
                                                            : 0;
    // Mono and stereo both give 2 and may share a group; a six-channel zone gives 6 and is refused
    // by a stereo group. A target of width 0 takes any zone.
    const int32_t width = PlayedWidth(channels);
    if (PlayedWidth(target->sampleChannelCount) > 0 && PlayedWidth(target->sampleChannelCount) != width)
        return -1;

    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        program->MoveZoneToGroup(zoneIndex, groupIndex);
        // The target gets the plain count, not the played width: a mono zone sets 1, not 2.
        if (target->sampleChannelCount == 0)
            engine.SetGroupChannelCount(programIndex, groupIndex, channels);
        // Tested after the move, when the count no longer includes this zone.
        if (source->zoneCount == 0)
            engine.SetGroupChannelCount(programIndex, sourceIndex, 0);
        program->PreparePeriodMarkers(groupIndex);
        program->PreparePitchMarks(groupIndex);
        program->PrepareWavetableGroup(groupIndex);
        // A beat machine plays its zones by their slices.
        engine.FixBeatMachineGrids(programIndex, groupIndex);
        // Done once the zone belongs to the target, whose source mode decides how the sample is
        // held.
        if (StreamsFromDisk(*source) != StreamsFromDisk(*target) && zone->GetSample() != nullptr)
            ReloadZoneSample(engine, *program, *zone);
        program->RebuildKeyZoneTable();
    }
    engine.RecordUndoStep(programIndex, BEngine::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

int32_t AddEmptyGroup(BEngine& engine, int32_t programIndex, const std::string& name)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return -1;
    int32_t added = -1;
    {
        // The audio thread walks the group list.
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        added = program->AddGroup();
        // Leaving here releases the lock and records no undo step.
        if (added < 0)
            return -1;
        BGroup* group = program->GetGroup(added);
        group->name = name;
        group->RebuildModulation(true, false, false, true);
        program->UpdateGroupSoloState();
        engine.OnGroupCountChanged(*program);
    }
    engine.RecordUndoStep(programIndex, BEngine::kUndoGroupsAdded, added, 0);
    return added;
}
