// The tape saturator heard on an instrument's main bus and in its group's
// insert chain, through the host's render entry with a sampled instrument (a
// WAV file written and read back): the same output at every host buffer
// length, harmonics that grow with the gain knob, and a level that holds
// across a device rate change.

#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tape_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

constexpr float kTapeRate = 44100.0f;
constexpr int32_t kToneFrames = 44100;

// A 440 Hz sine at -6 dBFS on both channels.
Signal ToneAt440(int32_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (int32_t f = 0; f < frames; ++f)
        signal[0][size_t(f)] = signal[1][size_t(f)] = float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * f / 44100.0));
    return signal;
}

// The level of `frequency` over frames [first, first + count) at `rate`.
double ToneLevelDb(const std::vector<float>& x, double frequency, size_t first, size_t count, double rate)
{
    std::complex<double> sum;
    for (size_t i = first; i < first + count; ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(count));
}

class TapeHeard : public HostedGroupTest {
protected:
    // The tape at `gain` (0..1, 0 to 48 dB) in slot 0 of the main bus or of
    // the group's insert chain.
    void UseTape(float gain, bool inGroup)
    {
        BParFX* block = inGroup ? Group().insertEffects.ResetSlot(0) : program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kTape;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        block->tape.values[BParFXTape::Gain] = gain;
        if (inGroup) {
            Group().RebuildModulation(true, false, false, true);
            ASSERT_NE(Group().effectInstances[0].object, nullptr);
            ASSERT_NE(Group().effectInstances[0].clone, nullptr);
        } else {
            program_->RecreateEffectInChain(false, false, true, -1, false);
            ASSERT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
        }
    }

    Signal PlayNote(uint32_t hostFrames, int32_t frames = 30000)
    {
        const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
        return Play(events, frames, int32_t(hostFrames));
    }
};

TEST_F(TapeHeard, TheTapeSoundsAlikeAtEveryHostBufferLength)
{
    for (const bool inGroup : {false, true}) {
        Signal reference;
        for (const uint32_t length : {441u, 1u, 17u, 33u}) {
            SCOPED_TRACE(testing::Message() << (inGroup ? "group insert" : "main bus") << ", buffers of " << length);
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kTapeRate));
            ASSERT_NO_FATAL_FAILURE(AddWavFileZone(ToneAt440(kToneFrames)));
            ASSERT_NO_FATAL_FAILURE(UseTape(0.5f, inGroup));
            Signal out = PlayNote(length);
            for (auto& channel : out)
                channel.resize(30000);
            if (length == 441u) {
                reference = out;
                EXPECT_GT(sample_signals::PeakDb(out[0], 10000, 20000), -30.0);
                continue;
            }
            EXPECT_EQ(out[0], reference[0]);
            EXPECT_EQ(out[1], reference[1]);
        }
    }
}

// More gain drives the tape into its curve: the third harmonic rises
// against the fundamental, in a bus and in every voice of a group.
TEST_F(TapeHeard, TheGainKnobDrivesTheTapeIntoSaturation)
{
    for (const bool inGroup : {false, true}) {
        double third[2] = {};
        for (const int knob : {0, 1}) {
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kTapeRate));
            ASSERT_NO_FATAL_FAILURE(AddWavFileZone(ToneAt440(kToneFrames)));
            ASSERT_NO_FATAL_FAILURE(UseTape(knob == 0 ? 0.0f : 0.75f, inGroup));
            const std::vector<Event> events = {{0, 0x90, 60, 100}};
            const Signal out = Play(events, 30000, 441);
            const double fundamental = ToneLevelDb(out[0], 440.0, 22050, 4410, kTapeRate);
            third[knob] = ToneLevelDb(out[0], 1320.0, 22050, 4410, kTapeRate) - fundamental;
            EXPECT_GT(fundamental, -40.0) << (inGroup ? "group" : "bus") << ", knob " << knob;
        }
        EXPECT_GT(third[1] - third[0], 20.0) << (inGroup ? "group" : "bus") << ": " << third[0] << " -> " << third[1];
        EXPECT_GT(third[1], -30.0) << (inGroup ? "group" : "bus");
    }
}

// The clean tape's level at 440 Hz before and after the device moves from
// 44.1 to 96 kHz (the oversampling goes from 2 to 1).
TEST_F(TapeHeard, ItsLevelHoldsAcrossARateChange)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kTapeRate));
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(ToneAt440(kToneFrames)));
    ASSERT_NO_FATAL_FAILURE(UseTape(0.0f, false));
    double levels[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        const double rate = pass == 0 ? 44100.0 : 96000.0;
        if (pass == 1) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
        }
        const std::vector<Event> events = {{0, 0x90, 60, 100}};
        const Signal out = Play(events, int32_t(rate * 0.6), 100);
        levels[pass] = ToneLevelDb(out[0], 440.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(size_t(rate), 441);
    }
    EXPECT_NEAR(levels[1], levels[0], 0.5);
}

} // namespace tape_heard
