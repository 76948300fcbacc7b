// The rack's reset and bank slots on a rack its host plays.

#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

namespace rack_reset_test {

// Gives each test a hosted rack at 44100 Hz whose instrument has one zone. The helper's fatal
// assertions only leave the helper, so SetUp wraps the call to stop there as well.
class RackReset : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NE(AddZone(sample_signals::MakeSignal(44100)), nullptr);
    }
};

TEST_F(RackReset, ALiveRackResetsWithTheEngineStopped)
{
    NoteOn(17);
    Render(441, 33);
    // Without a sounding voice here, the check for no active voice after the reset would prove
    // nothing.
    ASSERT_NE(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);
    BBank& rack = *rack_->GetRack();
    rack.GetSoundInfo().soundName = "Strings";
    rack.GetOutputConfiguration().partitions[0].volume = 0.25f;

    rack.ResetToEmpty();
    program_ = nullptr; // freed with its slot
    // Stopping the engine ended the voice before its instrument went; the
    // multi is empty and the engine runs again.
    EXPECT_EQ(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);
    EXPECT_EQ(rack.GetName(), "Empty Multi");
    EXPECT_EQ(rack.GetOutputConfiguration().partitions[0].volume, 1.0f);
    // Each processing lock taken for the reset has to be given back; a count left above zero would
    // mean the engine is still held.
    EXPECT_EQ(rack_->GetRenderState().processingLockCount.load(), 0);
    EXPECT_TRUE(host_->renderBuffer(17));
}

TEST_F(RackReset, AnEmptyMultiHasTheBuiltInOutputsAndASlotPerChannel)
{
    BBank& rack = *rack_->GetRack();
    BOutputConfiguration& outputs = rack.GetOutputConfiguration();
    // The values set from here on all differ from those expected after the reset, so a table the
    // reset skipped would show up below.
    outputs.partitions[9].numChannels = 6;
    outputs.partitions[2].name = "mine";
    rack.slotNumbers[17] = 3;
    rack.midiChannelMap[2][5] = 9;
    rack.slotFlags[4][BBank::kSlotSolo] = 1;
    rack.GetVoiceLimit().maxNumVoices = 12;

    rack.ResetToEmpty();
    program_ = nullptr;
    EXPECT_EQ(rack.GetName(), "Empty Multi");
    // Slot numbers count from 1, so slot 17 gets 18, while the MIDI channel map counts from 0 and
    // maps channel 5 to 5.
    EXPECT_EQ(rack.slotNumbers[0], 1);
    EXPECT_EQ(rack.slotNumbers[17], 18);
    EXPECT_EQ(rack.slotNumbers[63], 64);
    EXPECT_EQ(rack.midiChannelMap[2][5], 5);
    EXPECT_EQ(rack.slotFlags[4][BBank::kSlotSolo], 0);
    EXPECT_EQ(rack.GetVoiceLimit().maxNumVoices, 1000000);
    EXPECT_EQ(rack.GetVoiceLimit().msFadeTime, 10);
    const struct {
        const char* name;
        // The main output has no aux index and carries -1; the aux outputs count from 0, so "aux
        // 1" has index 0.
        int16_t aux;
    } kBuiltIn[] = {{"st. 1", -1}, {"aux 1", 0}, {"aux 2", 1}, {"aux 3", 2}, {"aux 4", 3}};
    for (int32_t i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
        const BOutputConfiguration::OutputPartition& output = outputs.partitions[i];
        if (i < 5) {
            EXPECT_EQ(output.name, kBuiltIn[i].name);
            EXPECT_STREQ(output.displayName.c_str(), kBuiltIn[i].name);
            EXPECT_EQ(output.numChannels, 2) << i;
            EXPECT_EQ(output.auxIdx, kBuiltIn[i].aux) << i;
        } else {
            // Partition 9 was given six channels above, so this also shows that outputs beyond the
            // five built-in ones are cleared.
            EXPECT_EQ(output.numChannels, 0) << i;
            EXPECT_EQ(output.auxIdx, -1) << i;
        }
        EXPECT_EQ(outputs.channelMap[i], i);
    }
    // The reset rack plays on at the host's odd buffer lengths.
    EXPECT_TRUE(host_->renderBuffer(17));
    EXPECT_TRUE(host_->renderBuffer(441));
}

TEST_F(RackReset, OnlyAnEmptySlotBecomesABank)
{
    BBank& rack = *rack_->GetRack();
    rack.MakeBankSlot(5);
    EXPECT_EQ(rack.GetSlot(5)->slotKind, BProgramContainer::kKindBank);
    // The slots in use form a 64-bit mask with one bit per slot; a bank counts as in use even
    // though no program was put in it.
    EXPECT_NE(rack.GetSlotsInUse() & (uint64_t(1) << 5), 0u);
    // Slot 0 holds the instrument; indexes outside the rack change nothing.
    const int32_t kind0 = rack.GetSlot(0)->slotKind;
    // Slot 5 is refused the second time because it is already a bank. The mask and the kind of
    // slot 0 are taken beforehand so that all four refused calls can be checked together.
    const uint64_t inUse = rack.GetSlotsInUse();
    for (int32_t slot : {0, 5, -1, 64})
        rack.MakeBankSlot(slot);
    EXPECT_EQ(rack.GetSlot(0)->slotKind, kind0);
    EXPECT_NE(rack.GetSlot(0)->GetProgram(0), nullptr);
    EXPECT_EQ(rack.GetSlotsInUse(), inUse);
    EXPECT_EQ(rack.GetSlot(5)->slotKind, BProgramContainer::kKindBank);
}

} // namespace rack_reset_test
