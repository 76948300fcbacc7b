#include "engine/parameters/ParameterAppliesToModule.h"

#include <gtest/gtest.h>

namespace parameter_applies_test {

// Module type codes written out as the purges build them.
constexpr int32_t Modulator(int32_t type, int32_t subtype) { return 0x10000 + type * 256 + subtype; }
constexpr int32_t Source(int32_t kind) { return 0x20000 + kind * 256; }
constexpr int32_t SourceMode(int32_t mode) { return 0x30000 + mode * 256; }
constexpr int32_t Effect(int32_t type, int32_t subtype = 0) { return 0x40000 + type * 256 + subtype; }

TEST(ParameterAppliesToModule, FollowsTheTablesOfEachModuleClass)
{
    struct Case {
        uint32_t id;
        int32_t module;
        bool applies;
    };
    const Case cases[] = {
        // Effects: a type's own range, the ranges every effect has, nothing else.
        {296, Effect(12), true},        // Send Levels
        {296, Effect(8), false},        // not on a Filter
        {25, Effect(8, 20), true},      // the filter kind does not matter
        {63, Effect(8), true},
        {64, Effect(8), false},         // between two ranges
        {20, Effect(41), true},
        {330, Effect(2), true},
        {331, Effect(2), false},
        {275, Effect(32), true},        // Zeze DED
        {408, Effect(45), true},
        {409, Effect(45), false},
        {168, Effect(7), true},         // Saturation
        {168, Effect(24), false},
        // Internal modulators: by type and, for envelopes, subtype.
        {433, Modulator(2, 0), true},
        {438, Modulator(2, 0), true},
        {433, Modulator(2, 2), false},
        {441, Modulator(2, 2), true},
        {441, Modulator(2, 1), false},
        {446, Modulator(5, 0), true},
        {446, Modulator(1, 0), false},
        {449, Modulator(1, 3), true},
        {455, Modulator(1, 0), true},
        {456, Modulator(1, 0), false},
        {458, Modulator(4, 0), true},
        {464, Modulator(3, 0), true},
        {465, Modulator(0, 0), true},
        {469, Modulator(6, 0), true},
        {466, Modulator(1, 0), false},
        // External sources: 469 alone, whatever the source.
        {469, Source(0), true},
        {469, Source(9), true},
        {464, Source(1), false},
        // Source modes: 2..16 for any mode.
        {2, SourceMode(0), true},
        {16, SourceMode(10), true},
        {1, SourceMode(3), false},
        {17, SourceMode(3), false},
        // No module, or a class without a table.
        {469, -1, false},
        {2, -1, false},
        {469, 0x50000, false},
        {20, 0x00800, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParameterAppliesToModule(c.id, c.module), c.applies) << c.id << " on " << std::hex << c.module;
}

} // namespace parameter_applies_test
