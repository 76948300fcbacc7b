#pragma once
// The rows of the mapping editor's list view, shared by the zone map's row
// mode and the zone list beside it so that their rows line up: the
// instrument's row list walked in order, a group's header always taking a
// row and its zones only while the group is open. UI thread only.

#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"

#include <cstdint>
#include <vector>

// Rows are this far apart beyond their height.
inline constexpr int32_t kZoneRowSpacing = 2;

// Visits the rows that take space with their row-list entry and top, the
// first at 0. Entries naming a missing group or zone take none.
template <typename Visit> void ForEachShownZoneRow(const BProgram& program, int32_t rowHeight, Visit visit)
{
    int32_t y = 0;
    for (const int32_t entry : program.rowList) {
        if (entry >= BProgram::kRowGroupHeader) {
            if (program.GetGroup(entry - BProgram::kRowGroupHeader) == nullptr) continue;
        } else {
            const BZone* zone = program.GetZone(entry);
            const BGroup* group = zone != nullptr ? program.GetGroup(zone->groupIndex) : nullptr;
            if (group == nullptr || group->zonesVisibleInMapListView == 0) continue;
        }
        visit(entry, y);
        y += rowHeight + kZoneRowSpacing;
    }
}

// Each group's header followed by its zones in zone order.
std::vector<int32_t> MakeZoneRowList(const BProgram& program);
// Brings the program's row list in step with its groups and zones after
// zones came or went; true when it changed.
bool SyncZoneRowList(BProgram& program);
