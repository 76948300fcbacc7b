// A reset filter block: kind 0, the ladder option off, every value at the
// default the filter parameters document, and the current version 146.

#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

namespace filter_block_defaults {

TEST(FilterBlockDefaults, AResetBlockHoldsTheDocumentedDefaults)
{
    using V = BParFXFilter;
    BParFXFilter block;
    // Each field first gets a value unlike its expected default (19 against 0, true against false,
    // 0.77 against every row of the table, 128 against 146), so a field that SetDefaults leaves
    // alone fails below.
    block.filterType = 19;
    block.option560 = true;
    for (float& value : block.values)
        value = 0.77f;
    block.revision = 128;
    block.SetDefaults();

    EXPECT_EQ(block.filterType, 0);
    EXPECT_FALSE(block.option560);
    EXPECT_EQ(block.revision, 146);
    const std::pair<int32_t, float> expected[] = {
        {V::Cutoff, 0.4f}, {V::Reso, 0.0f}, {V::Gain, 0.0f}, {V::Bandwidth, 0.5f}, {V::Talk, 0.5f},
        {V::Sharp, 0.5f}, {V::Size, 0.5f}, {V::Shift2, 0.0f}, {V::Shift3, 0.0f}, {V::Reso2, 0.0f},
        {V::Reso3, 0.0f}, {V::Type1, 0.0f}, {V::Type2, 0.0f}, {V::Type3, 0.0f}, {V::Amount1, 0.0f},
        {V::Amount2, 0.0f}, {V::Amount3, 0.0f}, {V::MultiGain, 0.5f}, {V::CutoffLP, 1.0f}, {V::CutoffHP, 0.0f},
        {V::Freq1, 250.0f}, {V::Bandwidth1, 0.5f}, {V::Gain1, 0.0f}, {V::Freq2, 1450.0f}, {V::Bandwidth2, 0.5f},
        {V::Gain2, 0.0f}, {V::Freq3, 7500.0f}, {V::Bandwidth3, 0.5f}, {V::Gain3, 0.0f}};
    // Rows are matched by index, so their order is free. A value added to the block without a row
    // here stops the build, and equal counts cover every value as long as no index is listed
    // twice.
    static_assert(std::size(expected) == V::kValueCount);
    for (auto [index, value] : expected)
        EXPECT_EQ(block.values[index], value) << "value " << index;
}

} // namespace filter_block_defaults
