// What the editors' panels read of an instrument's zones, slices and samples.

#include "engine/control/BEnginePanelQueries.h"

#include "engine/core/BEngineTypes.h"
#include "engine/editing/BWaveformOverviews.h"
#include "engine/face/BRackOperations.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>

// A zone that is not found and an unknown code both answer 0, so the result alone does not tell
// them from a stored 0.
int32_t BEnginePanelQueries::GetZoneValue(int32_t programIndex, int32_t zoneIndex, int32_t code) const
{
    const BProgram* program = programIndex >= 0 ? parts_.rack.GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return 0;
    const BSamplePoolItem* sample = zone->GetSample();
    const int64_t frames = sample != nullptr ? sample->info.frameCount : 0;
    switch (code) {
    case 1: return zone->highKey;
    case 2: return zone->lowKey;
    case 3: return zone->highVelocity;
    case 4: return zone->lowVelocity;
    case 5: return zone->rootKey;
    case 6: return zone->fadeLowKey;
    case 7: return zone->fadeHighKey;
    case 8: return zone->fadeLowVelo;
    case 9: return zone->fadeHighVelo;
    // Codes 10 to 12 return the bits of a float, not a rounded number: 1.0f comes back as
    // 1065353216. The caller has to cast the bits back to float.
    case 10: return std::bit_cast<int32_t>(zone->zoneVolume);
    case 11: return std::bit_cast<int32_t>(zone->zonePan);
    case 12: return std::bit_cast<int32_t>(zone->zoneTune);
    case 13: return zone->sampleStartModRange;
    case 14: return zone->sampleStart;
    case 15:
        // The stored end is an offset from the sample's length: 1000 frames with sampleEnd -100
        // give 900. The sum is formed in 64 bits and then clamped to the int32_t range. Without a
        // sample there is no length to count from, so the start is returned.
        if (sample == nullptr)
            return zone->sampleStart;
        return static_cast<int32_t>(std::clamp<int64_t>(frames + zone->sampleEnd, INT32_MIN, INT32_MAX));
    case 16: return static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
    default: return 0;
    }
}

int32_t BEnginePanelQueries::GetZoneLoopTune(int32_t programIndex, int32_t zoneIndex, int32_t loop, float& octaves,
                                             char* text, size_t size) const
{
    // Both outputs are reset before any lookup, so a return of -1 leaves an empty text and 0
    // octaves.
    if (text != nullptr && size > 0)
        text[0] = '\0';
    octaves = 0.0f;
    const BProgram* program = programIndex >= 0 ? parts_.rack.GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BLoop* record = zone != nullptr ? zone->loops.GetLoop(loop) : nullptr;
    // A null zone also makes record null, so the first test protects the zone->GetSample() call in
    // the second.
    if (record == nullptr || zone->GetSample() == nullptr)
        return -1;
    const float factor = record->tune;
    // The factor is a ratio: 2.0 gives 1 octave and the text "2.00", 0.5 gives -1 and "0.50". A
    // factor that is not positive and finite gives 0 octaves, while the text still prints it as
    // stored.
    octaves = factor > 0.0f && std::isfinite(factor) ? float(std::log2(double(factor))) : 0.0f;
    if (text != nullptr && size > 0)
        std::snprintf(text, size, "%.2f", double(factor));
    return 0;
}

namespace {

// The common gate of the slice queries that address one zone: it yields the zone just when it has
// a sample and at least one slice, so those callers need a single null test.
const BZone* EditorSlicedZone(const BRackOperations& rack, int32_t programIndex, int32_t zoneIndex)
{
    const BProgram* program = programIndex >= 0 ? rack.GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    return zone != nullptr && zone->GetSample() != nullptr && !zone->slices.empty() ? zone : nullptr;
}

} // namespace

// An empty slice list answers -1 like a zone that was not found, since the gate turns both into
// null.
int32_t BEnginePanelQueries::GetSliceCount(int32_t programIndex, int32_t zoneIndex) const
{
    const BZone* zone = EditorSlicedZone(parts_.rack, programIndex, zoneIndex);
    return zone != nullptr ? zone->slices.GetCount() : -1;
}

