// The marker tables a group's source machine needs (the wavetable mode's
// table sets among them), made for its zones' samples. Editing thread (or
// the thread of the load).

#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleMarkerAnalysis.h"
#include "gp/LogChannel.h"

#include <fmt/format.h>

namespace {

// Each zone's sample of the group: made now when its data is there, else when
// the background loader has brought it.
void PrepareGroupMarkerTables(const BProgram& program, int32_t groupIndex, uint32_t flag)
{
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        BZone* zone = program.GetZone(z);
        // Zones are kept in one list for the whole program, so a group's zones are found by
        // comparing their group index.
        if (zone == nullptr || zone->groupIndex != groupIndex)
            continue;
        BSample* sample = zone->GetSample();
        if (sample == nullptr && flag == BSample::kFlagWavetableData)
            OV::GP::debugPrint("+Wavetable",
                               fmt::format("zone {} of group {} has no sample: it stays silent", z, groupIndex));
        // Zones may share a sample; once its table exists, later zones pass it over instead of
        // having it made again.
        if (sample == nullptr || sample->HasMarkerTable(flag))
            continue;
        if (sample->IsDataResident())
            PrepareSampleMarkerTable(*sample, flag);
        else
            RequestSampleMarkerTable(*sample, flag);
    }
}

} // namespace

// Just two source modes read period markers, so for a group in another mode nothing is analysed.
void BProgram::PreparePeriodMarkers(int32_t groupIndex)
{
    const BGroup* group = GetGroup(groupIndex);
    if (group == nullptr)
        return;
    const int32_t mode = group->sourceMode.sourceMode;
    if (mode != BParSrcMode::kToneMachine && mode != BParSrcMode::kTimeMachine)
        return;
    PrepareGroupMarkerTables(*this, groupIndex, BSample::kFlagPeriodMarkers);
}

void BProgram::PreparePitchMarks(int32_t groupIndex)
{
    const BGroup* group = GetGroup(groupIndex);
    if (group == nullptr || group->sourceMode.sourceMode != BParSrcMode::kTimeMachine2)
        return;
    const int32_t setting = group->sourceMode.option534;
    // Each setting has its own flag bit, reached by shifting the base flag: setting 2 moves it up
    // by two bits. The range check keeps the shift from landing on a bit that belongs to something
    // else.
    if (setting < 0 || setting >= BSample::kPitchMarkSettings)
        return;
    PrepareGroupMarkerTables(*this, groupIndex, BSample::kFlagPitchMarks << setting);
}

void BProgram::PrepareWavetableGroup(int32_t groupIndex)
{
    const BGroup* group = GetGroup(groupIndex);
    if (group == nullptr || group->sourceMode.sourceMode != BParSrcMode::kWavetable)
        return;
    PrepareGroupMarkerTables(*this, groupIndex, BSample::kFlagWavetableData);
}

// False means that at least one resident sample of the group still lacks its table. Groups in
// other modes and indices without a group answer true, as there is nothing to wait for.
bool BProgram::GroupHasWavetableData(int32_t groupIndex) const
{
    const BGroup* group = GetGroup(groupIndex);
    if (group == nullptr || group->sourceMode.sourceMode != BParSrcMode::kWavetable)
        return true;
    for (int32_t z = 0; z < GetZoneCount(); ++z) {
        const BZone* zone = GetZone(z);
        const BSample* sample = zone != nullptr && zone->groupIndex == groupIndex ? zone->GetSample() : nullptr;
        // Samples whose data is not resident are not counted as lacking, so true does not promise
        // that every zone can sound already.
        if (sample != nullptr && sample->IsDataResident() && !sample->HasMarkerTable(BSample::kFlagWavetableData))
            return false;
    }
    return true;
}
