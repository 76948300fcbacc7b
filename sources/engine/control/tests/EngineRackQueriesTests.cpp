/*
 * Checks two rack lookups against a live engine from the shared fixture: the reference length of a
 * group and the slots that answer a MIDI channel. Each test changes the fixture's rack or program
 * step by step and asks again after the change, so the order of the statements matters.
 */
#include "../../parameters/tests/ParameterAccessTestSupport.h"

#include "engine/control/EngineRackQueries.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <gtest/gtest.h>

namespace {

class EngineRackQueries : public ParameterAccessTest {};

TEST_F(EngineRackQueries, ReferenceLengthOfAGroup)
{
    EXPECT_FLOAT_EQ(GetGroupReferenceLength(*engine_, 0, 0), 1.0f);  // no zones
    EXPECT_FLOAT_EQ(GetGroupReferenceLength(*engine_, 0, 7), 1.0f);  // no group
    EXPECT_FLOAT_EQ(GetGroupReferenceLength(*engine_, 77, 0), 1.0f);  // no program

    ASSERT_EQ(program_->AddZone(1), 0);
    EXPECT_FLOAT_EQ(GetGroupReferenceLength(*engine_, 0, 1), 1.0f);  // no sample
    BSamplePoolItem sample(BPath("loop.wav", false), 0);
    sample.info.frameCount = 44100;
    sample.info.sampleRate = 44100;
    program_->GetZone(0)->SetSample(&sample);
    // 44100 frames at 44100 Hz last one second, reported as 1000 milliseconds.
    EXPECT_FLOAT_EQ(GetGroupReferenceLength(*engine_, 0, 1), 1000.0f);
    // The sample is a local, so the zone has to let go of it before it is destroyed.
    program_->GetZone(0)->SetSample(nullptr);
}

TEST_F(EngineRackQueries, SlotsOfAMidiChannel)
{
    BBank& rack = *engine_->GetRack();
    // Programs are numbered 128 to a slot, so this one lands in slot 2 and the next in slot 5.
    ASSERT_NE(rack.CreateProgram(2 * 128), nullptr);
    ASSERT_NE(rack.CreateProgram(5 * 128), nullptr);
    rack.slotNumbers[0] = 3;  // channel 3 only
    rack.slotNumbers[2] = 0;  // every channel
    rack.slotNumbers[5] = 9;
    int32_t slots[64] = {};
    // The channel argument counts from zero while slotNumbers counts from one: argument 2 matches
    // the stored 3, and slot 2 joins because its 0 matches every channel.
    ASSERT_EQ(CollectSlotsForMidiChannel(*engine_, 2, slots, 64), 2);
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 2);
    ASSERT_EQ(CollectSlotsForMidiChannel(*engine_, 8, slots, 64), 2);
    EXPECT_EQ(slots[1], 5);
    // A channel out of range gets no slots, not even slot 2.
    EXPECT_EQ(CollectSlotsForMidiChannel(*engine_, 64, slots, 64), 0);
    // Two slots match, but the count stops at the capacity passed in.
    EXPECT_EQ(CollectSlotsForMidiChannel(*engine_, 2, slots, 1), 1);
}

} // namespace
