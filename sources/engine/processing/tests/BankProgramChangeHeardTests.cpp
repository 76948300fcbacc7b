// A MIDI program change heard through the host's render entry: a bank slot
// plays the entry it names from the next note, a slot listening on another
// channel keeps its entry, and an instrument slot is left alone.

#include "engine/patch/BProgramContainer.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "testing/SineMeasure.h"

#include <gtest/gtest.h>

namespace bank_program_change_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;

class BankProgramChangeHeard : public engine_test::HostedGroupTest,
                               public testing::WithParamInterface<uint32_t> {
protected:
    // Slot 0 as a bank: entry 0 plays 441 Hz, entry 1 882 Hz.
    void MakeTwoEntryBank(bool bank)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate, Open::kAtHostRate));
        AddZone(sample_signals::Sine(int64_t(kRate), kRate, 441.0, 0.5));
        BProgram* second = rack_->GetRack()->CreateProgram(1);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(second->AddGroup(), 0);
        second->outputChannelCount = 2;
        engine_test::MakeUnityPath(*rack_, *second);
        ASSERT_NE(engine_test::AddSampleZone(*second, NewSample(sample_signals::Sine(int64_t(kRate), kRate, 882.0, 0.5))), nullptr);
        BProgramContainer& slot = *rack_->GetRack()->GetSlot(0);
        slot.slotKind = bank ? BProgramContainer::kKindBank : BProgramContainer::kKindInstrument;
        slot.volume = 1.0f;
        slot.pan = 0.0f;
        slot.SetPlayingEntry(0);
    }

    // A program change and a note (0-based channels) in one buffer, then the pitch heard.
    double PitchAfterProgramChange(uint8_t changeChannel, uint8_t program, uint8_t noteChannel = 0)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, uint8_t(0xC0 | changeChannel), program, 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, uint8_t(0x90 | noteChannel), 60, 100));
        const std::vector<float> left = RenderLeft(8000, GetParam());
        return testing_support::MeasureSine(left, uint32_t(kRate), 2000, 8000).frequency;
    }
};

TEST_P(BankProgramChangeHeard, TheNextNotePlaysTheEntryTheChangeNames)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoEntryBank(true));
    EXPECT_NEAR(PitchAfterProgramChange(0, 1), 882.0, 0.5);
    EXPECT_EQ(rack_->GetRack()->GetSlot(0)->GetPlayingEntry(), 1);
}

TEST_P(BankProgramChangeHeard, ASlotOnAnotherChannelAndAnInstrumentSlotKeepTheirEntry)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoEntryBank(true));
    // Listening on MIDI channel 3 only: a change on channel 1 is not its own.
    rack_->GetRack()->slotNumbers[0] = 3;
    EXPECT_NEAR(PitchAfterProgramChange(0, 1, 2), 441.0, 0.5);

    ASSERT_NO_FATAL_FAILURE(MakeTwoEntryBank(false));
    EXPECT_NEAR(PitchAfterProgramChange(0, 1), 441.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, BankProgramChangeHeard, testing::Values(1u, 17u, 441u));

} // namespace bank_program_change_heard
