// The effects of the rack's output channels and the latency compensation
// that lines every output up with the latest one: how the pairs are rebuilt
// and copied, and when the compensation is heard through the host's render.

#include "engine/effects/BEffectCreation.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/FixedLatencyEffect.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace output_latency_test {

using engine_test::FixedLatencyEffect;

// Types that stand for effects of a fixed latency in these tests.
constexpr int32_t kLate64 = BParFX::kLimiter;
constexpr int32_t kLate128 = BParFX::kInverter;
// An effect without latency, unlike type 0: the slot holds objects whose copies can be counted
// while the output's latency stays 0.
constexpr int32_t kLate0 = BParFX::kShaper;

// Counts single effect objects, not pairs: an output slot holds one in mainSlots and one in
// secondSlots, so filling one slot adds 2. SetUp sets it back to 0 for each test.
int32_t gCreated = 0;

// The creator gets only the slot and its block, so the latency is a template argument: each
// latency becomes a function of its own that fits the creator table.
template <int32_t Latency>
void createCounted(BModuleSlot& slot, const BParFX& block)
{
    engine_test::CreateFixedLatencyEffect<Latency>(slot, block);
    ++gCreated;
}

// The cast is unchecked, so the slot must have been filled by one of the creators this fixture
// installs. An empty slot gives null, which the callers here would dereference.
FixedLatencyEffect* effectIn(const BModuleSlot& slot)
{
    return static_cast<FixedLatencyEffect*>(slot.object);
}

// First frame at or above -60 dB of full scale, or -1.
int32_t onsetOf(const std::vector<float>& channel, size_t from = 0)
{
    // -60 dB is 10^(-3) = 0.001 of full scale, far below the click's 0.5, so an attenuated click
    // still counts as an onset.
    const double threshold = std::pow(10.0, -60.0 / 20.0);
    // A start at or beyond the end of the channel skips the loop and gives -1, the same as
    // silence.
    for (size_t i = from; i < channel.size(); ++i)
        if (std::fabs(channel[i]) >= threshold)
            return static_cast<int32_t>(i);
    return -1;
}

