// The zone's slice grid, its tempo and time signature, and the sample
// editor's markers. None of these suspend the instrument: voices read the
// slice table as they play, so every edit builds a new table and it reaches
// the audio thread whole, between two blocks.

#include "engine/editing/BZoneEditor.h"

#include "engine/editing/ZoneRef.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZonePositions.h"
#include "engine/sync/LiveValue.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

using Slices = SliceTable;

// The sampleEnd field is an offset back from the last frame: 1000 frames with -200 end at 800. A
// positive value counts as 0, and one reaching before the start gives 0. The zone must have a
// sample, as it is read unchecked.
int64_t WindowEnd(const BZone& zone)
{
    const int64_t frames = zone.GetSample()->info.frameCount;
    return std::max<int64_t>(0, frames + std::min<int64_t>(0, zone.sampleEnd));
}

// Has to be called before the zone's table is replaced, since it reads the muted slices from
// there. The result is a separate copy that carries the same header value, ready for MergeMuted.
Slices KeepMuted(const BZone& zone)
{
    Slices muted;
    muted.SetHeaderValue(zone.slices.GetHeaderValue());
    for (const BZone::Slice& slice : zone.slices)
        if ((slice.flags & BEngineTypes::kSliceMuted) != 0)
            muted.push_back(slice);
    return muted;
}

// The sort is stable, so slices that share a position keep their relative order.
void SortSlices(Slices& slices)
{
    std::stable_sort(slices.begin(), slices.end(),
        [](const BZone::Slice& a, const BZone::Slice& b) { return a.position < b.position; });
}

// A new slice at a muted one's position takes its flags; muted slices the new
// table lacks go back in at their positions.
void MergeMuted(Slices& table, Slices muted)
{
    // A drag that kept its order may have left either unsorted.
    SortSlices(table);
    SortSlices(muted);
    table.Merge(muted, true);
}

} // namespace

float BZoneEditor::GetZoneTempoOf(const BZone& zone)
{
    return zone.GetPlayingTempo();
}

// Builds the grid from the sample window, the unit, the tempo and measureDenom, then puts the
// muted slices back. Without a sample, or with a zero unit denominator, the table that gets
// installed holds just the muted slices. It neither calls RebuildSlices nor records an undo step;
// that is left to the callers.
void BZoneEditor::ComputeZoneFixedGrid(BZone& zone)
{
    const Slices muted = KeepMuted(zone);
    Slices table;
    table.SetHeaderValue(zone.slices.GetHeaderValue());
    if (zone.HasSample() && zone.fixedUnitDenom > 0) {
        const int32_t rate = zone.GetSample()->info.sampleRate > 0 ? zone.GetSample()->info.sampleRate : 44100;
        // Tempo sets the step. A 1/16 unit with measureDenom 4 is 0.25 beat, which at tempo 120
        // and 44100 Hz makes 5512.5 frames. The negated test also catches NaN, and the fallback of
        // 120 keeps the division valid.
        float tempo = GetZoneTempoOf(zone);
        if (!(tempo > 0.0f) || !std::isfinite(tempo))
            tempo = 120.0f;
        // One unit is fixedUnitNum/fixedUnitDenom of a whole note; a beat is
        // 1/measureDenom of one.
        const double beats = double(zone.fixedUnitNum) / zone.fixedUnitDenom * std::max<int32_t>(1, zone.measureDenom);
        // Never closer than slices may be moved: bounds the table too.
        const double step = std::max<double>(BEngineTypes::kMinSliceGap, beats * 60.0 / tempo * rate);
        const int64_t end = WindowEnd(zone);
        // A sampleStart beyond the window is pulled back to its end; the loop then adds nothing
        // and no closing slice follows either.
        const int64_t start = std::clamp<int64_t>(zone.sampleStart, 0, end);
        // The exact position is the frame itself: the beat machine times its
        // slices by it.
        for (double pos = double(start); pos < double(end); pos += step) {
            // Rounding is applied to each slice, not to the running position, so errors do not add
            // up: a step of 5512.5 gives 0, 5513, 11025. Rounding up may land on the end itself,
            // in which case the closing slice below is left out.
            const auto frame = static_cast<int32_t>(std::llround(pos));
            table.push_back({frame, static_cast<float>(frame), BEngineTypes::kSliceFromGrid});
        }
        // The window's end closes the last slice; it stays where a run of
        // grid slices is moved.
        if (!table.empty() && table.back().position < end)
            table.push_back({static_cast<int32_t>(end), static_cast<float>(end), 0});
    }
    // Merging comes after the grid is complete and before the install, so voices never see a table
    // that lacks the muted slices.
    MergeMuted(table, muted);
    zone.InstallSlices(table, false);
}

