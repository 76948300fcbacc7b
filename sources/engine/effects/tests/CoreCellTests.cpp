// The "Zeze DED" slot as a bus makes it: created for type 32 on a bus (never
// for an output or a group), its first two outputs silent and the channels
// from 2 up passed unchanged at any block length, its rate kept.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectCoreCell.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace core_cell_tests {

using CoreCellTest = EngineTest;

TEST_F(CoreCellTest, ABusMakesItAndItsFirstTwoOutputsAreAlwaysSilent)
{
    BParFX block;
    block.SetDefaults();
    block.effectType = BParFX::kCoreCell;
    block.outputLevel = 1.0f;
    {
        BModuleSlot output, group;
        CreateOutputEffect(output, block);
        CreateGroupInsertEffect(group, block);
        EXPECT_EQ(output.object, nullptr);
        EXPECT_EQ(group.object, nullptr);
    }
    for (const int32_t channels : {1, 2, 4, 16})
        for (const int32_t length : {1, 17, 441}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, blocks of " << length);
            BModuleSlot slot;
            CreateBusEffect(slot, block);
            auto* cell = dynamic_cast<BEffectCoreCell*>(slot.object);
            ASSERT_NE(cell, nullptr);
            block.ApplyToEffect(nullptr, *cell);
            cell->SetValue(48000.0f);
            cell->SetInputActive(true);
            EXPECT_EQ(cell->SampleRate(), 48000.0f);
            const pedal_rig::Signal input = pedal_rig::Sine(440.0, 0.5, 2000, 48000.0, channels);
            pedal_rig::PedalRig rig;
            const pedal_rig::Signal out = rig.Run(*cell, input, length);
            for (int32_t ch = 0; ch < channels; ++ch) {
                if (ch < 2)
                    EXPECT_EQ(pedal_rig::PeakOf(out[size_t(ch)]), 0.0) << "channel " << ch;
                else
                    EXPECT_EQ(out[size_t(ch)], input[size_t(ch)]) << "channel " << ch;
            }
            EXPECT_EQ(cell->parametersChanged, 0);
            cell->SetValueDirect(96000.0f);
            EXPECT_EQ(cell->SampleRate(), 96000.0f);
            EXPECT_EQ(cell->rate, 96000.0f);
        }
}

} // namespace core_cell_tests
