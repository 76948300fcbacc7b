// The mapping editor's range tools: the zones are copied under the slot's
// guard, the tool works on the copy, and what changed is written as one edit.

#include "tessaroui/editor/MapEditorModule.h"

#include "engine/core/BEngineTypes.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/editor/ZoneRangeTools.h"

#include <vector>

// False for an index without a zone and when there is no program. RunRangeTool puts the same
// IsZoneInMapView test into each copied zone.
bool MapEditorModule::IsZoneVisibleForTools(int32_t zoneIndex) const
{
    const BProgram* p = program();
    const BZone* zone = p != nullptr ? p->GetZone(zoneIndex) : nullptr;
    return zone != nullptr && IsZoneInMapView(*p, *zone);
}

// The result is not whether a zone changed: the spread tools return true even when every range
// stays as it was, the resolve tools pass on the answer of ResolveOverlaps, and a missing engine
// or program gives false.
bool MapEditorModule::RunRangeTool(RangeTool tool)
{
    BEngineOperations* e = GetEngine();
    const int32_t index = GetProgramIndex();
    if (e == nullptr || program() == nullptr) return false;
    std::vector<ToolZone> zones;
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
        // Fetched again inside the guard, so the copy does not rest on the pointer tested before
        // the guard was held.
        const BProgram* p = program();
        if (p == nullptr) return false;
        const BPanelQueries& values = e->PanelQueries();
        const auto value = [&](int32_t z, BEngineTypes::eZonePar code) { return values.GetZoneValue(index, z, code); };
        // All zones are copied, selected or not, so that a position in the vector is also the
        // zone's index; skipping one here would send later edits to the wrong zones.
        for (int32_t z = 0; z < p->GetZoneCount(); ++z) {
            const BZone& zone = *p->GetZone(z);
            // A zone with userZone set is passed as not selected, even when its selected flag is
            // on.
            zones.push_back({value(z, BEngineTypes::kZoneLowKey), value(z, BEngineTypes::kZoneHighKey),
                             value(z, BEngineTypes::kZoneLowVelocity), value(z, BEngineTypes::kZoneHighVelocity),
                             value(z, BEngineTypes::kZoneRootKey), zone.selected != 0 && zone.userZone == 0,
                             IsZoneInMapView(*p, zone)});
        }
    }
    // Taken before the first tool step, so the two steps of kSpreadKeysViaRootKeys are compared
    // with the starting ranges as one change.
    const std::vector<ToolZone> before = zones;
    bool handled = true;
    switch (tool) {
    case RangeTool::kSpreadKeysViaRootKeys: zone_range_tools::ReduceToRootKeys(zones); [[fallthrough]];
    case RangeTool::kSpreadKeys: zone_range_tools::AutoSpread(zones, false); break;
    case RangeTool::kSpreadVelocities: zone_range_tools::AutoSpread(zones, true); break;
    case RangeTool::kResolveKeys: handled = zone_range_tools::ResolveOverlaps(zones, false); break;
    case RangeTool::kResolveVelocities: handled = zone_range_tools::ResolveOverlaps(zones, true); break;
    }
    // One edit carries either velocities or keys, so only the tool's own axis is compared and
    // written. If zone 3 goes from keys 40-50 to 40-52, the entry is {3, 40, 52}; an unchanged
    // zone gets none.
    const bool velocities = tool == RangeTool::kSpreadVelocities || tool == RangeTool::kResolveVelocities;
    std::vector<BEngineTypes::ZoneRange> ranges;
    for (size_t z = 0; z < zones.size(); ++z) {
        const ToolZone& a = before[z];
        const ToolZone& b = zones[z];
        if (velocities && (a.lowVelocity != b.lowVelocity || a.highVelocity != b.highVelocity))
            ranges.push_back({int32_t(z), b.lowVelocity, b.highVelocity});
        else if (!velocities && (a.lowKey != b.lowKey || a.highKey != b.highKey))
            ranges.push_back({int32_t(z), b.lowKey, b.highKey});
    }
    // The guard's block has ended by now, and with nothing changed no edit is requested.
    if (!ranges.empty())
        e->ZoneOperations().SetZoneRanges(index, ranges, velocities, BEngineTypes::kUndoZonesAutoSpread);
    return handled;
}

void MapEditorModule::AutoSpreadKeyRanges() { RunRangeTool(RangeTool::kSpreadKeys); }

void MapEditorModule::AutoSpreadKeyRangesViaRootKeys() { RunRangeTool(RangeTool::kSpreadKeysViaRootKeys); }

void MapEditorModule::AutoSpreadVelocityRanges() { RunRangeTool(RangeTool::kSpreadVelocities); }

// Unlike the spread commands, which drop the result, the resolve commands hand it to their caller.
bool MapEditorModule::ResolveKeyOverlaps() { return RunRangeTool(RangeTool::kResolveKeys); }

bool MapEditorModule::ResolveVelocityOverlaps() { return RunRangeTool(RangeTool::kResolveVelocities); }