// Gives a fixed grid to the group's zones that have none; zones with a grid keep theirs. Does
// nothing if the group is missing or is not a beat machine. SetZoneGridMode takes the guard for
// the same slot again, so the guard must allow nesting. A zone without a sample is refused there
// and stays as it is.
void BZoneEditor::FixBeatMachineGrids(int32_t programIndex, int32_t groupIndex)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    const BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || group->sourceMode.sourceMode != BParSrcMode::kBeatMachine)
        return;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z)
        if (const BZone& zone = *program->GetZone(z); zone.groupIndex == groupIndex && zone.gridMode == BZone::kGridNone)
            SetZoneGridMode(programIndex, z, BZone::kGridFixed);
}

// Returns -1 for an unknown mode or a zone that FindSampledZone does not give, and 0 otherwise,
// also when nothing had to change.
int32_t BZoneEditor::SetZoneGridMode(int32_t programIndex, int32_t zoneIndex, int32_t mode)
{
    if (mode < 0 || mode > 2)
        return -1;
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr)
        return -1;
    BZone& zone = *ref.zone;
    // Choosing the current mode again does nothing, except that a grid mode with an empty table
    // goes on and has its slices computed.
    if (mode == zone.gridMode && (mode == 0 || !zone.slices.empty()))
        return 0;
    const int32_t previous = zone.gridMode;
    zone.gridMode = mode;
    if (mode == BZone::kGridNone) {
        // SetZoneTempo ignores zones whose fileTempo is positive, so clearing it here lets the
        // tempo be set once a grid is chosen again. The slice table is left alone.
        zone.fileTempo = -1.0f;
        context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
        return 0;
    }
    // Going from auto to fixed with slices present changes just the mode; the grid is computed on
    // a later change of unit, time signature or tempo. Coming from no grid always recomputes, even
    // if old slices are still there.
    if (mode == BZone::kGridFixed) {
        // Detected slices are kept when switching from auto.
        if (zone.slices.empty() || previous != BZone::kGridAuto)
            ComputeZoneFixedGrid(zone);
    } else if (zone.slices.empty() || previous != BZone::kGridAuto) {
        // Cut at the transients; muted slices are kept where they were.
        const Slices muted = KeepMuted(zone);
        // SliceByTransients leaves its result in the zone's own table. That is why the muted
        // slices were copied first, and why the result is copied out, merged and installed again.
        zone.SliceByTransients(zone.slicerSens, float(BAppSettings::Get().defaultMinSliceDuration));
        Slices table = zone.slices;
        MergeMuted(table, muted);
        zone.InstallSlices(table, false);
    }
    zone.RebuildSlices(false);
    ++ref.program->changeCounter;
    context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

// Cuts the zone anew at its transients for each new sensitivity, keeping muted slices as
// SetZoneGridMode does. Zones that are not in auto mode are refused with -1, so a fixed grid is
// never overwritten from here.
int32_t BZoneEditor::SetZoneSliceSensitivity(int32_t programIndex, int32_t zoneIndex, float sensitivity,
                                             float minSliceMs, bool final)
{
    // std::clamp would let NaN through, because every comparison with it is false, so non-finite
    // values are refused before the clamping below.
    if (!std::isfinite(sensitivity) || !std::isfinite(minSliceMs))
        return -1;
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || ref.zone->gridMode != BZone::kGridAuto)
        return -1;
    BZone& zone = *ref.zone;
    const Slices muted = KeepMuted(zone);
    // Finite values out of range are limited, not refused: a sensitivity of 1.4 becomes 1, and a
    // minimum of -5 ms becomes 0.
    zone.SliceByTransients(std::clamp(sensitivity, 0.0f, 1.0f), std::max(minSliceMs, 0.0f));
    Slices table = zone.slices;
    MergeMuted(table, muted);
    zone.InstallSlices(table, false);
    zone.RebuildSlices(false);
    ++ref.program->changeCounter;
    // Calls during a gesture record ordinary steps; the last one, marked final, records the step
    // that ends the gesture.
    if (final)
        context_.operations.RecordGestureEndUndoStep(programIndex, BEngineTypes::kUndoSlicerSensitivity, zoneIndex, 0);
    else
        context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoSlicerSensitivity, zoneIndex, 0);
    return 0;
}

