// The small answers the panels poll: used slots, a slot's bank entry and the
// morph display's response, read through its gate.

#include "engine/effects/morph/BDYXResponse.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/face/BPanelQueries.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace engine_status_queries_test {

class EngineStatusQueries : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        // An ASSERT that fails inside a helper returns only from that helper. The wrapper turns it
        // into an early end of SetUp, so no test body runs on a half-built rack.
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    }
};

TEST_F(EngineStatusQueries, UsedSlotsAndBankEntries)
{
    // A slot spans 128 program indices, so the division names the slot: index 130, for example,
    // lies in slot 1.
    const int32_t slot = program_->GetProgramIndex() / 128;
    EXPECT_EQ(rack_->HostTransport().CountUsedSlots(), 1);
    EXPECT_EQ(rack_->HostTransport().GetBankCurrentEntry(slot), -1) << "one instrument";
    EXPECT_EQ(rack_->HostTransport().GetBankCurrentEntry(slot + 1), 0) << "an empty slot";
    // Slot numbers outside 0..63 answer 0 just as an empty slot does. A 0 therefore doesn't prove
    // that a bank is playing its entry 0.
    EXPECT_EQ(rack_->HostTransport().GetBankCurrentEntry(-1), 0);
    EXPECT_EQ(rack_->HostTransport().GetBankCurrentEntry(64), 0);
    BProgramContainer* container = rack_->GetRack()->GetSlot(slot);
    // Only the container's kind is switched; the slot keeps its instrument. The kind alone decides
    // whether the query gives the playing entry or -1.
    container->slotKind = BProgramContainer::kKindBank;
    container->SetPlayingEntry(5);
    EXPECT_EQ(rack_->HostTransport().GetBankCurrentEntry(slot), 5);
    EXPECT_EQ(rack_->GetBankEntry(slot), 5) << "the bank headers ask the same";
    rack_->SetBankEntry(slot, 7);
    EXPECT_EQ(rack_->GetBankEntry(slot), 7);
    container->slotKind = BProgramContainer::kKindInstrument;
    // Only a bank takes an entry: an empty slot reads 0 and stays so.
    for (const int32_t other : {slot, slot + 1, -1, 64}) rack_->SetBankEntry(other, 3);
    // The entry 7 set while the slot was a bank no longer shows, because the kind is an instrument
    // again.
    EXPECT_EQ(rack_->GetBankEntry(slot), -1);
    EXPECT_EQ(rack_->GetBankEntry(slot + 1), 0);
    // Asks the container itself, since a stored 3 could stay hidden if the query answered 0 for an
    // empty slot without looking at the entry.
    EXPECT_EQ(rack_->GetRack()->GetSlot(slot + 1)->GetPlayingEntry(), 0);
}

// n = 1000: 769 magnitudes, then 231 of 1e-6; a held gate refuses the read
// and leaves the output as it was.
TEST_F(EngineStatusQueries, MorphResponseFillsItsBinsThenTheFloor)
{
    BDYXResponse& display = BEngineTestAccess::MorphDisplay(*rack_);
    // Odd bins are negative so that the read has to show magnitudes: bin 767 holds -0.25 and must
    // come out as 0.25, while the even bin 768 gives 0.5.
    for (int32_t i = 0; i < BDYXResponse::kBinCount; ++i)
        display.values[i] = i % 2 == 0 ? 0.5f : -0.25f;
    // The 7.0 matches neither a bin nor the floor, so an element the read skipped would show.
    std::vector<double> out(1000, 7.0);
    ASSERT_EQ(rack_->PanelQueries().GetMorphResponse(1000, out.data()), 0);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[767], 0.25);
    EXPECT_EQ(out[768], 0.5);
    for (size_t i = 769; i < out.size(); ++i)
        ASSERT_EQ(out[i], double(0.000001f)) << i;
    // With the gate taken here, the read returns -1 at once instead of waiting for it. Leave has
    // to follow, or the last read would be refused as well.
    ASSERT_TRUE(display.TryEnter());
    std::vector<double> busy(4, 7.0);
    EXPECT_EQ(rack_->PanelQueries().GetMorphResponse(4, busy.data()), -1);
    EXPECT_EQ(busy, std::vector<double>(4, 7.0));
    display.Leave();
    EXPECT_EQ(rack_->PanelQueries().GetMorphResponse(4, busy.data()), 0) << "the gate is open again";
}

