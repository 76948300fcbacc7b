// Output assignment of rack slots, group channel counts and output numbers,
// and the instruments' latency alignment.

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/tests/PatchTestPools.h"
#include "engine/processing/BEventList.h"
#include "engine/processing/BEventStage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class OutputChannels : public WithInstrument {
protected:
    BBank& Rack() { return *engine_->GetRack(); }

    // The rack's outputs get these channel counts (and aux numbers), in order.
    void SetOutputs(const std::vector<int16_t>& channels, const std::vector<int16_t>& aux = {})
    {
        BOutputConfiguration& outputs = Rack().GetOutputConfiguration();
        for (size_t i = 0; i < channels.size(); ++i) {
            outputs.partitions[i].numChannels = channels[i];
            outputs.partitions[i].auxIdx = i < aux.size() ? aux[i] : int16_t{-1};
        }
    }
};

TEST_F(OutputChannels, AssigningAnOutputSizesTheSlotAndItsInstrumentsChains)
{
    SetOutputs({2, 6, 2, 0}, {-1, -1, 2});
    BProgramContainer& slot = *Rack().GetSlot(0);
    BProgram& first = *Rack().CreateProgram(0);
    BProgram& second = *Rack().CreateProgram(5);

    slot.SetOutputChannel(1, false);
    EXPECT_EQ(slot.outputIndex, 1);
    EXPECT_EQ(slot.outputId, (6u << 16) | 0u);
    EXPECT_EQ(slot.GetThreadBuffer(0)->channels, 6);
    EXPECT_NE(slot.GetThreadBuffer(0)->GetChannel(5), nullptr);
    for (BProgram* program : {&first, &second}) {
        EXPECT_EQ(program->outputChannelCount, 6);
        EXPECT_EQ(program->buses[15].channelCount, 6u);
        EXPECT_EQ(program->mainBus.channelCount, 6u);
        EXPECT_EQ(program->auxBus.channelCount, 6u);
    }

    // The same output again without force leaves everything; with force the
    // storage is taken anew.
    first.outputChannelCount = 3;
    slot.SetOutputChannel(1, false);
    EXPECT_EQ(first.outputChannelCount, 3);
    slot.SetOutputChannel(1, true);
    EXPECT_EQ(first.outputChannelCount, 6);
    EXPECT_EQ(slot.GetThreadBuffer(0)->channels, 6);
    EXPECT_NE(slot.GetThreadBuffer(0)->samples, nullptr);

    // An aux output takes no instrument: output 0 instead.
    slot.SetOutputChannel(2, false);
    EXPECT_EQ(slot.outputIndex, 0);
    EXPECT_EQ(slot.outputId, (2u << 16) | 0u);
    EXPECT_EQ(second.mainBus.channelCount, 2u);
    EXPECT_EQ(slot.GetThreadBuffer(0)->channels, 2);

    // Another output of as many channels only moves the slot there.
    SetOutputs({2, 6, 2, 2}, {-1, -1, 2});
    slot.SetOutputChannel(3, false);
    EXPECT_EQ(slot.outputIndex, 3);
    EXPECT_EQ(slot.outputId, (2u << 16) | 2u);
    slot.SetOutputChannel(0, false);

    // An output without channels, or none at all, changes nothing.
    for (int32_t output : {4, 200, -1}) {
        slot.SetOutputChannel(output, true);
        EXPECT_EQ(slot.outputIndex, 0) << output;
        EXPECT_EQ(slot.GetThreadBuffer(0)->channels, 2) << output;
        EXPECT_EQ(first.outputChannelCount, 2) << output;
    }
}

