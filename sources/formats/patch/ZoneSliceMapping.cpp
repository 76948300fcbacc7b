/*
 * Turns slices of one zone into separate zones in a new group. MapSlicesToZones does the work: it
 * takes an image of the source zone once, pastes it for each usable placement, then narrows the
 * pasted zone to its slice, keys and velocities and adds the optional fades. MapSlicesToRects and
 * MapSlicesToKeys only build a placement list and pass it on. The edit lock and the compound undo
 * step are held from before the group is copied until the function returns, so the table rebuild
 * and the script update happen under them as well.
 */
#include "formats/patch/ZoneSliceMapping.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineTypes.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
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
#include "formats/patch/PatchImage.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zone_slice_mapping {

constexpr const char* kMappedGroupName = "slices mapped";
constexpr float kShortestFadeMs = 0.01f;
constexpr int32_t kShortestFade = 32;
// The fade out is this many times the fade in: a slice's tail rings on.
constexpr int32_t kFadeOutFactor = 6;

bool SetGroupParameter(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t id, int32_t value)
{
    const BParameterCell cell = BParameterCell::Int(value);
    return FaceOf(engine).SetEngineParameter(programIndex, id, kValuePlain, &cell, -1, groupIndex, 0, true, false, true,
                                     false) == kParameterWriteDone;
}

// The slice zone's window in its sample, kept at least 4 frames long.
void CutToSlice(BZone& zone, int64_t start, int64_t end)
{
    // sampleStart counts from the first frame, sampleEnd back from the last, so it is zero or
    // negative. In a sample of 1000 frames the slice 200 to 500 gives sampleStart 200 and
    // sampleEnd -500. The slice 200 to 202 is too short: its end of -798 becomes -796, which
    // leaves frames 200 to 204.
    const int64_t frames = zone.GetSample()->info.frameCount;
    int64_t first = std::max<int64_t>(start, 0);
    // The zone still carries the end copied from the source here, so a start too close to that end
    // is pulled back to 4 frames before it.
    if (first + 4 >= frames + zone.sampleEnd)
        first = frames + zone.sampleEnd - 4;
    int64_t last = std::min<int64_t>(end - frames, 0);
    if (last + frames < first + 4)
        last = first - frames + 4;
    zone.sampleStart = static_cast<int32_t>(std::max<int64_t>(first, 0));
    zone.sampleEnd = static_cast<int32_t>(std::min<int64_t>(last, 0));
}

// A slice zone is a plain zone: the source's loops, grid and slices stay
// with the source.
void ClearSlicing(BZone& zone)
{
    zone.loops.Reset();
    zone.gridMode = BZone::kGridNone;
    // An empty table takes the place of the copied one. The caller reads the slice bounds from the
    // source zone, so it does not need the copy's table.
    SliceTable none;
    zone.InstallSlices(none, true);
    zone.selected = 0;
    zone.currentZoneFlag = 0;
}

// Volume 0 up to the slice, up over `fadeIn`, down over the last `fadeOut`.
void AddFade(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int64_t start, int64_t end, int32_t fadeIn,
             int32_t fadeOut)
{
    // Without a new envelope the zone simply plays unfaded.
    if (AddZoneEnvelope(engine, programIndex, zoneIndex, zone_envelope::kVolume) != 0)
        return;
    BZone& zone = *FaceOf(engine).GetProgram(programIndex)->GetZone(zoneIndex);
    const auto at = [](int64_t frame) { return static_cast<int32_t>(frame); };
    // Positions are frames of the sample. A slice from 1000 to 5000 with fades of 441 and 2646
    // frames gets points at 0, 1000, 1441, 2354 and 5000. The two fades together must not be
    // longer than the slice, or the third and fourth points would change order.
    const BZoneEnvPoint points[] = {{0, 0.0f, 0.0f},
                                    {at(start), 0.0f, 0.0f},
                                    {at(start + fadeIn), 1.0f, 0.0f},
                                    {at(end - fadeOut), 1.0f, 0.0f},
                                    {at(end), 0.0f, 0.0f}};
    // A slice starting at 0 has no silent lead-in.
    const int32_t skip = start < BZoneLevelEnv::kMinPointGap ? 1 : 0;
    // Writes into the envelope the zone displays, so it relies on AddZoneEnvelope having made the
    // new one the displayed one. With skip at 1 the first point is left out and four remain.
    zone.levelEnvelopes[zone.zleIdxDisplayed].SetPoints(points + skip, 5 - skip);
}

} // namespace zone_slice_mapping