int32_t BZoneEditor::SetZoneFixedGridUnit(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || ref.zone->gridMode != BZone::kGridFixed)
        return -1;
    // Both parts are stored in single bytes. 256 would wrap to 0, and a zero denominator makes
    // ComputeZoneFixedGrid leave out the grid.
    if (numerator < 1 || numerator > 255 || denominator < 1 || denominator > 255)
        return -1;
    BZone& zone = *ref.zone;
    // An unchanged unit returns success without recomputing, so slices moved by hand stay put and
    // no undo step is added.
    if (zone.fixedUnitNum != numerator || zone.fixedUnitDenom != denominator) {
        zone.fixedUnitNum = static_cast<uint8_t>(numerator);
        zone.fixedUnitDenom = static_cast<uint8_t>(denominator);
        ComputeZoneFixedGrid(zone);
        zone.RebuildSlices(false);
        context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    }
    return 0;
}

int32_t BZoneEditor::SetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t numerator, int32_t denominator)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || ref.zone->gridMode == BZone::kGridNone)
        return -1;
    // A zero or out-of-range part would divide by zero or wrap in the zone.
    if (numerator < 1 || denominator < 1 || denominator > 255 || numerator > denominator)
        return -1;
    BZone& zone = *ref.zone;
    // The denominator matters to the grid because the tempo counts beats of 1/measureDenom. With a
    // 1/16 unit, going from 4 to 8 turns 0.25 beat into 0.5 and doubles the distance between
    // slices.
    if (zone.measureNum != numerator || zone.measureDenom != denominator) {
        zone.measureNum = static_cast<uint8_t>(numerator);
        zone.measureDenom = static_cast<uint8_t>(denominator);
        ComputeZoneFixedGrid(zone);
        zone.RebuildSlices(false);
        context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    }
    return 0;
}

// The tempo is not stored itself but as tempoScaling, a factor on the zone's natural tempo.
int32_t BZoneEditor::SetZoneTempo(int32_t programIndex, int32_t zoneIndex, float tempo)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || ref.zone->gridMode == BZone::kGridNone)
        return -1;
    if (!(tempo > 0.0f) || !std::isfinite(tempo))
        return -1;
    BZone& zone = *ref.zone;
    // A zone with a positive fileTempo keeps it: the call reports 0 but changes nothing.
    if (tempo == GetZoneTempoOf(zone) || zone.fileTempo > 0.0f)
        return 0;
    // The factor is reset before the natural tempo is read, so that an earlier factor does not
    // enter the new one. A natural tempo of 100 and a wanted 150 give 1.5; without a positive
    // natural tempo the factor stays 1.
    zone.tempoScaling = 1.0f;
    const float natural = zone.GetTempo(false);
    if (natural > 0.0f)
        zone.tempoScaling = tempo / natural;
    // Fixed grid positions depend on the tempo and must be computed again; slices cut at
    // transients belong to places in the sample and stay.
    if (zone.gridMode == BZone::kGridFixed) {
        ComputeZoneFixedGrid(zone);
        zone.RebuildSlices(false);
    }
    ++ref.program->changeCounter;
    context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

// Reads without taking the slot guard. On -1 both outputs keep the values the caller passed in.
int32_t BZoneEditor::GetZoneTimeSignature(int32_t programIndex, int32_t zoneIndex, int32_t& numerator, int32_t& denominator)
{
    BProgram* program = context_.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return -1;
    numerator = zone->measureNum;
    denominator = zone->measureDenom;
    return 0;
}