class OutputLatencyTest : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        gCreated = 0;
        // Each call hands back the creator it replaces. The order in previous_ (64, 128, 0 frames)
        // must match the one TearDown restores by.
        previous_[0] = SetEffectCreatorForTesting(kLate64, &createCounted<64>);
        previous_[1] = SetEffectCreatorForTesting(kLate128, &createCounted<128>);
        previous_[2] = SetEffectCreatorForTesting(kLate0, &createCounted<0>);
    }
    void TearDown() override
    {
        // The base goes down while the counting creators are still installed; the table is
        // restored only after that.
        HostedGroupTest::TearDown();
        // The types' own effects come back for the tests that follow.
        SetEffectCreatorForTesting(kLate64, previous_[0]);
        SetEffectCreatorForTesting(kLate128, previous_[1]);
        SetEffectCreatorForTesting(kLate0, previous_[2]);
    }

    BEffectCreator previous_[3] = {};

    // Program 0 plays a one-frame click at every key; outputs 0 to 5 stereo.
    void MakeClickRack()
    {
        // A failed ASSERT in a helper only returns from that helper, so the wrapper is needed to
        // stop here as well.
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NE(AddZone(Click()), nullptr);
        program_->RebuildKeyZoneTable();
        for (int32_t o = 1; o <= 5; ++o)
            Outputs().partitions[o].numChannels = 2;
    }

    static sample_signals::Signal Click()
    {
        std::vector<float> click(64, 0.0f);
        // A single frame that is not zero makes the arrival exact to the frame; a sound with a
        // slope would cross the threshold at a frame that depends on its level.
        click[0] = 0.5f;
        return {click, click};
    }

    BOutputConfiguration& Outputs() { return rack_->GetRack()->GetOutputConfiguration(); }
    BBank& Rack() { return *rack_->GetRack(); }
    BOutputConfiguration::OutputPartition& Output(int32_t o) { return Outputs().partitions[o]; }

    // Writes the parameter block only; the effect objects follow at the next UpdateOutputEffects.
    // Type 0 leaves the slot without an effect.
    void SetType(int32_t output, int32_t slot, int32_t type)
    {
        BParFX& block = Output(output).effects[slot];
        // The defaults come first, as they would overwrite a type set before them.
        block.SetDefaults();
        block.effectType = type;
    }
    // What the type setter does between two blocks, without stopping a host
    // that renders on this thread.
    void Edit(int32_t output, int32_t slot, int32_t type)
    {
        SetType(output, slot, type);
        // The update builds from the parameter block, so the block has to carry the new type by
        // now.
        Rack().UpdateOutputEffects(false, false, true, output, slot, true);
    }

    // Frames from each note-on to the click it plays on output 0's left channel.
    std::vector<int32_t> ClickArrivals(const std::vector<int32_t>& noteFrames, int32_t frames, uint32_t length,
                                       const std::function<void(int32_t)>& before = {})
    {
        std::vector<Event> events;
        for (int32_t at : noteFrames) {
            // The note-off comes one frame after the note-on, so no key is still held when a later
            // note plays the same key.
            events.push_back({at, 0x90, 60, 127});
            events.push_back({at + 1, 0x80, 60, 0});
        }
        const sample_signals::Signal out = Play(events, frames, int32_t(length), before);
        std::vector<int32_t> arrivals;
        for (int32_t at : noteFrames) {
            // The search begins at the note's own frame and takes the first click after it. Notes
            // must therefore lie further apart than the latency, or a late click of one note would
            // be taken for the next one's.
            const int32_t onset = onsetOf(out[0], size_t(at));
            // A missing click stays -1 instead of becoming -1 - at, so callers can tell it from an
            // arrival.
            arrivals.push_back(onset < 0 ? -1 : onset - at);
        }
        return arrivals;
    }
};

TEST_F(OutputLatencyTest, EveryOutputArrivesAsLateAsTheLatestOutputsEffects)
{
    struct Case {
        const char* name;
        int32_t output0Type;  // slot 0 of output 0
        int32_t output5Type;  // slot 2 of output 5
        int32_t extra;        // frames later than without effects
    };
    // In the last row output 0's own effect gives 64 of the 128 frames and its ring the other 128
    // - 64 = 64. The sum is the largest latency, not 64 + 128.
    const Case cases[] = {
        {"none", 0, 0, 0},
        {"own effect only", kLate64, 0, 64},
        {"another output's effect", 0, kLate128, 128},
        {"both: the ring makes up the difference", kLate64, kLate128, 128},
    };
    // Taken once, from the case without effects at a length of 17, and then used for the other
    // lengths too: the arrival must not depend on the host's buffer size.
    int32_t baseline = -1;
    for (uint32_t length : {17u, 100u, 441u}) {
        for (const Case& c : cases) {
            // A new rack for each case, so no effect or ring content of the case before is left in
            // it.
            ASSERT_NO_FATAL_FAILURE(MakeClickRack());
            Edit(0, 0, c.output0Type);
            Edit(5, 2, c.output5Type);
            const std::vector<int32_t> arrivals = ClickArrivals({300}, 1200, length);
            // Stops before a missing click could be compared with the baseline, or leave it unset
            // for the cases that follow.
            ASSERT_GE(arrivals[0], 0) << c.name << " at " << length;
            if (baseline < 0)
                baseline = arrivals[0];
            EXPECT_EQ(arrivals[0], baseline + c.extra) << c.name << " at " << length;
            EXPECT_EQ(Rack().maxOutputLatency, std::max(c.output0Type == kLate64 ? 64 : 0,
                                                         c.output5Type == kLate128 ? 128 : 0));
            engine_test::ReleaseZoneSamples(program_);
        }
    }
}

