// Moving a zone between the groups of an instrument.

#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"

bool BProgram::MoveZoneToGroup(int32_t zoneIndex, int32_t groupIndex)
{
    BZone* zone = GetZone(zoneIndex);
    BGroup* group = GetGroup(groupIndex);
    if (zone == nullptr || group == nullptr)
        return false;
    if (zone->groupIndex == groupIndex)
        return true;
    // The old group is settled first, while the zone still carries its index. If that index names
    // no group, there is nothing to hand back.
    if (BGroup* old = GetGroup(zone->groupIndex)) {
        --old->zoneCount;
        // If the moved zone was the current one, the first other zone of the old group takes over;
        // with none left the index stays -1.
        if (old->currentZoneIndex == zoneIndex) {
            old->currentZoneIndex = -1;
            for (int32_t z = 0; z < GetZoneCount(); ++z) {
                BZone* other = GetZone(z);
                if (z != zoneIndex && other->groupIndex == zone->groupIndex) {
                    old->currentZoneIndex = z;
                    other->currentZoneFlag = 1;
                    break;
                }
            }
        }
    }
    // The editors show one current zone per group: the one just moved in.
    for (int32_t z = 0; z < GetZoneCount(); ++z)
        if (BZone* other = GetZone(z); other->groupIndex == groupIndex)
            other->currentZoneFlag = 0;
    // The index changes only here because the search for a successor above still compares against
    // the old group.
    zone->groupIndex = groupIndex;
    zone->currentZoneFlag = 1;
    ++group->zoneCount;
    group->currentZoneIndex = zoneIndex;
    return true;
}
