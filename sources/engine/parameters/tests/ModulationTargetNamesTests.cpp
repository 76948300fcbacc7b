/*
 * Looks up display names and short labels by modulation target kind, where null means that the
 * kind has none. Samples pin single entries, a count over the whole range pins how many names
 * there are, and a walk through the parameter descriptors checks that the kinds they use can be
 * shown.
 */
#include "engine/parameters/ModulationTargetNames.h"
#include "engine/parameters/ParameterDescriptorTable.h"

#include <gtest/gtest.h>

namespace
{
TEST(ModulationTargetNames, NamesAndShortLabels)
{
    // Kinds below zero or far too large must give null just like the unnamed ones in between.
    for (int32_t kind : {-1, 0, 1, 4, 163, 204, 223, 225, 100000})
        EXPECT_EQ(GetModulationTargetName(kind), nullptr) << kind;
    EXPECT_STREQ(GetModulationTargetName(162), "step 32");
    EXPECT_STREQ(GetModulationTargetName(29), "b.width");
    EXPECT_STREQ(GetModulationTargetName(110), "send 8");
    EXPECT_STREQ(GetModulationTargetName(126), "sc bus 16");
    EXPECT_STREQ(GetModulationTargetName(203), "time8");
    EXPECT_STREQ(GetModulationTargetName(224), "legacy add intensity");

    EXPECT_STREQ(GetModulationTargetShortLabel(92), "bitdepth");
    EXPECT_STREQ(GetModulationTargetShortLabel(2), "volume");
    EXPECT_STREQ(GetModulationTargetShortLabel(28), "res.");
    EXPECT_STREQ(GetModulationTargetShortLabel(167), "play dir");
    EXPECT_EQ(GetModulationTargetShortLabel(4), nullptr);
    EXPECT_EQ(GetModulationTargetShortLabel(-3), nullptr);

    int named = 0;
    for (int32_t kind = 0; kind < kModulationTargetKindCount; ++kind)
        named += GetModulationTargetName(kind) != nullptr;
    // The comparison adds 1 for each named kind, so a name lost or added outside the samples above
    // still shows up here.
    EXPECT_EQ(named, 147);
}

// Every descriptor's target kind has a display name.
TEST(ModulationTargetNames, EveryDescriptorTargetIsNamed)
{
    for (int32_t id = 0; id < ParameterDescriptorTable::kCount; ++id)
    {
        const int32_t kind = ParameterDescriptorTable::Get(id).modTargetKind;
        // Kind 0 has no name, as the first test checks, so descriptors with it are left out.
        if (kind != 0)
        {
            EXPECT_NE(GetModulationTargetName(kind), nullptr) << "id " << id << " kind " << kind;
        }
    }
}
} // namespace