TEST_F(OutputLatencyTest, ALatencyChangeWhileRenderingKeepsOutputsLinedUpFromTheNextBlock)
{
    ASSERT_NO_FATAL_FAILURE(MakeClickRack());
    Edit(0, 0, kLate64);
    Edit(5, 2, kLate128);
    int32_t baseline = 0;
    {
        // Output 0's own effect goes: its ring now delays by the whole 128.
        const std::vector<int32_t> arrivals = ClickArrivals({200, 2000}, 3000, 33, [&](int32_t at) {
            // The range is one block wide, so the edit happens once: with blocks of 33 frames it
            // is the one that starts at 31 * 33 = 1023, between the two notes.
            if (at >= 1000 && at < 1033)
                Edit(0, 0, 0);
        });
        // The note at 200 is late by 64 from the effect and 64 from the ring, the note at 2000 by
        // 128 from the ring alone, so both arrive equally late.
        EXPECT_EQ(arrivals[0], arrivals[1]);
        // Both arrivals contain the full 128 frames, so taking them off leaves the delay the path
        // has without effects.
        baseline = arrivals[0] - 128;
    }
    // Output 5's effect goes from 128 to 64 frames: everything is 64 late.
    const std::vector<int32_t> arrivals = ClickArrivals({200}, 1000, 33, [&](int32_t at) {
        // Only the first block matches, so the change is made before any audio of this render,
        // well ahead of the note at 200.
        if (at == 0)
            Edit(5, 2, kLate64);
    });
    EXPECT_EQ(arrivals[0], baseline + 64);
    EXPECT_EQ(Rack().maxOutputLatency, 64);
}

TEST_F(OutputLatencyTest, WhileTheLatencyFlagIsUpOutputsPassUndelayedAndTheirRingsStill)
{
    ASSERT_NO_FATAL_FAILURE(MakeClickRack());
    // Measured before any effect exists, so it is the plain delay of the path.
    const int32_t undelayed = ClickArrivals({100}, 500, 100)[0];
    Edit(5, 2, kLate128);
    // As between the raise and the lower of the flag around a resize.
    Rack().latencyUpdate = 1;
    // Output 0 has no effect of its own, so its ring alone would have to supply the 128 frames
    // that output 5 asks for.
    BMultiChannelDelayBuffer& ring = *Rack().GetDelayBuffer(0);
    const int32_t position = ring.position;
    EXPECT_EQ(ClickArrivals({100}, 500, 100)[0], undelayed);
    EXPECT_EQ(ring.position, position);
    // No valid frames means the audio that passed was not stored either, so nothing old can come
    // out of the ring once the delay resumes.
    EXPECT_EQ(ring.validFrames, 0);
    Rack().latencyUpdate = 0;
    // Lowering the flag is enough: the full delay is back without another update of the effects.
    EXPECT_EQ(ClickArrivals({100}, 500, 100)[0], undelayed + 128);
}

