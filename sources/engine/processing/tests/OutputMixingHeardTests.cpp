// An instrument's way to the engine outputs heard through the host's render
// entry: a bus's volume, a bank program's volume and pan, and send effects
// routed straight to an engine output.

#include "engine/effects/BEffectCreation.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/FixedLatencyEffect.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace output_mixing_heard {

using engine_test::FixedLatencyEffect;
using sample_signals::Signal;

// Serves as the phaser's creator in the last test. The effect is given zero latency because that
// test compares the send with the dry signal frame by frame, and a delay of even one frame would
// shift every sample against its reference.
void CreatePassSend(BModuleSlot& slot, const BParFX&)
{
    slot.Create<FixedLatencyEffect>(GetGlobalEnginePool());
    if (auto* effect = static_cast<FixedLatencyEffect*>(slot.object))
        effect->SetLatencyFrames(0);
}

// Root mean square of the channel from frame `from` to its end. `from` must be below the channel's
// size: at the size itself the division is 0 by 0, and beyond it the unsigned subtraction wraps.
double Rms(const std::vector<float>& channel, size_t from)
{
    double sum = 0.0;
    for (size_t f = from; f < channel.size(); ++f)
        sum += double(channel[f]) * channel[f];
    return std::sqrt(sum / double(channel.size() - from));
}

class OutputMixingHeard : public engine_test::HostedGroupTest {
protected:
    // Called once per case, so volumes, pans and sounding voices set for one case do not reach the
    // next. The samples are released through program_ before the group is made anew.
    void MakeFresh(float rate = 44100.0f)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(rate, Open::kAtHostRate);
    }

    // Rack slot 0 as a bank whose current program is the test's; the bank's
    // own gain at unity.
    BProgramContainer& MakeBank()
    {
        // Call this after MakeFresh, since the slot belongs to the rack in use at that moment.
        // Unity gain and centre pan leave the program's own volume and pan as what the tests
        // measure.
        BProgramContainer& bank = *rack_->GetRack()->GetSlot(0);
        bank.slotKind = BProgramContainer::kKindBank;
        bank.volume = 1.0f;
        bank.pan = 0.0f;
        return bank;
    }
};

TEST_F(OutputMixingHeard, ABusAtHalfGainRendersSixDecibelsBelowTheDirectPath)
{
    const Signal signal = sample_signals::MakeSignal(6000);
    for (uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        Signal heard[2];
        for (int32_t viaBus = 0; viaBus < 2; ++viaBus) {
            ASSERT_NO_FATAL_FAILURE(MakeFresh());
            AddZone(signal);
            constexpr int32_t kBus = 5;
            // Set in both passes, so the group's output is the one difference between them. The
            // direct pass must not pick up this volume, or the ratio would come out near 0 dB.
            program_->GetBus(kBus)->volume = 0.5f;
            if (viaBus == 1)
                Group().output = BVoice::kDestinationBusBase + kBus;
            NoteOn(0);
            heard[viaBus] = Render(4000, length);
        }
        for (size_t c = 0; c < 2; ++c) {
            // Half gain is 20 * log10(0.5) = -6.0206 dB. The first 100 frames are left out of both
            // levels.
            const double db = 20.0 * std::log10(Rms(heard[1][c], 100) / Rms(heard[0][c], 100));
            EXPECT_NEAR(db, -6.0206, 0.01) << "channel " << c;
        }
    }
}

// Each starting volume lies within 0.1 % of its target: 0.5004 against 0.5 is 0.08 % off. The
// output must be the target times the unity render from frame 0. Scaling by 0.5004 instead would
// miss by 0.0004 of the sample, far above the 1e-7 allowed for all but the faintest samples.
TEST_F(OutputMixingHeard, ABankProgramWithinATenthOfAPercentOfItsVolumeIsScaledByTheTarget)
{
    struct Case {
        float target, current;
    };
    const Signal signal = sample_signals::MakeSignal(3000);
    ASSERT_NO_FATAL_FAILURE(MakeFresh());
    AddZone(signal);
    MakeBank();
    NoteOn(0);
    // The reference runs through the bank as well, so the cases differ from it in the program's
    // volume alone.
    const Signal unity = Render(1000, 100);
    for (const Case& c : {Case{1.0f, 0.9995f}, Case{0.5f, 0.5004f}, Case{0.25f, 0.2498f}}) {
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.target);
        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        AddZone(signal);
        MakeBank();
        program_->volume = c.target;
        program_->currentVolume = c.current;
        program_->outputStarted = 1;
        NoteOn(0);
        const Signal out = Render(1000, 100);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < 1000; ++f)
                ASSERT_NEAR(out[ch][f], c.target * unity[ch][f], 1e-7) << "frame " << f;
    }
}

