/*
 * Creates the zone first, because the sample is read into it, and only then holds the file's
 * channel count against the group's. A file that fails either step has its zone deleted again
 * before -1 is returned. Ranges and root key are set under the same edit lock, and the key table
 * is rebuilt after them.
 */
#include "engine/editing/ZoneFromFile.h"

#include "engine/core/BEngine.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"

#include <algorithm>

// With `placed` at 48, a file read as 64 gives 64, while 60, -1 or 128 gives 48.
int32_t RootKeyOfNewZone(const BSampleInfo& info, int32_t placed)
{
    constexpr int32_t kUnnamed = 60;
    return info.rootKey != kUnnamed && info.rootKey >= 0 && info.rootKey <= 127 ? info.rootKey : placed;
}

int32_t AddZoneFromFile(BEngine& engine, int32_t programIndex, const BPath& samplePath, int32_t groupIndex,
                        const ZonePlacement& place)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || samplePath.IsEmpty())
        return -1;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    const int32_t zoneIndex = program->AddZone(groupIndex);
    BZone* zone = program->GetZone(zoneIndex);
    if (zone == nullptr)
        return -1;
    const bool read = LoadZoneSample(&engine, program, *zone, samplePath, false, false, nullptr, nullptr, false) ==
                          BEngineTypes::kZoneSampleLoaded &&
                      zone->GetSample() != nullptr;
    const int32_t channels = read ? zone->GetSample()->info.channelCount : 0;
    const int32_t width = zone_moves::PlayedWidth(group->sampleChannelCount);
    // zoneCount already includes the new zone, so the width test needs a second one; a group width
    // of 0 refuses nothing.
    if (!read || (group->zoneCount > 1 && width > 0 && width != zone_moves::PlayedWidth(channels))) {
        program->DeleteZone(zoneIndex);
        return -1;
    }
    zone->lowKey = int16_t(std::clamp(place.lowKey, 0, 127));
    // Clamped from the stored low end: low 60 with high 40 gives 60 to 60.
    zone->highKey = int16_t(std::clamp(place.highKey, int32_t(zone->lowKey), 127));
    zone->lowVelocity = int16_t(std::clamp(place.lowVelocity, 1, 127));
    zone->highVelocity = int16_t(std::clamp(place.highVelocity, int32_t(zone->lowVelocity), 127));
    zone->rootKey = int16_t(RootKeyOfNewZone(zone->GetSample()->info, std::clamp(place.rootKey, 0, 127)));
    if (group->sampleChannelCount == 0)
        engine.SetGroupChannelCount(programIndex, groupIndex, channels);
    // A beat machine plays its zones by their slices.
    engine.FixBeatMachineGrids(programIndex, groupIndex);
    program->RebuildKeyZoneTable();
    ++program->changeCounter;
    return zoneIndex;
}