TEST_F(OutputLatencyTest, AnInstrumentsOwnChainLatencyIsMatchedByTheOthersEvents)
{
    ASSERT_NO_FATAL_FAILURE(MakeClickRack());
    BProgram* late = Rack().CreateProgram(128);
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(late->AddGroup(), 0);
    late->outputChannelCount = 2;
    late->volume = 1.0f;
    late->GetGroup(0)->volume = 1.0f;
    // Straight routing, channel 0 to 0 and 1 to 1, so the left output carries this instrument's
    // click as it does the other's.
    for (int32_t c = 0; c < 2; ++c)
        rack_->GetVoiceRenderer().SetRoutingCode(late->GetProgramIndex(), 0, c, c, 4);
    ASSERT_NE(engine_test::AddSampleZone(*late, NewSample(Click())), nullptr);
    late->RebuildKeyZoneTable();
    BParFX* block = late->mainBus.effects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = kLate64;
    // ResetSlot gave only a parameter block; this call makes the effect from it and brings the
    // chain's latency up to date, which the next two checks read.
    late->RecreateEffectInChain(false, false, true, -1, true);
    ASSERT_EQ(late->mainBus.latency, 64);
    ASSERT_EQ(rack_->GetEventStage().GetMaxLatency(), 64);
    // The chain's compensation ring follows the instrument's latency; a
    // second look finds it sized already.
    BMultiChannelDelayBuffer& compensation = late->mainBus.delayBuffer;
    EXPECT_EQ(compensation.frames, BMultiChannelDelayBuffer::LengthFor(64));
    EXPECT_EQ(compensation.channels, 2);
    // The result counts samples over both channels: 2 times the ring's length in frames.
    EXPECT_EQ(late->mainBus.UpdateCompensationRing(), 2 * BMultiChannelDelayBuffer::LengthFor(64));

    // Slot 0 hears MIDI channel 1, slot 1 channel 2.
    const std::vector<Event> events = {{150, 0x90, 60, 127}, {151, 0x80, 60, 0},
                                       {1150, 0x91, 60, 127}, {1151, 0x81, 60, 0}};
    // A length of 1 makes each frame a block of its own, so events and delays cross a block border
    // at every frame.
    for (uint32_t length : {1u, 100u}) {
        const sample_signals::Signal out = Play(events, 2400, int32_t(length));
        // A missing click would give -1 - 150 = -151, which the check against 64 below catches.
        const int32_t first = onsetOf(out[0], 150) - 150;
        const int32_t second = onsetOf(out[0], 1150) - 1150;
        // At least 64, not exactly, since the path may have a delay of its own; the equality below
        // is what shows that both instruments line up.
        EXPECT_GE(first, 64) << length;
        EXPECT_EQ(first, second) << length;
    }
    // This instrument is local to the test, so its zones have to let go of their samples here.
    engine_test::ReleaseZoneSamples(late);
}

// The table of rebuilds, without a render running: every task runs at once.
class OutputEffectsUpdateTest : public OutputLatencyTest {
protected:
    void SetUp() override
    {
        OutputLatencyTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeClickRack());
    }
};

TEST_F(OutputEffectsUpdateTest, AnOutputWithoutChannelsIsSkippedAndCountsForNoLatency)
{
    // The slot is given the longer latency on purpose: if this output were counted, the largest
    // latency would be 128 and not the 64 of output 3.
    Output(7).numChannels = 0;
    SetType(7, 0, kLate128);
    SetType(3, 1, kLate64);
    // An output and slot of -1 mean all of them.
    Rack().UpdateOutputEffects(false, false, true, -1, -1, true);
    EXPECT_EQ(Output(7).mainSlots[0].object, nullptr);
    EXPECT_EQ(Output(7).latency, 0);
    ASSERT_TRUE(Output(3).mainSlots[1].IsLive());
    ASSERT_TRUE(Output(3).secondSlots[1].IsLive());
    EXPECT_EQ(Output(3).latency, 64);
    EXPECT_EQ(Rack().maxOutputLatency, 64);
    // Every output's ring holds the largest delay and a block.
    EXPECT_EQ(Rack().GetDelayBuffer(0)->frames, BMultiChannelDelayBuffer::LengthFor(64));
    EXPECT_EQ(Rack().GetDelayBuffer(0)->channels, 2);
    EXPECT_FALSE(Rack().GetDelayBuffer(7)->HasStorage());
}