int32_t BEnginePanelQueries::GetFirstMarkedSlice(int32_t programIndex, int32_t zoneIndex) const
{
    const BZone* zone = EditorSlicedZone(parts_.rack, programIndex, zoneIndex);
    // The scan runs upwards, so the lowest marked index wins. The null test sits in the loop
    // condition, which lets a zone that failed the gate fall through to -1.
    for (int32_t i = 0; zone != nullptr && i < zone->slices.GetCount(); ++i)
        if ((zone->slices[size_t(i)].flags & BEngineTypes::kSliceFromGrid) != 0)
            return i;
    return -1;
}

// Counts slices with the bit of value 4 set, whatever the other bits hold: flags 5 counts, flags 3
// does not. A zone that fails the gate answers 0 here, where GetSliceCount answers -1.
int32_t BEnginePanelQueries::CountFlaggedSlices(int32_t programIndex, int32_t zoneIndex) const
{
    const BZone* zone = EditorSlicedZone(parts_.rack, programIndex, zoneIndex);
    if (zone == nullptr)
        return 0;
    return int32_t(std::count_if(zone->slices.begin(), zone->slices.end(),
                                 [](const BZone::Slice& slice) { return (slice.flags & 4u) != 0; }));
}

bool BEnginePanelQueries::SliceHasFlag4(int32_t programIndex, int32_t zoneIndex, int32_t slice) const
{
    const BZone* zone = EditorSlicedZone(parts_.rack, programIndex, zoneIndex);
    // The index is checked against both ends before the list is read, so an out-of-range slice
    // answers false.
    return zone != nullptr && slice >= 0 && slice < zone->slices.GetCount() &&
           (zone->slices[size_t(slice)].flags & 4u) != 0;
}

// Collects zone indices in ascending order, replacing what the vector held. No sample is required
// here, so a listed zone without one still gets -1 from GetSliceCount.
int32_t BEnginePanelQueries::ListZonesWithSlices(int32_t programIndex, std::vector<int32_t>& zones) const
{
    zones.clear();
    const BProgram* program = programIndex >= 0 ? parts_.rack.GetProgram(programIndex) : nullptr;
    for (int32_t z = 0; program != nullptr && z < program->GetZoneCount(); ++z)
        if (const BZone* zone = program->GetZone(z); zone != nullptr && !zone->slices.empty())
            zones.push_back(z);
    return int32_t(zones.size());
}

int32_t BEnginePanelQueries::GetZoneFixedGrid(int32_t programIndex, int32_t zoneIndex, int32_t& numerator,
                                              int32_t& denominator) const
{
    // Zeroed first, so a zone in another grid mode returns -1 with 0 over 0; check the result
    // before dividing.
    numerator = denominator = 0;
    const BProgram* program = programIndex >= 0 ? parts_.rack.GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || zone->gridMode != BZone::kGridFixed)
        return -1;
    numerator = zone->fixedUnitNum;
    denominator = zone->fixedUnitDenom;
    return 0;
}

// Returns the group of the first matching zone in index order, so where zones overlap the lower
// index decides. All four bounds are inclusive: a zone with keys 48 to 60 still matches key 60.
int32_t BEnginePanelQueries::FindGroupAtKeyVelocity(int32_t programIndex, int32_t key, int32_t velocity) const
{
    const BProgram* program = programIndex >= 0 ? parts_.rack.GetProgram(programIndex) : nullptr;
    for (int32_t z = 0; program != nullptr && z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        if (zone != nullptr && key >= zone->lowKey && key <= zone->highKey && velocity >= zone->lowVelocity &&
            velocity <= zone->highVelocity)
            return zone->groupIndex;
    }
    return -1;
}

// Translates a zone's uniqueID into its present list index by a linear search, taking the first
// match; -1 when none has it.
int32_t BEnginePanelQueries::FindZoneIndexById(int32_t programIndex, int32_t zoneId) const
{
    const BProgram* program = programIndex >= 0 ? parts_.rack.GetProgram(programIndex) : nullptr;
    for (int32_t z = 0; program != nullptr && z < program->GetZoneCount(); ++z)
        if (const BZone* zone = program->GetZone(z); zone != nullptr && zone->uniqueID == zoneId)
            return z;
    return -1;
}

int32_t BEnginePanelQueries::GetWaveformOverview(BWaveformOverviewRequest& request)
{
    return parts_.overviews.Get(parts_.rack.GetProgram(request.programIndex), request);
}

