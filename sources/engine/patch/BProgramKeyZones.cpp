/*
 * Rebuilds the table that finds zones by key, and sets crossfades where zones overlap.
 * AutoCrossfadeZone handles the key and velocity axes with the same code, reaching the fields
 * through the member pointers in ZoneAxis. It changes fades only, not ranges, and so leaves the
 * key table alone.
 */
#include "engine/patch/BGroup.h"
#include "engine/patch/BKeyZoneTable.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"

#include <algorithm>

void BProgram::RebuildKeyZoneTable()
{
    // Publish puts the new table in place and gives back the previous one, which is freed only
    // after it has been replaced.
    BKeyZoneTable* fresh = BKeyZoneTable::Build(zones_.begin(), GetZoneCount(), objectPool_);
    // Without memory the slot holds no table and notes scan every zone.
    BKeyZoneTable::Free(keyZoneTable_.Publish(fresh), objectPool_);
}

namespace {

// One axis of a zone's map: its range and its two fade lengths.
struct ZoneAxis {
    int16_t BZone::*low;
    int16_t BZone::*high;
    int16_t BZone::*fadeLow;
    int16_t BZone::*fadeHigh;
};

constexpr ZoneAxis kKeyAxis{&BZone::lowKey, &BZone::highKey, &BZone::fadeLowKey, &BZone::fadeHighKey};
constexpr ZoneAxis kVelocityAxis{&BZone::lowVelocity, &BZone::highVelocity, &BZone::fadeLowVelo,
                                 &BZone::fadeHighVelo};

int32_t ZoneAxisWidth(const BZone& zone, const ZoneAxis& axis)
{
    // Both ends count: keys 60 to 72 are 13 wide.
    return zone.*axis.high - zone.*axis.low + 1;
}

bool ZoneAxisHolds(const BZone& zone, const ZoneAxis& axis, int32_t value)
{
    return value >= zone.*axis.low && value <= zone.*axis.high;
}

bool ZoneAxesIntersect(const BZone& a, const BZone& b, const ZoneAxis& axis)
{
    return a.*axis.low <= b.*axis.high && b.*axis.low <= a.*axis.high;
}

bool IsEmptyMapZone(const BZone& zone)
{
    return zone.lowVelocity == zone.highVelocity + 1 && zone.lowKey == zone.highKey + 1;
}

// The fade becomes at least the overlap and at most the zone's width.
void WidenZoneFade(BZone& zone, int16_t BZone::*fade, int32_t overlap, int32_t width)
{
    zone.*fade = static_cast<int16_t>(std::min(std::max<int32_t>(zone.*fade, overlap), width));
}

} // namespace

void BProgram::AutoCrossfadeZone(int32_t zoneIndex, bool velocityAxis, bool adjustOthers)
{
    BZone* zone = GetZone(zoneIndex);
    if (zone == nullptr)
        return;
    const ZoneAxis& axis = velocityAxis ? kVelocityAxis : kKeyAxis;
    const ZoneAxis& across = velocityAxis ? kKeyAxis : kVelocityAxis;
    BZone& z = *zone;
    // This zone's fades start from zero, so they reflect present overlaps only. Other zones' fades
    // are not reset, just widened.
    z.*axis.fadeLow = 0;
    z.*axis.fadeHigh = 0;
    const int32_t width = ZoneAxisWidth(z, axis);
    for (int32_t o = 0; o < GetZoneCount(); ++o) {
        BZone* otherZone = GetZone(o);
        if (o == zoneIndex || otherZone == nullptr)
            continue;
        BZone& other = *otherZone;
        if (mapEditSelGroupsOnly != 0 && other.groupIndex != activeGroupIdx) {
            const BGroup* group = GetGroup(other.groupIndex);
            if (group == nullptr || group->selectedForEdit == 0)
                continue;
        }
        if (IsEmptyMapZone(z) || IsEmptyMapZone(other) || !ZoneAxesIntersect(z, other, across) ||
            !ZoneAxesIntersect(z, other, axis))
            continue;
        const int32_t otherWidth = ZoneAxisWidth(other, axis);
        // Which end of this zone lies inside the other picks the side to fade. If neither does,
        // the other sits wholly within this zone and no fade is set.
        if (!ZoneAxisHolds(other, axis, z.*axis.low)) {
            if (!ZoneAxisHolds(other, axis, z.*axis.high))
                continue;
            // The other zone overlaps this one's upper part.
            const int32_t overlap = z.*axis.high - other.*axis.low + 1;
            WidenZoneFade(z, axis.fadeHigh, overlap, width);
            if (adjustOthers)
                WidenZoneFade(other, axis.fadeLow, overlap, otherWidth);
        } else {
            // The other zone covers this one's low end. With 60 to 72 here and 50 to 64 there, the
            // overlap is 5.
            const int32_t overlap = other.*axis.high - z.*axis.low + 1;
            WidenZoneFade(z, axis.fadeLow, overlap, width);
            if (adjustOthers)
                WidenZoneFade(other, axis.fadeHigh, overlap, otherWidth);
        }
        if (adjustOthers) {
            // Trims the other zone to fit exactly: fades of 8 and 7 in a width of 12 exceed it by
            // 3, so the high one becomes 6 and the low one 12 - 6 = 6.
            const int32_t excess = other.*axis.fadeLow + other.*axis.fadeHigh - otherWidth;
            if (excess > 0) {
                other.*axis.fadeHigh = static_cast<int16_t>(other.*axis.fadeHigh - excess / 2);
                other.*axis.fadeLow = static_cast<int16_t>(otherWidth - other.*axis.fadeHigh);
            }
        }
    }
    // Fades that add up to more than the width share it.
    const int32_t excess = z.*axis.fadeLow + z.*axis.fadeHigh - width;
    // Done after the loop, once all overlaps are known. An odd excess takes the extra step from
    // the low fade: 3 takes 1 from the high and 2 from the low. Neither fade exceeds the width, so
    // neither turns negative.
    if (excess > 0) {
        z.*axis.fadeHigh = static_cast<int16_t>(z.*axis.fadeHigh - excess / 2);
        z.*axis.fadeLow = static_cast<int16_t>(z.*axis.fadeLow - (excess - excess / 2));
    }
}
