/*
 * Rebuilds the row list from the program's groups and zones, and stores it only when it differs.
 */
#include "tessaroui/widgets/ZoneRows.h"

#include <algorithm>

std::vector<int32_t> MakeZoneRowList(const BProgram& program)
{
    // A negative count would turn into a huge size.
    std::vector<std::vector<int32_t>> zonesOfGroup(size_t(std::max(program.GetGroupCount(), 0)));
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        // Zones naming a group that does not exist get no row.
        if (zone != nullptr && zone->groupIndex >= 0 && zone->groupIndex < program.GetGroupCount())
            zonesOfGroup[size_t(zone->groupIndex)].push_back(z);
    }
    std::vector<int32_t> rows;
    rows.reserve(zonesOfGroup.size() + size_t(std::max(program.GetZoneCount(), 0)));
    for (size_t g = 0; g < zonesOfGroup.size(); ++g) {
        // Group 2 with zones 0 and 5 gives kRowGroupHeader + 2, 0, 5.
        rows.push_back(BProgram::kRowGroupHeader + int32_t(g));
        rows.insert(rows.end(), zonesOfGroup[g].begin(), zonesOfGroup[g].end());
    }
    return rows;
}

bool SyncZoneRowList(BProgram& program)
{
    std::vector<int32_t> rows = MakeZoneRowList(program);
    if (rows == program.rowList) return false;
    program.rowList = std::move(rows);
    return true;
}