int32_t MapSlicesToZones(BEngine& engine, int32_t programIndex, int32_t zoneIndex, float fadeMs, int32_t,
                         const std::vector<SlicePlacement>& placements)
{
    using namespace zone_slice_mapping;
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    const BZone* source = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (source == nullptr || source->GetSample() == nullptr || source->slices.empty())
        return -1;
    const int32_t boundaries = source->slices.GetCount();
    std::vector<uint8_t> image;
    // One image serves every placement. It is taken before the group is copied, so a zone that
    // cannot be written ends the call with nothing changed.
    if (WriteZoneImage(&engine, programIndex, {zoneIndex}, image, false) == 0)
        return -1;
    BUndoSteps::CompoundStep step(FaceOf(engine).UndoSteps(), programIndex, BEngineTypes::kUndoZonesPasted);
    BProcessingLocks::EditLock lock(FaceOf(engine).GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    // The editors stay on the zone that was sliced.
    const int32_t selected = program->selectedZoneIndex;
    const int32_t group = AddGroupCopy(engine, programIndex, source->groupIndex, kMappedGroupName);
    // The lock and the undo step are scoped objects, so this return releases them too, the lock
    // first.
    if (group < 0)
        return -1;
    const bool fades = fadeMs >= kShortestFadeMs;
    // At 44100 Hz a fadeMs of 10 gives 441 frames in and 2646 out. A fadeMs of 0.01 would give 0
    // frames, so the fade in is raised to 32.
    int32_t fadeIn = std::max<int32_t>(kShortestFade, int32_t(double(FaceOf(engine).GetSampleRate()) * fadeMs * 0.001));
    int32_t fadeOut = kFadeOutFactor * fadeIn;
    for (const SlicePlacement& placement : placements) {
        // A slice runs from its own boundary to the next one, so the last boundary starts none: 5
        // boundaries hold slices 0 to 3.
        if (placement.slice < 0 || placement.slice >= boundaries - 1)
            continue;
        const int32_t before = program->GetZoneCount();
        // The paste must add exactly one zone. That zone is then taken to be the last in the list,
        // at the index equal to the old count.
        if (ReadZoneImage(&engine, programIndex, group, image.data(), image.size()) != kImageOk ||
            program->GetZoneCount() != before + 1)
            continue;
        const int32_t z = before;
        BZone& zone = *program->GetZone(z);
        // CutToSlice reads the sample's frame count, so a copy that came without its sample is
        // removed again and the placement skipped.
        if (zone.GetSample() == nullptr) {
            program->DeleteZone(z, false);
            continue;
        }
        // The source may have moved in the list: read its table by index again.
        const BZone& from = *program->GetZone(zoneIndex);
        const int64_t start = from.slices[size_t(placement.slice)].position;
        const int64_t end = from.slices[size_t(placement.slice + 1)].position;
        if (int64_t{fadeIn} + fadeOut > end - start)
            fadeIn = fadeOut = static_cast<int32_t>((end - start) / 2);
        ClearSlicing(zone);
        // Top and bottom count downwards from velocity 127. Top 27 and bottom 63 give velocities
        // 64 to 100; bottom 127 would give 0 and is raised to 1. The low velocity is also held at
        // or below the high one, should top and bottom come swapped.
        zone.highVelocity = int16_t(std::clamp(127 - placement.top, 1, 127));
        zone.lowVelocity = int16_t(std::min(std::clamp(127 - placement.bottom, 1, 127), int32_t(zone.highVelocity)));
        zone.lowKey = int16_t(std::clamp(placement.left, 0, 127));
        zone.highKey = int16_t(std::clamp(placement.right, 0, 127));
        zone.rootKey = zone.lowKey;
        CutToSlice(zone, start, end);
        // Fades cut down to fit a very short slice can fall under the minimum: a slice of 50
        // frames allows 25 each way, and no envelope is added.
        if (fades && fadeIn >= kShortestFade && fadeOut >= kShortestFade)
            AddFade(engine, programIndex, z, start, end, fadeIn, fadeOut);
    }
    if (program->GetZone(selected) != nullptr)
        program->selectedZoneIndex = selected;
    // The slices play as cut, whatever machine the source's group ran.
    SetGroupParameter(engine, programIndex, group, ParameterId::source_mode, BParSrcMode::kSampler);
    PurgeZoneEnvelopeModulators(engine, programIndex, group);
    // The key ranges were written straight into the zones, so the table is rebuilt once after the
    // last of them.
    program->RebuildKeyZoneTable();
    ++program->changeCounter;
    FaceOf(engine).UpdateScripts(programIndex);
    FaceOf(engine).RecordUndoStep(programIndex, BEngineTypes::kUndoZonesPasted, group, 0);
    return 0;
}

int32_t MapSlicesToRects(BEngine& engine, int32_t programIndex, int32_t zoneIndex, float fadeMs,
                         const std::vector<SlicePlacement>& rects)
{
    const BProgram* program = FaceOf(engine).GetProgram(programIndex);
    const BZone* source = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (source == nullptr || source->slices.empty())
        return -1;
    std::vector<SlicePlacement> placements;
    // With slices 1, 3 and 4 selected and two rects, slice 1 takes the first rect, slice 3 the
    // second, and the loop ends before slice 4.
    for (int32_t i = 0; i < source->slices.GetCount() && placements.size() < rects.size(); ++i) {
        if ((source->slices[size_t(i)].flags & BEngineTypes::kSliceSelected) == 0)
            continue;
        // The number of placements made so far is also the index of the next rect.
        placements.push_back(rects[placements.size()]);
        placements.back().slice = i;
    }
    return MapSlicesToZones(engine, programIndex, zoneIndex, fadeMs, 0, placements);
}

int32_t MapSlicesToKeys(BEngine& engine, int32_t programIndex, int32_t zoneIndex, float fadeMs,
                        const std::vector<int16_t>& keys)
{
    std::vector<SlicePlacement> placements;
    // Left and right are the same key. Top 0 and bottom 127 become velocities 1 to 127. Keys
    // beyond the last slice are skipped by MapSlicesToZones.
    for (size_t i = 0; i < keys.size(); ++i)
        placements.push_back({keys[i], 0, keys[i], 127, int32_t(i)});
    return MapSlicesToZones(engine, programIndex, zoneIndex, fadeMs, 0, placements);
}
