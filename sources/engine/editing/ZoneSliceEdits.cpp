#include "engine/editing/ZoneSliceEdits.h"

#include "engine/core/BEngine.h"
#include "engine/face/BPanelQueries.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <algorithm>
#include <array>

namespace zone_slice_edits {

constexpr int32_t kKeys = 128;

using KeyMap = std::array<bool, kKeys>;

// Keys first..last of every zone (clamped to the keyboard) marked taken.
template <class Range>
KeyMap TakenKeys(const BProgram& program, Range range)
{
    KeyMap taken{};
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone& zone = *program.GetZone(z);
        const auto [first, last] = range(zone);
        for (int32_t k = std::max(int32_t(first), 0); k <= std::min(int32_t(last), kKeys - 1); ++k)
            taken[size_t(k)] = true;
    }
    return taken;
}

// The lowest k with keys k..k+count-1 free, the run ending at key 126 at
// the latest; -1 when there is none.
int32_t FreeRun(const KeyMap& taken, int32_t count)
{
    for (int32_t k = 0; k < kKeys - count; ++k) {
        bool free = true;
        for (int32_t i = k; i < k + count && free; ++i)
            free = !taken[size_t(i)];
        if (free)
            return k;
    }
    return -1;
}

void Fill(std::vector<int16_t>& keys, int32_t first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        keys.push_back(int16_t(first + i));
}

} // namespace zone_slice_edits

namespace slice_edits = zone_slice_edits;

void AllocateSliceKeys(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t startKey, bool findFreeKeys,
                       std::vector<int16_t>& keys, bool makeRoom, uint8_t* roomPossible)
{
    keys.clear();
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || zone->slices.empty())
        return;
    const int32_t count = zone->slices.GetCount() - 1;
    if (count <= 0)
        return;
    // Keys from the start key must stay on the keyboard: a note above 127
    // cannot be written to a MIDI file nor mapped.
    const bool fromStartFits = startKey >= 0 && startKey + count <= slice_edits::kKeys;
    if (!findFreeKeys) {
        if (fromStartFits)
            slice_edits::Fill(keys, startKey, count);
        else if (roomPossible != nullptr)
            *roomPossible = 0;
        return;
    }
    const int32_t free = slice_edits::FreeRun(
        slice_edits::TakenKeys(*program, [](const BZone& z) { return std::pair{z.lowKey, z.highKey}; }), count);
    if (free >= 0) {
        slice_edits::Fill(keys, free, count);
        return;
    }
    if (!makeRoom && roomPossible == nullptr) {
        if (fromStartFits)
            slice_edits::Fill(keys, startKey, count);
        return;
    }
    const int32_t room = slice_edits::FreeRun(
        slice_edits::TakenKeys(*program, [](const BZone& z) { return std::pair{z.rootKey, z.highKey}; }), count);
    if (roomPossible != nullptr)
        *roomPossible = room >= 0 ? 1 : 0;
    if (room < 0 || !makeRoom)
        return;
    // A zone that reaches into the run from below starts above it; its root
    // and high key lie above the run already. Zones wholly below stay.
    const int32_t above = room + count;
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
            BZone& each = *program->GetZone(z);
            if (each.lowKey < above && each.highKey >= above) {
                each.lowKey = int16_t(above);
                ++program->changeCounter;
            }
        }
        program->RebuildKeyZoneTable();
    }
    engine.UpdateScripts(programIndex);
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    slice_edits::Fill(keys, room, count);
}

int32_t AddZoneSliceMarker(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t position,
                           uint32_t flags)
{
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || !zone->HasSample() || zone->slices.empty())
        return -1;
    SliceTable table = zone->slices;
    bool existed = false;
    const int32_t added = table.InsertBoundary(position, &existed);
    if (added < 0 || existed)
        return -1;
    table[size_t(added)].flags = flags;
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
        zone->InstallSlices(table, false);
        zone->RebuildSlices(false);
    }
    ++program->changeCounter;
    // A step of its own: the next slice edit is undone apart.
    engine.RecordGestureEndUndoStep(programIndex, BEngineTypes::kUndoSlices, zoneIndex, 0);
    return added;
}