// 1 all loaded, 3 none, 2 a mix: per instrument, and over a bank's two
// instruments; an empty slot, and an instrument position without one, 0.
TEST_F(EngineStatusQueries, SampleLoadStatesCombineOverTheSlot)
{
    const sample_signals::Signal tone(2, std::vector<float>(441, 0.25f));
    BZone* first = AddZone(tone);
    ASSERT_NE(first, nullptr);
    const int32_t index = program_->GetProgramIndex();
    EXPECT_EQ(rack_->GetSampleLoadState(index, false), 1);
    // The flag true asks for the whole slot that contains the index; adding 128 gives the same
    // position in the next slot.
    EXPECT_EQ(rack_->GetSampleLoadState(index + 128, true), 0) << "an empty slot";
    EXPECT_EQ(rack_->GetSampleLoadState(index + 1, false), 0) << "no instrument there";
    BProgram* second = rack_->GetRack()->CreateProgram(index + 1);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->AddGroup(), 0);
    ASSERT_NE(engine_test::AddSampleZone(*second, NewSample(tone), 0, 127), nullptr);
    // The flag on this instrument's only zone is enough to turn its answer from 1 to 3, and
    // clearing it below turns it back without loading anything.
    first->purged = 1;
    EXPECT_EQ(rack_->GetSampleLoadState(index, false), 3);
    EXPECT_EQ(rack_->GetSampleLoadState(index + 1, false), 1);
    EXPECT_EQ(rack_->GetSampleLoadState(index, true), 2) << "one unloaded and one loaded instrument";
    first->purged = 0;
    EXPECT_EQ(rack_->GetSampleLoadState(index, true), 1);
    // The zone samples are released through the second instrument, so this has to come before
    // RemoveProgram takes it out of the rack.
    engine_test::ReleaseZoneSamples(second);
    rack_->GetRack()->RemoveProgram(index + 1);
}

