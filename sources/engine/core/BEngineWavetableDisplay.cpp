// The copy of a zone's table set a wavetable display draws from. UI thread;
// the table set is read under the slot's guard, so no edit frees it meanwhile.

#include "engine/core/BEngine.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

bool BEngine::GetZoneWavetable(int32_t programIndex, int32_t zoneId, int32_t level, ZoneWavetableInfo& info)
{
    // Cleared before the first check, so a false return leaves nothing of an earlier zone in the
    // caller's struct.
    info = {};
    if (programIndex < 0 || zoneId < 0)
        return false;
    // Taken before the id lookup, so that the index and the pointers found from it belong to the
    // same state.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    const int32_t zoneIndex = FindZoneIndexById(programIndex, zoneId);
    const BProgram* program = GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return false;
    info.zoneIndex = zoneIndex;
    info.groupIndex = zone->groupIndex;
    const BGroup* group = program->GetGroup(zone->groupIndex);
    info.sourceMode = group != nullptr ? group->sourceMode.sourceMode : -1;
    const BSamplePoolItem* sample = zone->GetSample();
    if (sample == nullptr)
        return true;
    info.sampleSerial = sample->serial;
    if (!sample->HasMarkerTable(BSample::kFlagWavetableData)) {
        // With no table data on the sample, only a group in wavetable mode reports pending; the
        // call still succeeds with an empty level.
        info.pending = info.sourceMode == BParSrcMode::kWavetable;
        return true;
    }
    const WavetableMips& tables = sample->wavetableData;
    info.frameCount = tables.FrameCount();
    // A level out of range still returns true with the frame count, only without values.
    if (level < 0 || level >= wavetable::kMipLevels)
        return true;
    const int32_t size = wavetable::LevelSize(level);
    // Frames lie back to back: with a size of 4, frame 2 starts at index 8. The casts widen before
    // multiplying, so the product is not formed in 32 bits.
    info.level.reserve(size_t(info.frameCount) * size_t(size));
    for (const auto& frame : tables.frames) {
        const float* values = frame->Level(level);
        info.level.insert(info.level.end(), values, values + size);
    }
    return true;
}