namespace zone_slice_edits {

// Whether boundary `index` may go: neither frame 0, the end (the table's
// last entry or one at or past the played window's end) nor the anchor.
bool Removable(const BZone& zone, int32_t index, int32_t anchor)
{
    if (index < 0 || index + 1 >= zone.slices.GetCount() || index == anchor)
        return false;
    const int64_t windowEnd = zone.GetSample()->info.frameCount + std::min<int32_t>(zone.sampleEnd, 0);
    const int32_t position = zone.slices[size_t(index)].position;
    return position != 0 && position < windowEnd;
}

// `table` becomes the zone's, as one undo step of its own (the next slice
// edit is undone apart).
void InstallAsStep(BEngine& engine, BProgram& program, int32_t programIndex, int32_t zoneIndex, BZone& zone,
                   SliceTable& table)
{
    zone.InstallSlices(table, false);
    zone.RebuildSlices(false);
    ++program.changeCounter;
    engine.RecordGestureEndUndoStep(programIndex, BEngineTypes::kUndoSlices, zoneIndex, 0);
}

// The whole-table edits: how many boundaries each changed.
int32_t RemoveUnlocked(const BZone& zone, int32_t anchor, SliceTable& table)
{
    std::vector<BZone::Slice> kept;
    for (int32_t i = 0; i < table.GetCount(); ++i)
        if ((table[size_t(i)].flags & BEngineTypes::kSliceMuted) != 0 || !Removable(zone, i, anchor))
            kept.push_back(table[size_t(i)]);
    const auto removed = static_cast<int32_t>(table.size() - kept.size());
    table = SliceTable(std::move(kept), table.GetHeaderValue());
    return removed;
}

int32_t LockAll(const BZone& /*zone*/, int32_t anchor, SliceTable& table)
{
    int32_t locked = 0;
    for (int32_t i = 0; i + 1 < table.GetCount(); ++i)
        if (i != anchor && (table[size_t(i)].flags & BEngineTypes::kSliceMuted) == 0) {
            table[size_t(i)].flags |= BEngineTypes::kSliceMuted;
            ++locked;
        }
    return locked;
}

// `edit` changes a copy of the zone's table (given the zone and its anchor)
// and says how many boundaries it changed; a change becomes the zone's table
// as one step. -1 without a sample or slice table.
template <class Edit>
int32_t EditWholeTable(BEngine& engine, int32_t programIndex, int32_t zoneIndex, Edit edit)
{
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || !zone->HasSample() || zone->slices.empty())
        return -1;
    SliceTable table = zone->slices;
    const int32_t changed = edit(*zone, engine.PanelQueries().GetFirstMarkedSlice(programIndex, zoneIndex), table);
    if (changed > 0)
        InstallAsStep(engine, *program, programIndex, zoneIndex, *zone, table);
    return changed;
}

} // namespace zone_slice_edits

int32_t RemoveZoneSliceMarker(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t index)
{
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || !zone->HasSample() ||
        !slice_edits::Removable(*zone, index, engine.PanelQueries().GetFirstMarkedSlice(programIndex, zoneIndex)))
        return -1;
    SliceTable table = zone->slices;
    std::vector<BZone::Slice> kept(table.begin(), table.end());
    kept.erase(kept.begin() + index);
    table = SliceTable(std::move(kept), table.GetHeaderValue());
    slice_edits::InstallAsStep(engine, *program, programIndex, zoneIndex, *zone, table);
    return 0;
}

int32_t RemoveUnlockedZoneSliceMarkers(BEngine& engine, int32_t programIndex, int32_t zoneIndex)
{
    return slice_edits::EditWholeTable(engine, programIndex, zoneIndex, slice_edits::RemoveUnlocked);
}

int32_t LockAllZoneSlices(BEngine& engine, int32_t programIndex, int32_t zoneIndex)
{
    return slice_edits::EditWholeTable(engine, programIndex, zoneIndex, slice_edits::LockAll);
}