int32_t BZoneEditor::GetZoneTempo(int32_t programIndex, int32_t zoneIndex, float& tempo)
{
    BProgram* program = context_.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return -1;
    tempo = GetZoneTempoOf(*zone);
    // The tempo is written even when it is not positive; -1 then tells the caller not to use it.
    // If the zone is missing, the output is untouched.
    return tempo > 0.0f ? 0 : -1;
}

// Moves one slice, or in a fixed grid the grabbed grid slice with the unmuted ones after it.
// Positions are limited by the neighbours, not refused, and the call does nothing where there is
// no room. An undo step is recorded even if the limits leave the slice where it was.
void BZoneEditor::MoveSlice(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t position, bool keepOrder)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr)
        return;
    // Voices read the zone's table: the move is made on a copy.
    Slices table = ref.zone->slices;
    const int32_t count = static_cast<int32_t>(table.size());
    if (slice < 0 || slice >= count)
        return;
    const int64_t end = WindowEnd(*ref.zone);
    // Computed in 64 bits from the slice before in table order; the first slice may go down to
    // frame 0.
    const int64_t lowest = slice > 0 ? int64_t{table[slice - 1].position} + BEngineTypes::kMinSliceGap : 0;
    if (ref.zone->gridMode == BZone::kGridFixed && (table[slice].flags & BEngineTypes::kSliceFromGrid) != 0) {
        // The run moves together; its offset is cut so that no slice of it
        // leaves the sample or comes nearer the previous one than the gap.
        int64_t first = std::numeric_limits<int64_t>::max();
        // The two start values are crossed, so if no slice qualifies first stays above last and
        // the move is dropped.
        int64_t last = std::numeric_limits<int64_t>::min();
        // Muted slices stay, and so does the closing slice, which lies at the end and fails the
        // position test. The loop that shifts the run tests each slice before changing it, so the
        // same slices qualify as in the loop that measures it.
        const auto moves = [&](int32_t i) {
            return (table[i].flags & BEngineTypes::kSliceMuted) == 0 && table[i].position < end;
        };
        for (int32_t i = slice; i < count; ++i) {
            if (!moves(i))
                continue;
            first = std::min<int64_t>(first, table[i].position);
            last = std::max<int64_t>(last, table[i].position);
        }
        if (first > last)
            return;
        // Say the gap is 100, the previous slice lies at 1000, the run spans 2000 to 9000 and the
        // window ends at 10000. The offset may then go from 1100 - 2000 = -900 to 9900 - 9000 =
        // 900.
        const int64_t minOffset = lowest - first;
        // The run stays a gap short of the window's end, which closes it.
        const int64_t maxOffset = std::max<int64_t>(0, end - BEngineTypes::kMinSliceGap) - last;
        if (minOffset > maxOffset)
            return;
        // The wanted offset is measured from the grabbed slice, then applied to the whole run, so
        // distances within it are kept. The return above ensures the lower limit is not over the
        // upper one, as std::clamp requires.
        const int64_t offset = std::clamp<int64_t>(int64_t{position} - table[slice].position, minOffset, maxOffset);
        for (int32_t i = slice; i < count; ++i)
            if (moves(i))
                table[i].position = static_cast<int32_t>(table[i].position + offset);
    } else {
        // A single slice stays a gap away from both neighbours; the last one may go right up to
        // the window's end.
        const int64_t highest =
            slice + 1 < count ? int64_t{table[slice + 1].position} - BEngineTypes::kMinSliceGap : end;
        if (lowest >= highest)
            return;
        table[slice].position = static_cast<int32_t>(std::clamp<int64_t>(position, lowest, highest));
    }
    // With keepOrder the table is installed as it stands, so the index being dragged goes on
    // naming the same slice. Sorting and RebuildSlices happen on a call without it; MergeMuted
    // also sorts, for a table left unsorted.
    if (!keepOrder)
        SortSlices(table);
    ref.zone->InstallSlices(table, false);
    if (!keepOrder)
        ref.zone->RebuildSlices(false);
    // One step for a whole drag of the slice.
    context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoSlices, zoneIndex, slice);
}