TEST_F(OutputMixingHeard, ABankProgramsPanFromLeftToRightTakesFortyEightHundredFramesAt48kHz)
{
    for (uint32_t length : {33u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFresh(48000.0f));
        AddZone(sample_signals::Constant(20000, 0.5f));
        MakeBank();
        program_->pan = 1.0f;
        program_->currentPan = -1.0f;
        // Starting the volume at its target keeps a volume glide out of the measurement, leaving
        // the pan as the one value that moves.
        program_->currentVolume = program_->volume;
        program_->outputStarted = 1;
        NoteOn(0);
        const Signal out = Render(6000, length);
        // The pan is still far left at frame 10, so the left side is at full level and can stand
        // as the reference for both channels.
        const float level = out[0][10];
        ASSERT_GT(level, 0.1f);
        // Linear balance: the right side opens over the first half, the left
        // one closes over the second.
        size_t rightOpen = 0, leftShut = 0;
        // The bound ends the search on a side that never opens. The index is then the render's
        // length, 6000, and the check against 2400 fails.
        while (rightOpen < out[1].size() && out[1][rightOpen] < level * (1.0f - 1e-5f))
            ++rightOpen;
        while (leftShut < out[0].size() && out[0][leftShut] > level * 1e-5f)
            ++leftShut;
        EXPECT_NEAR(double(rightOpen), 2400.0, 1.0);
        EXPECT_NEAR(double(leftShut), 4800.0, 1.0);
        // The pan moves by 2 / 4800 per frame. At frame 1200 it is -0.5, where the right side is
        // half open, and at frame 3600 it is +0.5, where the left side is half closed.
        EXPECT_NEAR(out[1][1200], 0.5f * level, 1e-3f * level);
        EXPECT_NEAR(out[0][3600], 0.5f * level, 1e-3f * level);
    }
}

// A musician turns an instrument down between two notes: the second note
// starts at the new volume, not at the old one gliding down.
TEST_F(OutputMixingHeard, AnInstrumentTurnedDownWhileSilentStartsItsNextNoteAtTheNewVolume)
{
    for (uint32_t length : {1u, 17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFresh(48000.0f));
        AddZone(sample_signals::Constant(6000, 0.5f));
        program_->volume = 1.0f;
        // Note-on and note-off within the first buffer of 441.
        const std::vector<Event> note = {{0, 0x90, 60, 100}, {300, 0x80, 60, 0}};
        const Signal loud = Play(note, 12000, int32_t(length));
        ASSERT_LT(std::fabs(loud[0].back()), 1e-6f) << "the first note has ended";
        // No MakeFresh comes between the two notes, so the second one meets whatever volume state
        // the first left behind.
        program_->volume = 0.0215f; // -33.35 dB
        const Signal soft = Play(note, 12000, int32_t(length));
        // The level is taken over the first 200 frames, about 4 ms at 48 kHz, because a glide down
        // from the old volume would be loudest there.
        const auto level = [](const Signal& s) {
            double sum = 0.0;
            for (size_t f = 0; f < 200; ++f)
                sum += double(s[0][f]) * s[0][f];
            return std::sqrt(sum / 200.0);
        };
        ASSERT_GT(level(loud), 0.01);
        EXPECT_NEAR(20.0 * std::log10(level(soft) / level(loud)), 20.0 * std::log10(0.0215), 0.05);
    }
}

TEST_F(OutputMixingHeard, ASendRoutedToAnEngineOutputSkipsTheInstrumentAndOneNamingNoneIsNotHeard)
{
    // The creator has to be in place before RecreateSendEffects builds the send below.
    const BEffectCreator previous = SetEffectCreatorForTesting(BParFX::kPhaser, &CreatePassSend);
    struct Case {
        const char* name;
        int32_t routing;
        // Expected gain on the left and the right output.
        double left, right;
    };
    // The instrument at half volume panned hard left; the send at 0.5.
    const std::vector<Case> cases = {
        {"through the instrument", -1, 0.25, 0.0},
        {"straight to output 0 at the volume", 0, 0.25, 0.25},
        {"to an output that does not exist", 7, 0.0, 0.0},
    };
    const Signal signal = sample_signals::MakeSignal(3000);
    ASSERT_NO_FATAL_FAILURE(MakeFresh());
    AddZone(signal);
    NoteOn(0);
    const Signal dry = Render(1000, 441);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        AddZone(signal);
        BParFX* send = program_->sendEffects.ResetSlot(0);
        ASSERT_NE(send, nullptr);
        send->effectType = BParFX::kPhaser;
        RecreateSendEffects(*program_, true, false, false, -1);
        // The routing is set on the built effect, so this follows RecreateSendEffects. Both the
        // current and the pending slot are covered, as either may hold a live instance.
        for (BModuleSlot* slot : {&program_->sendEffectInstances[0], &program_->pendingSendEffectInstances[0]})
            if (slot->IsLive())
                static_cast<BEffectBase*>(slot->object)->routingIndex = c.routing;
        BParFX* levels = Group().insertEffects.ResetSlot(7);
        ASSERT_NE(levels, nullptr);
        levels->effectType = BParFX::kSendLevels;
        // Every send level is cleared before the first is opened, so no other send is fed.
        std::fill(std::begin(levels->sendLevels.values), std::end(levels->sendLevels.values), 0.0f);
        levels->sendLevels.values[0] = 0.5f;
        Group().RebuildModulation(true, true, false, true);
        for (int32_t i = 0; i < 2; ++i)
            rack_->GetVoiceRenderer().SetRoutingCode(0, 0, i, i, 0);
        program_->volume = 0.5f;
        program_->pan = -1.0f;
        NoteOn(0);
        const Signal out = Render(1000, 441);
        for (size_t f = 0; f < 1000; ++f) {
            // Through the instrument, the send's 0.5 times the volume's 0.5 gives 0.25 on the
            // left, and the hard left pan gives 0 on the right. Straight to output 0 the volume
            // still counts but the pan does not, so both sides read 0.25. The instrument's direct
            // signal must be absent in all three cases, or the last one would not be silent.
            ASSERT_NEAR(out[0][f], c.left * dry[0][f], 1e-6) << "frame " << f;
            ASSERT_NEAR(out[1][f], c.right * dry[1][f], 1e-6) << "frame " << f;
        }
    }
    SetEffectCreatorForTesting(BParFX::kPhaser, previous);
}

} // namespace output_mixing_heard