// The editors' zone values by code; a sampleless zone's end is its start;
// a fixed grid gives its unit and the automatic one -1; overlapping zones
// answer with the group of the zone that comes first.
TEST_F(EngineStatusQueries, ZoneValuesGridsAndLookups)
{
    const sample_signals::Signal tone(2, std::vector<float>(441, 0.25f));
    ASSERT_NO_FATAL_FAILURE(AddUnityGroups(2));
    BZone* sounding = AddZone(tone, 40, 70);
    ASSERT_NE(sounding, nullptr);
    sounding->rootKey = 52;
    sounding->lowVelocity = 10;
    sounding->fadeHighKey = 3;
    sounding->zoneVolume = 0.5f;
    sounding->sampleStart = 20;
    // The end is an offset from the sample's last frame: 441 - 41 = 400, which is the value
    // expected for code 15.
    sounding->sampleEnd = -41;
    sounding->uniqueID = 77;
    // This zone goes into group 1 and gets no sample. Its end therefore falls back to its start,
    // 12, and its length to 0.
    const int32_t empty = program_->AddZone(1);
    BZone* silent = program_->GetZone(empty);
    ASSERT_NE(silent, nullptr);
    silent->sampleStart = 12;
    silent->uniqueID = 78;
    const int32_t index = program_->GetProgramIndex();
    // Float values travel as their bit pattern in the integer answer, so 0.5f is expected as
    // 0x3F000000 and not as a rounded 0. Codes without a value, here 0 and 17, and a zone index
    // that doesn't exist, here 5, answer 0.
    const struct {
        int32_t zone, code, value;
    } rows[] = {
        {0, 1, 70}, {0, 2, 40}, {0, 3, 127}, {0, 4, 10}, {0, 5, 52}, {0, 7, 3},
        {0, 10, std::bit_cast<int32_t>(0.5f)}, {0, 12, std::bit_cast<int32_t>(1.0f)},
        {0, 14, 20}, {0, 15, 400}, {0, 16, 441}, {0, 17, 0}, {0, 0, 0},
        {empty, 15, 12}, {empty, 16, 0}, {5, 1, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(rack_->PanelQueries().GetZoneValue(index, row.zone, row.code), row.value)
            << row.zone << "/" << row.code;

    int32_t numerator = -1, denominator = -1;
    sounding->gridMode = BZone::kGridFixed;
    sounding->fixedUnitNum = 1;
    sounding->fixedUnitDenom = 8;
    EXPECT_EQ(rack_->PanelQueries().GetZoneFixedGrid(index, 0, numerator, denominator), 0);
    // One comparison covers both outputs: 1 * 100 + 8 = 108.
    EXPECT_EQ(numerator * 100 + denominator, 108);
    sounding->gridMode = BZone::kGridAuto;
    EXPECT_EQ(rack_->PanelQueries().GetZoneFixedGrid(index, 0, numerator, denominator), -1);
    // The refusal also resets the outputs; left alone they would still add up to 1 + 8 = 9.
    EXPECT_EQ(numerator + denominator, 0);

    // Over the full key range this zone overlaps the first one on keys 40 to 70. Key 50 at
    // velocity 64 fits both and gives group 0. Key 90, or velocity 5 under the first zone's low
    // limit of 10, fits only this one and gives group 1. A zone needs no sample to be found.
    silent->lowKey = 0;
    silent->highKey = 127;
    EXPECT_EQ(rack_->PanelQueries().FindGroupAtKeyVelocity(index, 50, 64), 0);
    EXPECT_EQ(rack_->PanelQueries().FindGroupAtKeyVelocity(index, 90, 64), 1);
    EXPECT_EQ(rack_->PanelQueries().FindGroupAtKeyVelocity(index, 50, 5), 1) << "below the first zone's velocities";
    EXPECT_EQ(rack_->PanelQueries().FindZoneIndexById(index, 78), empty);
    EXPECT_EQ(rack_->PanelQueries().FindZoneIndexById(index, 79), -1);
}

// A slot raises its changed flag when its bank plays another entry and when
// an instrument is added or removed; each change is taken once.
TEST_F(EngineStatusQueries, SlotChangedFlagIsTakenOncePerChange)
{
    const sample_signals::Signal tone(2, std::vector<float>(441, 0.25f));
    ASSERT_NE(AddZone(tone), nullptr);
    const int32_t index = program_->GetProgramIndex();
    const int32_t slot = index / 128;
    // The setup may already have raised the flag, so this call clears it and its answer is
    // ignored.
    rack_->TakeSlotChangedFlag(slot);
    EXPECT_FALSE(rack_->TakeSlotChangedFlag(slot));
    BProgram* second = rack_->GetRack()->CreateProgram(index + 1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(rack_->TakeSlotChangedFlag(slot)) << "an instrument added";
    EXPECT_FALSE(rack_->TakeSlotChangedFlag(slot));
    BProgramContainer* container = rack_->GetRack()->GetSlot(slot);
    container->slotKind = BProgramContainer::kKindBank;
    rack_->SetBankEntry(slot, 1);
    EXPECT_EQ(rack_->HostTransport().GetBankCurrentEntry(slot), 1);
    EXPECT_TRUE(rack_->TakeSlotChangedFlag(slot)) << "another bank entry";
    EXPECT_FALSE(rack_->TakeSlotChangedFlag(slot));
    EXPECT_FALSE(rack_->TakeSlotChangedFlag(slot + 1)) << "an empty slot";
    EXPECT_FALSE(rack_->TakeSlotChangedFlag(64));
    container->slotKind = BProgramContainer::kKindInstrument;
    container->SetPlayingEntry(0);
    rack_->GetRack()->RemoveProgram(index + 1);
    EXPECT_TRUE(rack_->TakeSlotChangedFlag(slot)) << "an instrument removed";
}

// Stepping through the rack skips empty slots and wraps; with one used
// slot every step stays on it; the page follows the slot and the chosen
// instrument's panel is rebuilt.
TEST_F(EngineStatusQueries, AdjacentSlotSelectionSkipsEmptySlots)
{
    const int32_t used = program_->GetProgramIndex() / 128;
    BBank& rack = *rack_->GetRack();
    // Stepping starts from singleViewSlot, so it is set before the first step.
    rack.singleViewSlot = used;
    EXPECT_EQ(rack_->HostTransport().SelectAdjacentSlot(1), used) << "the only used slot";
    EXPECT_EQ(rack_->HostTransport().SelectAdjacentSlot(-1), used);
    EXPECT_EQ(rack_->HostTransport().SelectAdjacentSlot(0), used);
    // Twenty slots further, wrapped at 64, is never on the same page of 16, so the page check
    // below can't pass by accident. From slot 0 it is slot 20 on page 1.
    const int32_t other = (used + 20) % 64;
    BProgram* program = rack.CreateProgram(other * 128);
    ASSERT_NE(program, nullptr);
    // Cleared by hand, so that the 1 read after the step can only come from the selection.
    program->perfViewRebuild.store(0);
    EXPECT_EQ(rack_->HostTransport().SelectAdjacentSlot(1), other);
    EXPECT_EQ(rack.rackPage, other / 16);
    EXPECT_EQ(program->perfViewRebuild.load(), 1) << "the instrument's panel is rebuilt for the view";
    EXPECT_EQ(rack_->HostTransport().SelectAdjacentSlot(1), used) << "wrapped";
    EXPECT_EQ(rack_->HostTransport().SelectAdjacentSlot(-1), other) << "backward, wrapped";
    rack.RemoveProgram(other * 128);
    // The view is left on a slot that no longer holds an instrument. A step of 0 keeps a used slot
    // but moves on from an empty one.
    rack.singleViewSlot = other;
    EXPECT_EQ(rack_->HostTransport().SelectAdjacentSlot(0), used) << "an emptied slot is passed";
}

// A loop's tune as octaves and text; the slice answers by flag; loops
// outside 0..7 and zones without a sample or table give the refusals.
TEST_F(EngineStatusQueries, LoopTunesAndSliceQueries)
{
    const sample_signals::Signal tone(2, std::vector<float>(441, 0.25f));
    BZone* zone = AddZone(tone);
    ASSERT_NE(zone, nullptr);
    const int32_t empty = program_->AddZone(0);
    const int32_t index = program_->GetProgramIndex();
    // The tune is a frequency ratio. The query gives its base-2 logarithm as octaves and the ratio
    // itself as text: 2.0 becomes 1 octave and "2.00", and the untouched loop 0 has ratio 1, so 0
    // octaves and "1.00".
    zone->loops.GetLoop(1)->tune = 2.0f;
    float octaves = -9.0f;
    char text[16] = "x";
    EXPECT_EQ(rack_->PanelQueries().GetZoneLoopTune(index, 0, 1, octaves, text, sizeof text), 0);
    EXPECT_FLOAT_EQ(octaves, 1.0f);
    EXPECT_STREQ(text, "2.00");
    EXPECT_EQ(rack_->PanelQueries().GetZoneLoopTune(index, 0, 0, octaves, text, sizeof text), 0);
    EXPECT_FLOAT_EQ(octaves, 0.0f);
    EXPECT_STREQ(text, "1.00");
    for (const int32_t loop : {8, -1})
        EXPECT_EQ(rack_->PanelQueries().GetZoneLoopTune(index, 0, loop, octaves, text, sizeof text), -1) << loop;
    EXPECT_EQ(rack_->PanelQueries().GetZoneLoopTune(index, empty, 0, octaves, text, sizeof text), -1) << "no sample";
    // The refusal leaves an empty text, so a caller that ignores the result doesn't show the
    // "1.00" of loop 0.
    EXPECT_STREQ(text, "");

    // Filled beforehand to prove that the call replaces the list and doesn't append to it.
    std::vector<int32_t> zones{7, 7};
    EXPECT_EQ(rack_->PanelQueries().GetSliceCount(index, 0), -1) << "no table";
    EXPECT_EQ(rack_->PanelQueries().GetFirstMarkedSlice(index, 0), -1);
    EXPECT_EQ(rack_->PanelQueries().CountFlaggedSlices(index, 0), 0);
    EXPECT_EQ(rack_->PanelQueries().ListZonesWithSlices(index, zones), 0);
    EXPECT_TRUE(zones.empty());
    // The last member holds the flag bits. Bit 4 is set in slices 0 and 2 (4 and 12), bit 8 in
    // slices 2 and 3 (12 and 8). The first marked slice is 2, so the mark is bit 8. The flagged
    // count is 2 although three slices have flags, so it tests a single bit and not for any flag.
    zone->slices = SliceTable{{0, 0.0f, 4}, {100, 100.0f, 0}, {200, 200.0f, 12}, {300, 300.0f, 8}};
    EXPECT_EQ(rack_->PanelQueries().GetSliceCount(index, 0), 4);
    EXPECT_EQ(rack_->PanelQueries().GetFirstMarkedSlice(index, 0), 2);
    EXPECT_EQ(rack_->PanelQueries().CountFlaggedSlices(index, 0), 2);
    const bool flag4[] = {true, false, true, false};
    for (int32_t slice = 0; slice < 4; ++slice)
        EXPECT_EQ(rack_->PanelQueries().SliceHasFlag4(index, 0, slice), flag4[slice]) << slice;
    // Slice numbers outside the table, here 4 and -1, read as not flagged.
    EXPECT_FALSE(rack_->PanelQueries().SliceHasFlag4(index, 0, 4));
    EXPECT_FALSE(rack_->PanelQueries().SliceHasFlag4(index, 0, -1));
    // The list holds zone indices, and the zone without a table is left out.
    EXPECT_EQ(rack_->PanelQueries().ListZonesWithSlices(index, zones), 1);
    EXPECT_EQ(zones, std::vector<int32_t>{0});
    EXPECT_EQ(rack_->PanelQueries().GetSliceCount(index, empty), -1) << "no sample";
    EXPECT_EQ(rack_->PanelQueries().GetSliceCount(index + 1, 0), -1) << "no instrument";
    zone->slices.clear();
}

} // namespace engine_status_queries_test