// Kind 0 selects one slice, 1 toggles it and 2 extends the selection to it; another kind changes
// no flag. Selection changes are not recorded for undo.
void BZoneEditor::SelectSlices(int32_t programIndex, int32_t zoneIndex, int32_t slice, int32_t kind)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr)
        return;
    Slices table = ref.zone->slices;
    const int32_t count = static_cast<int32_t>(table.size());
    if (slice < 0 || slice >= count)
        return;
    if (kind == 0) {
        // Picking a slice that is already selected returns early, so a selection of several slices
        // survives the click.
        if ((table[slice].flags & BEngineTypes::kSliceSelected) != 0)
            return;
        for (BZone::Slice& s : table)
            s.flags &= ~uint32_t{BEngineTypes::kSliceSelected};
        table[slice].flags |= BEngineTypes::kSliceSelected;
    } else if (kind == 1) {
        table[slice].flags ^= BEngineTypes::kSliceSelected;
    } else if (kind == 2) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t i = 0; i < count; ++i) {
            if ((table[i].flags & BEngineTypes::kSliceSelected) != 0) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        // The range covers the old selection and the new slice, and gaps are filled. With 3 and 5
        // selected, slice 8 gives 3 to 8, slice 1 gives 1 to 5, and slice 4 gives 3 to 5. With
        // nothing selected, just the given slice is taken.
        const int32_t from = first < 0 ? slice : std::min(first, slice);
        const int32_t to = first < 0 ? slice : std::max(last, slice);
        for (int32_t i = 0; i < count; ++i) {
            if (i >= from && i <= to)
                table[i].flags |= BEngineTypes::kSliceSelected;
            else
                table[i].flags &= ~uint32_t{BEngineTypes::kSliceSelected};
        }
    }
    ref.zone->InstallSlices(table, false);
}

void BZoneEditor::ToggleSliceMute(int32_t programIndex, int32_t zoneIndex, int32_t slice)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr || slice < 0 || slice >= static_cast<int32_t>(ref.zone->slices.size()))
        return;
    Slices table = ref.zone->slices;
    // The flag decides more than playback state: KeepMuted carries flagged slices over each
    // recomputation, while unmuted ones are replaced by the new grid.
    table[slice].flags ^= BEngineTypes::kSliceMuted;
    ref.zone->InstallSlices(table, false);
    context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
}

namespace {

// One editor marker counted from `origin` (the selection start for its
// length). Snapping on a grid moves it to the nearest slice, or leaves it
// when the zone has none.
void SetEditorMarker(BZone& zone, int32_t& marker, int64_t origin, int32_t frames, bool snap)
{
    if (!snap || zone.gridMode == BZone::kGridNone) {
        marker = frames;
        return;
    }
    // The search runs on absolute frames, then the origin is taken off again. With origin 1000 and
    // 480 frames, a nearest slice at 1500 stores 500. The sum is made in 64 bits, so it cannot
    // overflow.
    if (const std::optional<int32_t> snapped = NearestSlice(zone, origin + frames))
        marker = static_cast<int32_t>(*snapped - origin);
}

} // namespace

// The three marker setters change editor fields only, so they take no slot guard and record no
// undo step. A zone that is not found is ignored.
void BZoneEditor::SetZoneSelectionStart(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    if (BZone* zone = FindSampledZone(context_.operations, programIndex, zoneIndex).zone)
        SetEditorMarker(*zone, zone->editSelectionStart, 0, frames, snap);
}

void BZoneEditor::SetZoneSelectionLength(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    // The length is snapped against the selection start as it is now, so set the start first;
    // moving it later shifts the selection's end without snapping again.
    if (BZone* zone = FindSampledZone(context_.operations, programIndex, zoneIndex).zone)
        SetEditorMarker(*zone, zone->editSelectionLength, zone->editSelectionStart, frames, snap);
}

void BZoneEditor::SetZoneCursor(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool snap)
{
    if (BZone* zone = FindSampledZone(context_.operations, programIndex, zoneIndex).zone)
        SetEditorMarker(*zone, zone->editCursor, 0, frames, snap);
}

