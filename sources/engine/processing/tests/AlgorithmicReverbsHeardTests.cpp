// The legacy reverb and the plate reverb on an instrument's main bus, heard
// through the host's render entry: the decay time (Schroeder) is the same
// before and after the device changes to 96 kHz, the render is bit-identical
// at every buffer length with note-on and note-off in one buffer, and after
// a loud chord each rings out and falls silent.

#include "engine/effects/reverbs/BEffectPlateReverb.h"
#include "engine/effects/reverbs/BEffectReverb.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "testing/DecayTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace algorithmic_reverbs_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

// Every instrument here is built at this rate; only the decay test moves on to another, after its
// first measurement.
constexpr float kLowRate = 44100.0f;
constexpr int32_t kReverbTypes[] = {BParFX::kReverb, BParFX::kPlateReverb};

// One non-zero frame on both channels and zeros after it, so what sounds later is the reverb's own
// tail. `frames` must be at least 1, as frame 0 is written unconditionally.
Signal Click(int64_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames), 0.0f));
    signal[0][0] = signal[1][0] = 0.9f;
    return signal;
}

class AlgorithmicReverbsHeard : public HostedGroupTest {
protected:
    // `size` is the legacy reverb's "Size" and the plate's "Decay".
    void MakeReverb(int32_t type, const Signal& signal, float size, float dry)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kLowRate));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(signal));
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        // The block has to be filled in before RecreateEffectInChain below, as the instance
        // checked at the end is the one that call leaves in slot 0.
        block->effectType = type;
        block->outputLevel = 1.0f;
        block->dryLevel = dry;
        block->reverb.values[BParFXReverb::PreDelay] = 10.0f;
        block->reverb.values[BParFXReverb::Size] = size;
        block->reverb.values[BParFXReverb::Color] = 1.0f;
        block->reverb.values[BParFXReverb::Stereo] = 1.0f;
        block->reverb.values[BParFXReverb::Damping] = 0.0f;
        block->plateReverb.values[BParFXPlateReverb::Decay] = size;
        block->plateReverb.values[BParFXPlateReverb::PreDelay] = 0.04f;
        block->plateReverb.values[BParFXPlateReverb::Stereo] = 1.0f;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        auto* effect = program_->GetMainBus().effectInstances[0].object;
        // Without this check a test could pass on an effect of another type. A failed ASSERT only
        // leaves this helper, hence the ASSERT_NO_FATAL_FAILURE around each call.
        ASSERT_TRUE(type == BParFX::kReverb ? dynamic_cast<BEffectReverb*>(effect) != nullptr
                                             : dynamic_cast<BEffectPlateReverb*>(effect) != nullptr);
    }

    // Plays one note into whatever MakeReverb set up and measures the summed power of both
    // channels. `rate` must be the rate the host runs at, since it turns seconds into frames and
    // back.
    double DecaySeconds(float rate, float seconds)
    {
        const Signal out = Render(size_t(rate * seconds), 441, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
        });
        std::vector<double> power(out[0].size());
        // Squared in double: a tail sample of 1e-25 squares to 1e-50, which a float would round to
        // zero.
        for (size_t i = 0; i < power.size(); ++i)
            power[i] = double(out[0][i]) * out[0][i] + double(out[1][i]) * out[1][i];
        return testing_support::SchroederDecaySeconds(power, rate);
    }
};

TEST_F(AlgorithmicReverbsHeard, TheDecayTimeStaysAcrossARateChange)
{
    for (const int32_t type : kReverbTypes) {
        // `size` drives a different control in each reverb, so each type gets its own value and a
        // render length to go with it.
        const float size = type == BParFX::kReverb ? 0.9f : 0.2f;
        const float seconds = type == BParFX::kReverb ? 3.0f : 4.0f;
        ASSERT_NO_FATAL_FAILURE(MakeReverb(type, Click(200), size, 0.0f));
        const double low = DecaySeconds(kLowRate, seconds);
        // The instrument is not rebuilt in between, so the second measurement hears the same
        // set-up carried across the rate change.
        ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
        const double high = DecaySeconds(96000.0f, seconds);
        // A tail that hardly exists would make the ratio below meaningless. With low at 2.0 s,
        // high may lie between 1.9 and 2.1 s.
        EXPECT_GT(low, 0.3) << type;
        EXPECT_NEAR(high / low, 1.0, 0.05) << type << ": " << low << " s against " << high << " s";
    }
}

TEST_F(AlgorithmicReverbsHeard, RendersBitIdenticalAtEveryBufferLength)
{
    // The first note's on and off, frames 0 and 11, share a buffer at lengths 17, 33 and 441, but
    // fall into separate ones at length 1.
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {11, 0x80, 60, 0}, {500, 0x90, 64, 100}, {9000, 0x80, 64, 0}};
    for (const int32_t type : kReverbTypes) {
        Signal reference;
        // 441 comes first and becomes the reference for the other lengths.
        for (const int32_t length : {441, 1, 17, 33}) {
            // Built anew for each length, so no tail of the previous render leaks into the next.
            ASSERT_NO_FATAL_FAILURE(
                MakeReverb(type, sample_signals::Sine(int64_t(kLowRate), kLowRate, 330.0, 0.5), 0.7f, 0.5f));
            const Signal out = Play(events, 14000, length);
            if (reference.empty()) {
                reference = out;
                // The window opens 500 frames after the last note-off: silent renders would match
                // each other and prove nothing.
                EXPECT_GT(sample_signals::PeakDb(reference[0], 9500, 14000), -50.0) << type;
                continue;
            }
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < 14000; ++i)
                    ASSERT_EQ(out[c][i], reference[c][i]) << type << " length " << length << " channel " << c << " frame " << i;
        }
    }
}

TEST_F(AlgorithmicReverbsHeard, AfterALoudChordEachRingsOutAndFallsSilent)
{
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {0, 0x90, 64, 127}, {0, 0x90, 67, 127},
                                       {4410, 0x80, 60, 0}, {4410, 0x80, 64, 0}, {4410, 0x80, 67, 0}};
    for (const int32_t type : kReverbTypes) {
        ASSERT_NO_FATAL_FAILURE(
            MakeReverb(type, sample_signals::Sine(int64_t(kLowRate), kLowRate, 220.0, 0.3), type == BParFX::kReverb ? 0.75f : 0.1f, 0.0f));
        // Six seconds are 264600 frames; the notes end at 4410, which leaves about 5.9 s to ring
        // out.
        const Signal out = Play(events, int32_t(kLowRate * 6.0f), 441);
        // From 0.1 to 0.3 s, right after the note-offs, the reverb must be heard, or the silence
        // below would show nothing.
        EXPECT_GT(sample_signals::PeakDb(out[0], 4410, 13230), -40.0) << type;
        EXPECT_FALSE(SoundingMainBusEffect()->IsSounding()) << type;
        const size_t end = out[0].size();
        // The last 0.1 s must be exactly zero, so a tail that merely becomes very quiet fails.
        for (size_t i = end - 4410; i < end; ++i)
            ASSERT_EQ(out[0][i], 0.0f) << type << " frame " << i;
    }
}

} // namespace algorithmic_reverbs_heard
