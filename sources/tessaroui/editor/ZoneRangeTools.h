#pragma once
// The mapping editor's range tools, worked out on a copy of the zones so
// that the editor writes the result as one edit: auto-spread grows the
// selected zones into the free keys (or velocities) around them, resolve
// takes overlapping ranges apart. UI thread; no engine state is touched.

#include <cstdint>
#include <vector>

struct ToolZone {
    int32_t lowKey = 0;
    int32_t highKey = 127;
    int32_t lowVelocity = 1;
    int32_t highVelocity = 127;
    int32_t rootKey = 60;
    bool selected = false;
    // Zones the tools look at (others are neither grown into nor taken apart from).
    bool visible = true;
};

namespace zone_range_tools {

// 128 rounds of one step down and one step up for every selected zone,
// while the cells it would take are free of every visible zone.
void AutoSpread(std::vector<ToolZone>& zones, bool velocities);
// Each selected zone on its root key alone.
void ReduceToRootKeys(std::vector<ToolZone>& zones);
// True when at least one overlapping pair was handled.
bool ResolveOverlaps(std::vector<ToolZone>& zones, bool velocities);

} // namespace zone_range_tools