TEST_F(OutputEffectsUpdateTest, RingsAreResizedOnlyWhenTheLargestLatencyChanges)
{
    struct Step {
        int32_t type;
        int32_t maxLatency;
        bool resized;
    };
    // The largest latency goes 0 to 64, to 0, to 128 and then stays at 128, so only the last step
    // must leave the ring alone.
    const Step steps[] = {{kLate64, 64, true}, {kLate0, 0, true}, {kLate128, 128, true}, {kLate128, 128, false}};
    for (const Step& step : steps) {
        BMultiChannelDelayBuffer& ring = *Rack().GetDelayBuffer(1);
        // A read position away from 0 shows whether the ring was set anew.
        if (ring.IsUsable())
            ring.ReadOut(nullptr, 5);
        const int32_t positionBefore = ring.position;
        Edit(5, 2, step.type);
        EXPECT_EQ(Rack().maxOutputLatency, step.maxLatency);
        EXPECT_EQ(ring.frames, BMultiChannelDelayBuffer::LengthFor(step.maxLatency));
        // A resize sets the position back to 0. If it was 0 before, as with a ring that could not
        // be read yet, a resize cannot be seen in it and equality is expected anyway.
        EXPECT_EQ(ring.position == positionBefore, !step.resized || positionBefore == 0) << step.maxLatency;
        // The update raises the flag around a resize and must have lowered it by the time it
        // returns, or the outputs would stay undelayed.
        EXPECT_EQ(Rack().latencyUpdate, 0);
    }
}

TEST_F(OutputEffectsUpdateTest, AnEditOfOneSlotWithAllLeavesItsCopyToTheRenderAndCopiesTheRestNow)
{
    SetType(5, 1, kLate64);
    SetType(5, 2, kLate0);
    Rack().UpdateOutputEffects(false, false, true, -1, -1, true);
    BOutputConfiguration::OutputPartition& output = Output(5);
    output.chainActive = 1;  // audio arrives at the output
    const int32_t copiesBefore = effectIn(output.secondSlots[2])->stateCopies;
    // The last argument asks for a visit of all outputs after the edit of this one slot.
    Rack().UpdateOutputEffects(false, false, true, 5, 2, true);
    // One bit for each slot: slot 2 is 1 << 2 = 4.
    EXPECT_EQ(output.pendingCopies.load(), 1u << 2);
    // The visit of all outputs after it copies every slot through a task.
    EXPECT_EQ(effectIn(output.secondSlots[2])->stateCopies, copiesBefore + 1);
}

TEST_F(OutputEffectsUpdateTest, TwoDeferredEditsOfOneOutputBothGetTheirStateCopies)
{
    SetType(0, 1, kLate64);
    SetType(0, 2, kLate0);
    Rack().UpdateOutputEffects(false, false, true, -1, -1, true);
    BOutputConfiguration::OutputPartition& output = Output(0);
    output.chainActive = 1;
    const int32_t before1 = effectIn(output.secondSlots[1])->stateCopies;
    const int32_t before2 = effectIn(output.secondSlots[2])->stateCopies;
    // Without the visit of all outputs, the copies are left to the render alone.
    Rack().UpdateOutputEffects(false, false, true, 0, 1, false);
    Rack().UpdateOutputEffects(false, false, true, 0, 2, false);
    // The second edit must add its bit to the first one's, 2 | 4 = 6; overwriting the mask would
    // lose the copy of slot 1.
    EXPECT_EQ(output.pendingCopies.load(), (1u << 1) | (1u << 2));
    EXPECT_EQ(effectIn(output.secondSlots[1])->stateCopies, before1);
    // The render's next block of the output, which has host channels.
    ASSERT_TRUE(host_->renderBuffer(100));
    EXPECT_EQ(output.pendingCopies.load(), 0);
    // Exactly one more copy each: the render takes the bits as it copies, so a slot is not copied
    // again for the same edit.
    EXPECT_EQ(effectIn(output.secondSlots[1])->stateCopies, before1 + 1);
    EXPECT_EQ(effectIn(output.secondSlots[2])->stateCopies, before2 + 1);
}