TEST_F(OutputChannels, AGroupHoldingZonesKeepsItsChannelCount)
{
    BProgram& program = *Rack().CreateProgram(128);
    const int32_t full = program.AddGroup();
    const int32_t empty = program.AddGroup();
    ASSERT_GE(program.AddZone(full), 0);
    ASSERT_EQ(engine_->SetGroupChannelCount(128, full, 1), 0);

    EXPECT_EQ(engine_->SetGroupChannelCount(128, full, 2), -1);
    EXPECT_EQ(program.GetGroup(full)->sampleChannelCount, 1);
    EXPECT_EQ(engine_->SetGroupChannelCount(128, full, 1), 0);

    // An empty group takes any count, and the voice channel ring follows.
    const int32_t before = engine_->GetVoicePool().GetBlockCacheBlocks();
    EXPECT_EQ(engine_->SetGroupChannelCount(128, empty, 8), 0);
    EXPECT_EQ(program.GetGroup(empty)->sampleChannelCount, 8);
    EXPECT_GT(engine_->GetVoicePool().GetBlockCacheBlocks(), before);
    EXPECT_EQ(engine_->GetVoicePool().GetBlockCacheBufferCount(), 2 * engine_->GetVoicePool().GetBlockCacheBlocks());
    EXPECT_EQ(engine_->SetGroupChannelCount(128, empty, 0), 0);

    // Nothing there, or no channel count.
    EXPECT_EQ(engine_->SetGroupChannelCount(128, 7, 2), -1);
    EXPECT_EQ(engine_->SetGroupChannelCount(0, 0, 2), -1);
    EXPECT_EQ(engine_->SetGroupChannelCount(128, empty, 17), -1);
    EXPECT_EQ(engine_->SetGroupChannelCount(128, empty, -1), -1);
}

TEST_F(OutputChannels, GroupOutputNumbersNameStereoThenMonoOutputs)
{
    SetOutputs({2, 1, 2, 1, 6});
    BProgram& program = *Rack().CreateProgram(0);
    const std::vector<std::pair<int32_t, int32_t>> numberToOutput = {
        {0, 0}, {1, 2}, {2, -1}, {64, 1}, {65, 3}, {66, -1}, {-5, 0}, {1 << 30, -1},
    };
    for (size_t i = 0; i < numberToOutput.size(); ++i)
        program.GetGroup(program.AddGroup())->outputReference = numberToOutput[i].first;
    program.ResolveGroupOutputs(-1);
    for (size_t i = 0; i < numberToOutput.size(); ++i)
        EXPECT_EQ(program.GetGroup(int32_t(i))->resolvedOutputIndex, numberToOutput[i].second)
            << numberToOutput[i].first;

    // One group alone; and nothing while the instrument has a legacy output.
    program.GetGroup(0)->outputReference = 65;
    program.GetGroup(1)->outputReference = 64;
    program.ResolveGroupOutputs(0);
    EXPECT_EQ(program.GetGroup(0)->resolvedOutputIndex, 3);
    EXPECT_EQ(program.GetGroup(1)->resolvedOutputIndex, 2);
    program.legacyOutput = 1;
    program.ResolveGroupOutputs(-1);
    EXPECT_EQ(program.GetGroup(1)->resolvedOutputIndex, 2);
}

TEST_F(OutputChannels, InstrumentsOfDifferentLatencyLineUpOnTheLargest)
{
    engine_->UpdateLatency();
    EXPECT_EQ(engine_->GetEventStage().GetMaxLatency(), 0);

    BProgram& plain = *Rack().CreateProgram(0);
    BProgram& bank = *Rack().CreateProgram(3 * 128 + 4);
    BProgram& late = *Rack().CreateProgram(9 * 128);
    bank.buses[3].latency = 100;
    bank.buses[12].latency = 40;
    bank.sendLatency = 20;
    bank.mainBus.latency = 7;
    late.buses[0].latency = -5; // a bus counts with at least 0
    late.mainBus.latency = 90;
    late.sendLatency = 30;
    engine_->UpdateLatency();
    EXPECT_EQ(engine_->GetEventStage().GetMaxLatency(), 127);

    // Every instrument's events wait for its difference to the largest, so
    // that its output arrives with the others'.
    const BEventStage& events = engine_->GetEventStage();
    for (auto [program, own] : {std::pair{&plain, 0}, {&bank, 127}, {&late, 120}})
        EXPECT_EQ(events.EventTimeOffset(program), int64_t(127 - own) * BEngineEvent::kTimeScale) << own;

    // Removing the instrument of the largest latency takes it away.
    ASSERT_TRUE(Rack().RemoveProgram(3 * 128 + 4));
    EXPECT_EQ(engine_->GetEventStage().GetMaxLatency(), 120);
    // An emptied rack has none left.
    Rack().ResetToEmpty();
    EXPECT_EQ(engine_->GetEventStage().GetMaxLatency(), 0);
}

} // namespace
