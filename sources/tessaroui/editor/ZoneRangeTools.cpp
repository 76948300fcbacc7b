/*
 * Adjusts the key or velocity ranges of a list of zones in place: growing them into free space,
 * shrinking them to their root keys, or cutting overlaps apart. Only zones both selected and
 * visible are changed, while other visible ones act as obstacles. An Axis lets the same code work
 * on keys or velocities. Ranges include both ends.
 */
#include "tessaroui/editor/ZoneRangeTools.h"

#include <algorithm>
#include <array>

namespace zone_range_tools {
namespace {

// The range a tool changes, and the one across it.
struct Axis {
    // True makes velocity the range that changes and keys the one across it; false swaps the two.
    bool velocities;
    int32_t& low(ToolZone& z) const { return velocities ? z.lowVelocity : z.lowKey; }
    int32_t& high(ToolZone& z) const { return velocities ? z.highVelocity : z.highKey; }
    int32_t acrossLow(const ToolZone& z) const { return velocities ? z.lowKey : z.lowVelocity; }
    int32_t acrossHigh(const ToolZone& z) const { return velocities ? z.highKey : z.highVelocity; }
    // Velocities start at 1, keys at 0.
    int32_t minimum() const { return velocities ? 1 : 0; }
};

// Zones overlap only if they share both a key and a velocity. Keys 0 to 10 and 10 to 20 share key
// 10.
bool Overlap(const ToolZone& a, const ToolZone& b)
{
    return a.lowKey <= b.highKey && b.lowKey <= a.highKey && a.lowVelocity <= b.highVelocity &&
           b.lowVelocity <= a.highVelocity;
}

// Cells by (position along the axis, position across it).
using Grid = std::array<std::array<uint8_t, 128>, 128>;

// One position on the axis with the zone's full extent across it: the strip a range gains when it
// grows by one.
struct Column {
    int32_t at, acrossLow, acrossHigh;
};

void Mark(Grid& grid, const Column& c)
{
    // Only the extent across is limited to the grid; callers must pass a position within 0 to 127.
    for (int32_t b = std::max(c.acrossLow, 0); b <= std::min(c.acrossHigh, 127); ++b) grid[size_t(c.at)][size_t(b)] = 1;
}

bool Free(const Grid& grid, const Column& c)
{
    for (int32_t b = std::max(c.acrossLow, 0); b <= std::min(c.acrossHigh, 127); ++b)
        if (grid[size_t(c.at)][size_t(b)] != 0) return false;
    return true;
}

} // namespace

// Grows each zone by one position per pass, so neighbours share a gap. With keys 10 to 12 and 20
// to 22 at equal velocities, the lower zone ends at 15 and the upper starts at 16, because the
// downward pass goes first.
void AutoSpread(std::vector<ToolZone>& zones, bool velocities)
{
    const Axis axis{velocities};
    Grid grid{};
    for (ToolZone& z : zones) {
        if (!z.visible) continue;
        for (int32_t a = std::max(axis.low(z), 0); a <= std::min(axis.high(z), 127); ++a)
            Mark(grid, {a, axis.acrossLow(z), axis.acrossHigh(z)});
    }
    std::vector<Column> taken;
    const auto pass = [&](bool down) {
        taken.clear();
        for (ToolZone& z : zones) {
            if (!z.selected || !z.visible) continue;
            // A reference into the zone, so assigning it below moves the range itself.
            int32_t& edge = down ? axis.low(z) : axis.high(z);
            if (down ? edge <= axis.minimum() : edge >= 127) continue;
            const Column next{down ? edge - 1 : edge + 1, axis.acrossLow(z), axis.acrossHigh(z)};
            if (!Free(grid, next)) continue;
            edge = next.at;
            taken.push_back(next);
        }
        // Zones of one pass do not see each other's new cells.
        for (const Column& c : taken) Mark(grid, c);
    };
    // An edge moves at most one position per pass, so 128 rounds cover the whole axis.
    for (int32_t round = 0; round < 128; ++round) {
        pass(true);
        pass(false);
    }
}

void ReduceToRootKeys(std::vector<ToolZone>& zones)
{
    for (ToolZone& z : zones) {
        if (!z.selected || !z.visible) continue;
        z.lowKey = z.highKey = std::clamp(z.rootKey, 0, 127);
    }
}

// Works pair by pair, with later pairs seeing ranges already cut. Returns whether an overlap was
// met, even if neither range could change.
bool ResolveOverlaps(std::vector<ToolZone>& zones, bool velocities)
{
    const Axis axis{velocities};
    bool handled = false;
    const auto set = [&](ToolZone& zone, int32_t low, int32_t high) {
        // Low is set first and high held at or above it, so a range keeps at least one position.
        axis.low(zone) = std::clamp(low, axis.minimum(), 127);
        axis.high(zone) = std::clamp(high, axis.low(zone), 127);
    };
    // Equal outside parts: a key zone keeps the side its root key lies on,
    // a velocity zone its lower side.
    const auto rootBelow = [&](const ToolZone& z, int32_t lo, int32_t hi) {
        return velocities || z.rootKey * 2 < lo + hi;
    };
    for (size_t zi = 0; zi < zones.size(); ++zi) {
        ToolZone& z = zones[zi];
        if (!z.selected || !z.visible) continue;
        // Stops once the zone is down to a single position, with nothing left to give.
        for (size_t yi = 0; yi < zones.size() && axis.low(z) < axis.high(z); ++yi) {
            ToolZone& y = zones[yi];
            if (yi == zi || !y.visible || !Overlap(z, y)) continue;
            // Copied, because the set calls below change both zones while these bounds are still
            // needed.
            const int32_t zl = axis.low(z), zh = axis.high(z), yl = axis.low(y), yh = axis.high(y);
            const int32_t lo = std::max(zl, yl), hi = std::min(zh, yh);
            const int32_t half = (hi - lo) / 2, mid = lo + half;
            handled = true;
            // Both zones give way only if the other is selected too and wider than one position.
            if (y.selected && yl < yh) {
                if (zl == lo && zh == hi) {
                    // Z inside Y. Identical ranges split at the middle: the
                    // lower root key (on keys) takes the lower part.
                    if (zl == yl && zh == yh) {
                        // On keys with equal root keys, the outer loop's zone takes the lower
                        // part. Identical ranges 10 to 20 become 10 to 15 and 16 to 20.
                        const bool yLower = !velocities && y.rootKey < z.rootKey;
                        ToolZone& lower = velocities || yLower ? y : z;
                        ToolZone& upper = velocities || yLower ? z : y;
                        set(upper, mid + 1, hi);
                        set(lower, lo, mid);
                    } else if (velocities ? yh - hi < lo - yl : yh - lo < lo - yl) {
                        set(z, zh - half - 1, zh);
                        set(y, yl, yh + half + lo - hi);
                    } else {
                        set(y, yl + half + 1, yh);
                        set(z, zl, zh + half + lo - hi);
                    }
                } else if (zl == lo) {
                    set(z, mid + 1, zh);
                    set(y, yl, mid);
                } else if (zh == hi) {
                    set(z, zl, mid - 1);
                    set(y, mid, yh);
                } else {
                    // Y strictly inside Z.
                    const int32_t below = lo - zl, above = zh - hi;
                    // The outer zone keeps its longer free side. With 0 to 100 around 40 to 50, 40
                    // lie below and 50 above, so it becomes 46 to 100 and the inner one 40 to 45.
                    if (below < above || (below == above && !rootBelow(z, lo, hi))) {
                        set(z, mid + 1, zh);
                        set(y, yl, mid);
                    } else {
                        set(z, zl, hi - half - 1);
                        set(y, hi - half, yh);
                    }
                }
                continue;
            }
            // Only Z gives way.
            if (zl == lo && zh == hi) continue;
            // The other zone stays whole here: 20 to 80 around 40 to 50 becomes 51 to 80, the
            // longer side.
            if (zl < lo && hi < zh) {
                const int32_t below = lo - zl, above = zh - hi;
                if (below < above || (below == above && !rootBelow(z, lo, hi))) set(z, hi + 1, zh);
                else set(z, zl, lo - 1);
            } else if (zl == lo) {
                set(z, hi + 1, zh);
            } else {
                set(z, zl, lo - 1);
            }
        }
    }
    return handled;
}

} // namespace zone_range_tools