TEST_F(OutputEffectsUpdateTest, ForceRebuildsAPairWhoseTypeIsUnchanged)
{
    SetType(2, 3, kLate64);
    Rack().UpdateOutputEffects(false, false, true, -1, -1, true);
    // One pair, so two objects.
    ASSERT_EQ(gCreated, 2);
    Rack().UpdateOutputEffects(false, false, true, -1, -1, true);
    // The type is unchanged, so both objects are kept and none is made.
    EXPECT_EQ(gCreated, 2);
    // The first argument forces the rebuild: two new objects bring the count to 4.
    Rack().UpdateOutputEffects(true, false, true, -1, -1, true);
    EXPECT_EQ(gCreated, 4);
    EXPECT_TRUE(Output(2).mainSlots[3].IsLive());
    EXPECT_TRUE(Output(2).secondSlots[3].IsLive());
    EXPECT_EQ(Output(2).latency, 64);
}

TEST_F(OutputEffectsUpdateTest, AnOutputWithoutSignalIsUpdatedWithoutItsLockAndCopiesAtOnce)
{
    SetType(4, 0, kLate64);
    Rack().UpdateOutputEffects(false, false, true, -1, -1, true);
    BOutputConfiguration::OutputPartition& output = Output(4);
    output.chainActive = 0;
    const int32_t before = effectIn(output.secondSlots[0])->stateCopies;
    // Held elsewhere: an update that waited for it would never return.
    ASSERT_TRUE(output.lock.TryLockOnce());
    // The update runs on this thread, which holds the lock itself.
    Rack().UpdateOutputEffects(false, false, true, 4, 0, false);
    output.lock.Unlock();
    // With no signal no render would come to take a pending bit, so the copy is made within the
    // update.
    EXPECT_EQ(output.pendingCopies.load(), 0);
    EXPECT_EQ(effectIn(output.secondSlots[0])->stateCopies, before + 1);
}

TEST_F(OutputEffectsUpdateTest, TheTypeSetterRefusesWhatNoOutputSlotTakes)
{
    struct Case {
        int32_t output, slot, type;
    };
    Output(9).numChannels = 0;
    // Four types that are refused in a valid slot, then an output past the end, a negative one,
    // the first slot past the last (3), and an output without channels.
    for (const Case& c : {Case{0, 0, BParFX::kDYX}, Case{0, 0, BParFX::kSurroundPanner},
                          Case{0, 0, BParFX::kSendLevels}, Case{0, 0, BParFX::kGainer}, Case{128, 0, kLate64},
                          Case{-1, 0, kLate64}, Case{0, 4, kLate64}, Case{9, 0, kLate64}})
        EXPECT_EQ(Rack().SetOutputEffectType(c.output, c.slot, c.type, 0), -1)
            << c.output << "/" << c.slot << "/" << c.type;
    // The refusals come before anything is built.
    EXPECT_EQ(gCreated, 0);
    // Slot 3 is the last one, so it marks the border to the refused 4.
    EXPECT_EQ(Rack().SetOutputEffectType(0, 3, kLate64, 0), 0);
    EXPECT_EQ(gCreated, 2);
}

TEST_F(OutputEffectsUpdateTest, ARackClearTakesEveryOutputEffectOut)
{
    SetType(0, 0, kLate64);
    SetType(5, 2, kLate128);
    Rack().UpdateOutputEffects(false, false, true, -1, -1, true);
    ASSERT_EQ(Rack().maxOutputLatency, 128);
    // The clear empties the instrument slots too.
    engine_test::ReleaseZoneSamples(program_);
    // The clear takes the instrument away, so the fixture must not keep a pointer to it for its
    // teardown.
    program_ = nullptr;
    Rack().ResetToEmpty();
    for (int32_t o : {0, 5})
        for (int32_t s = 0; s < BOutputConfiguration::kEffectSlots; ++s)
            EXPECT_EQ(Output(o).mainSlots[s].object, nullptr);
    EXPECT_EQ(Rack().maxOutputLatency, 0);
    // With no latency left to make up, the ring's memory is given back as well.
    EXPECT_FALSE(Rack().GetDelayBuffer(0)->HasStorage());
}

} // namespace output_latency_test
