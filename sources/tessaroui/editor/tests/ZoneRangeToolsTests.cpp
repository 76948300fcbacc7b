// The mapping editor's range tools on small sets of zones: where the
// selected zones grow to, how overlapping ranges are taken apart, and which
// zones the tools leave alone.

#include "tessaroui/editor/ZoneRangeTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zone_range_tools_test {
namespace {

// Builds a zone with the default velocities 1 to 127, so two of them meet wherever their keys do
// unless a test narrows a band.
ToolZone Keys(int32_t low, int32_t high, bool selected, int32_t root = 60)
{
    ToolZone z;
    z.lowKey = low;
    z.highKey = high;
    z.rootKey = root;
    z.selected = selected;
    return z;
}

// Writes the ranges in vector order, not sorted by key, so an expected text also shows that the
// tools leave the zones in their places.
std::string KeyRanges(const std::vector<ToolZone>& zones)
{
    std::string text;
    for (const ToolZone& z : zones) text += "[" + std::to_string(z.lowKey) + "," + std::to_string(z.highKey) + "]";
    return text;
}

TEST(ZoneRangeTools, AutoSpreadGrowsTheSelectedZonesIntoTheFreeKeysOfTheirVelocities)
{
    struct Case {
        const char* what;
        std::vector<ToolZone> zones;
        bool viaRootKeys;
        const char* expected;
    };
    // Velocities 64 to 127 here and 1 to 63 in lowBand share no cell, so the keys 60 to 70 are
    // free for lowBand to grow through.
    ToolZone otherBand = Keys(60, 70, false);
    otherBand.lowVelocity = 64;
    ToolZone lowBand = Keys(40, 50, true);
    lowBand.highVelocity = 63;
    ToolZone hidden = Keys(60, 70, false);
    hidden.visible = false;
    // Facing zones close a gap by one key each per round. In the odd gap, 60 to 70, five rounds
    // leave key 65, and the zone growing down takes it. From the root keys 45 and 65, nine rounds
    // leave key 55, which again goes to the upper zone.
    const Case cases[] = {
        {"an even gap is shared", {Keys(0, 59, true), Keys(72, 127, true)}, false, "[0,65][66,127]"},
        {"an odd gap's middle key goes up", {Keys(0, 59, true), Keys(71, 127, true)}, false, "[0,64][65,127]"},
        {"an unselected zone stops and stays", {Keys(40, 50, true), Keys(60, 70, false)}, false, "[0,59][60,70]"},
        {"another velocity band does not stop", {lowBand, otherBand}, false, "[0,127][60,70]"},
        {"a hidden zone does not stop", {Keys(40, 50, true), hidden}, false, "[0,127][60,70]"},
        {"via root keys, the upper takes the middle", {Keys(40, 50, true, 45), Keys(60, 70, true, 65)}, true,
         "[0,54][55,127]"},
    };
    for (const Case& c : cases) {
        std::vector<ToolZone> zones = c.zones;
        if (c.viaRootKeys) zone_range_tools::ReduceToRootKeys(zones);
        zone_range_tools::AutoSpread(zones, false);
        EXPECT_EQ(KeyRanges(zones), c.expected) << c.what;
    }

    // This zone starts at velocities 1 to 100: 27 steps up reach 127, while the low end is already
    // at its limit.
    std::vector<ToolZone> velocity{Keys(0, 127, true)};
    velocity[0].highVelocity = 100;
    zone_range_tools::AutoSpread(velocity, true);
    EXPECT_EQ(velocity[0].lowVelocity, 1) << "never below 1";
    EXPECT_EQ(velocity[0].highVelocity, 127);
}

TEST(ZoneRangeTools, ResolveTakesOverlappingRangesApart)
{
    struct Case {
        const char* what;
        std::vector<ToolZone> zones;
        const char* expected;
    };
    // An unselected zone keeps its range and the selected one gives way. Around key 64 the parts
    // left are 60 to 63 and 65 to 72, and the longer stays. Two selected zones split the shared
    // keys: 66 to 72 become 66 to 68 and 69 to 72.
    const Case cases[] = {
        {"against an unselected zone above", {Keys(60, 72, true), Keys(70, 80, false)}, "[60,69][70,80]"},
        {"around an unselected single key", {Keys(60, 72, true), Keys(64, 64, false)}, "[65,72][64,64]"},
        {"two selected zones share the overlap", {Keys(60, 72, true), Keys(66, 80, true)}, "[60,68][69,80]"},
        {"identical ranges split, the lower root below", {Keys(60, 72, true, 70), Keys(60, 72, true, 60)},
         "[67,72][60,66]"},
        {"an unselected zone equal to the overlap is kept", {Keys(60, 72, true), Keys(60, 72, false)},
         "[60,72][60,72]"},
        // Equal parts outside an inner zone: the root key against the zone's centre (66).
        {"a root below the centre keeps the lower part", {Keys(60, 72, true, 62), Keys(64, 68, false)},
         "[60,63][64,68]"},
        {"a root above the centre keeps the upper part", {Keys(60, 72, true, 70), Keys(64, 68, false)},
         "[69,72][64,68]"},
        {"both selected, the root below", {Keys(60, 72, true, 62), Keys(64, 68, true)}, "[60,65][66,68]"},
        {"both selected, the root above", {Keys(60, 72, true, 70), Keys(64, 68, true)}, "[67,72][64,66]"},
    };
    for (const Case& c : cases) {
        std::vector<ToolZone> zones = c.zones;
        // True is also expected where the zones stay as they were: the result tells that an
        // overlapping pair was met, not that a range changed.
        EXPECT_TRUE(zone_range_tools::ResolveOverlaps(zones, false)) << c.what;
        EXPECT_EQ(KeyRanges(zones), c.expected) << c.what;
    }

    // Both ends belong to a range, so 64 and 65 are neighbours without a common key.
    std::vector<ToolZone> apart{Keys(60, 64, true), Keys(65, 70, true)};
    EXPECT_FALSE(zone_range_tools::ResolveOverlaps(apart, false));
    EXPECT_EQ(KeyRanges(apart), "[60,64][65,70]");

    // Velocities: a soft and a loud layer over the same keys.
    std::vector<ToolZone> layers{Keys(60, 72, true), Keys(60, 72, false)};
    // The layers share velocities 80 to 100; the unselected loud layer keeps them and the selected
    // one ends at 79.
    layers[0].highVelocity = 100;
    layers[1].lowVelocity = 80;
    EXPECT_TRUE(zone_range_tools::ResolveOverlaps(layers, true));
    EXPECT_EQ(layers[0].lowVelocity, 1);
    EXPECT_EQ(layers[0].highVelocity, 79);
    EXPECT_EQ(layers[1].lowVelocity, 80);
}

} // namespace
} // namespace zone_range_tools_test