int32_t BEnginePanelQueries::GetZoneWaveOverview(int32_t programIndex, int32_t zoneIndex, int32_t columns,
                                                 std::vector<float>& pairs)
{
    BWaveformOverviewRequest request;
    request.programIndex = programIndex;
    request.zoneIndex = zoneIndex;
    request.columns = columns;
    request.mergeChannels = true;
    const int32_t result = GetWaveformOverview(request);
    // A successful result is brought to exactly two floats per column, so 300 columns give 600
    // values. On failure the vector is handed over at whatever size the request left it.
    if (result == 0) request.pairs.resize(size_t(columns) * 2);
    pairs = std::move(request.pairs);
    return result;
}

void BEnginePanelQueries::GetDensityImage(std::vector<float>& out, int32_t programIndex, int32_t zoneIndex,
                                          int32_t columns, int32_t rows, int32_t mode)
{
    // GetDensity is called on the class, so parts_.overviews takes no part, and the caller's
    // previous image is replaced whole.
    out = BWaveformOverviews::GetDensity(parts_.rack.GetProgram(programIndex), zoneIndex, columns, rows, mode);
}

bool BEnginePanelQueries::GetZoneDisplayInfo(int32_t programIndex, int32_t zoneId, ZoneDisplayInfo& info)
{
    info = {};
    if (programIndex < 0)
        return false;
    // Taken before the lookups and held to the return, because the zone and sample pointers found
    // below are used until the last line.
    BProcessingLocks::SlotGuard guard(parts_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const int32_t zoneIndex = FindZoneIndexById(programIndex, zoneId);
    const BProgram* program = parts_.rack.GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
    if (sample == nullptr)
        return false;
    info.zoneIndex = zoneIndex;
    info.frames = std::max<int64_t>(sample->info.frameCount, 0);
    info.rate = sample->GetFileRate();
    // Builds strictly rising boundaries from 0 to the frame count. With 1000 frames and slice
    // starts 0, 200, 200, 600 and 1200 the list is 0, 200, 600, 1000: repeats, steps backwards and
    // starts beyond the end are dropped. A sample of 0 frames leaves the single entry 0.
    info.regions.push_back(0);
    for (int32_t i = 0; i < zone->slices.GetCount(); ++i) {
        const int64_t at = zone->slices.GetEntryFirst(i);
        if (at > info.regions.back() && at < info.frames)
            info.regions.push_back(at);
    }
    if (info.frames > 0)
        info.regions.push_back(info.frames);
    return true;
}

// The table set is read under the slot's guard, so no edit frees it meanwhile.
bool BEnginePanelQueries::GetZoneWavetable(int32_t programIndex, int32_t zoneId, int32_t level, ZoneWavetableInfo& info)
{
    info = {};
    if (programIndex < 0 || zoneId < 0)
        return false;
    BProcessingLocks::SlotGuard guard(parts_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    const int32_t zoneIndex = FindZoneIndexById(programIndex, zoneId);
    const BProgram* program = parts_.rack.GetProgram(programIndex);
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return false;
    // From here on the answer is true, and info is filled as far as the data goes. Callers have to
    // look at its fields to learn whether table values came along.
    info.zoneIndex = zoneIndex;
    info.groupIndex = zone->groupIndex;
    const BGroup* group = program->GetGroup(zone->groupIndex);
    info.sourceMode = group != nullptr ? group->sourceMode.sourceMode : -1;
    const BSamplePoolItem* sample = zone->GetSample();
    if (sample == nullptr)
        return true;
    info.sampleSerial = sample->serial;
    if (!sample->HasMarkerTable(BSample::kFlagWavetableData)) {
        // Tables that are absent count as pending just when the group plays in wavetable mode; in
        // other modes their absence is the plain answer.
        info.pending = info.sourceMode == BParSrcMode::kWavetable;
        return true;
    }
    const WavetableMips& tables = sample->wavetableData;
    info.frameCount = tables.FrameCount();
    // A level outside the range is a valid way to ask for the frame count without copying values.
    if (level < 0 || level >= wavetable::kMipLevels)
        return true;
    const int32_t size = wavetable::LevelSize(level);
    info.level.reserve(size_t(info.frameCount) * size_t(size));
    // Frames are laid end to end, so value s of frame f is at f * size + s: with 256 values per
    // level, frame 3 starts at 768. Copying lets the caller use the result after the guard is
    // gone.
    for (const auto& frame : tables.frames) {
        const float* values = frame->Level(level);
        info.level.insert(info.level.end(), values, values + size);
    }
    return true;
}