// Turns a musical length into frames and moves the window's end there, leaving the start alone. A
// length too long for the sample is made to fit by raising the tempo. It returns 0 in every case,
// even when nothing was changed.
int32_t BZoneEditor::SetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t bars, int32_t beats, int32_t ticks)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr)
        return 0;
    BZone& zone = *ref.zone;
    // At least 1, so that the upper limit for beats below is never negative.
    const int32_t perBar = std::max<int32_t>(1, zone.measureNum);
    beats = std::clamp(beats, 0, perBar - 1);
    ticks = std::clamp(ticks, 0, 999);
    bars = std::max(bars, 0);
    // A tick is a thousandth of a beat: with measureNum 4, 2 bars, 1 beat and 500 ticks make 9.5
    // beats.
    const double totalBeats = double(perBar) * bars + beats + ticks / 1000.0;
    const int32_t rate = zone.GetSample()->info.sampleRate > 0 ? zone.GetSample()->info.sampleRate : 44100;
    const int64_t frames = zone.GetSample()->info.frameCount;
    // The start is held back so that a minimal window still fits after it, or is 0 if the sample
    // is shorter than that.
    const int64_t start = std::clamp<int64_t>(zone.sampleStart, 0, std::max<int64_t>(0, frames - kMinSampleWindow));
    const int64_t room = frames - start;
    float tempo = GetZoneTempoOf(zone);
    if (!(tempo > 0.0f) || !std::isfinite(tempo))
        return 0;
    double length = totalBeats * 60.0 / tempo * rate;
    // A bounded number of doublings: float scaling overflows long before.
    for (int32_t i = 0; i < 64 && length > double(room); ++i) {
        // Twice the tempo makes the same beats half as long. 9.5 beats at 120 and 44100 Hz need
        // 209475 frames; with room for 100000, two rounds give 52368.75 and a fourfold factor.
        zone.tempoScaling *= 2.0f;
        length *= 0.5;
    }
    // A length of zero still yields the minimal window. The inner max keeps the limits in order
    // when the room is smaller than that. In the example the window is 52369 frames, so with start
    // 0 in a sample of 100000 the stored end is -47631.
    const int64_t window = std::clamp<int64_t>(std::llround(std::min(length, double(room))), kMinSampleWindow,
                                               std::max<int64_t>(kMinSampleWindow, room));
    // Notes that start meanwhile read the end.
    WriteLive(zone.sampleEnd, static_cast<int32_t>(std::min<int64_t>(0, start + window - frames)));
    context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

int32_t BZoneEditor::GetZoneLength(int32_t programIndex, int32_t zoneIndex, int32_t& bars, int32_t& beats,
                                   int32_t& ticks)
{
    // Outputs are cleared first, so a missing zone or an unusable tempo reads as 0 bars, 0 beats,
    // 0 ticks, still with a result of 0.
    bars = beats = ticks = 0;
    ZoneRef ref = FindSampledZone(context_.operations, programIndex, zoneIndex);
    if (ref.zone == nullptr)
        return 0;
    const BZone& zone = *ref.zone;
    const float tempo = GetZoneTempoOf(zone);
    const int32_t rate = zone.GetSample()->info.sampleRate > 0 ? zone.GetSample()->info.sampleRate : 44100;
    if (!(tempo > 0.0f) || !std::isfinite(tempo))
        return 0;
    // A start beyond the window's end is drawn back to it, so the length is 0 and never negative.
    const int64_t start = std::clamp<int64_t>(zone.sampleStart, 0, WindowEnd(zone));
    const double window = double(WindowEnd(zone) - start);
    // Counted in whole ticks so that a length set here reads back as set.
    const int64_t allTicks = std::llround(window / rate * tempo / 60.0 * 1000.0);
    // Ticks in a bar. A window of 52369 frames at tempo 480 and 44100 Hz rounds to 9500 ticks;
    // with 4000 to a bar that splits into 2 bars, 1 beat and 500 ticks, the length used in
    // SetZoneLength.
    const int64_t perBar = std::max<int32_t>(1, zone.measureNum) * int64_t{1000};
    // Capped before the cast, since a very long window at a high tempo could exceed 32 bits.
    bars = static_cast<int32_t>(std::min<int64_t>(allTicks / perBar, std::numeric_limits<int32_t>::max()));
    beats = static_cast<int32_t>(allTicks % perBar / 1000);
    ticks = static_cast<int32_t>(allTicks % 1000);
    return 0;
}
