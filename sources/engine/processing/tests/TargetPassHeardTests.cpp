// Two sources on the voice's pitch and an envelope on its volume, heard
// through the host's render entry: each source holds, moves and holds again,
// so the target pass meets a held first writer, a moving second writer and
// both held. Every held stretch sounds at the sum of the two offsets, and
// every host buffer length renders the same bits.

#include "engine/parblocks/BParExternalMod.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace target_pass_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 56000;
// The wheel (1 semitone at full) goes up, the bend (2 semitones) goes up,
// the wheel comes back, the bend comes back; a short note starts and ends
// inside one buffer at the end.
constexpr int32_t kWheelUp = 2003;
constexpr int32_t kBendUp = 13009;
constexpr int32_t kWheelBack = 24017;
constexpr int32_t kBendBack = 35027;
constexpr int32_t kShortOn = 50021;
constexpr int32_t kShortOff = 50038;

class TargetPassHeard : public engine_test::HostedGroupTest {
protected:
    void AddPitchSource(int32_t slot, int32_t kind, int32_t controller, float semitones)
    {
        BParExternalMod* source = Group().externalModulators.ResetSlot(slot);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = kind;
        source->controllerNumber = controller;
        source->assignments[0].targetKind = 6; // pitch, in octaves
        source->assignments[0].intensity = semitones / 12.0f;
        source->assignmentCount = 1;
    }

    Signal Play(uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), kToneHz, 0.5)), nullptr);
        UseEnvelope(0, 2, 1.0f, 5.0f);
        AddPitchSource(0, BParExternalMod::kPitchBend, 0, 2.0f);
        AddPitchSource(1, BParExternalMod::kController, 1, 1.0f);
        Group().RebuildModulation(true, false, false, true);
        const std::vector<Event> events = {
            {0, 0x90, 60, 100},           {kWheelUp, 0xB0, 1, 127},   {kBendUp, 0xE0, 0x7F, 0x7F},
            {kWheelBack, 0xB0, 1, 0},     {kBendBack, 0xE0, 0x00, 0x40}, {kShortOn, 0x90, 64, 90},
            {kShortOff, 0x80, 64, 0},
        };
        return HostedGroupTest::Play(events, kFrames, int32_t(length));
    }
};

TEST_F(TargetPassHeard, HeldStretchesSoundAtTheSumOfTheirOffsets)
{
    const Signal heard = Play(441);
    struct Stretch {
        int32_t from;
        double semitones;
    };
    // Measured from 1000 frames after each move, over 8192 frames.
    for (const Stretch s : {Stretch{kWheelUp, 1.0}, Stretch{kBendUp, 3.0}, Stretch{kWheelBack, 2.0},
                            Stretch{kBendBack, 0.0}}) {
        SCOPED_TRACE(s.semitones);
        const double expected = kToneHz * std::exp2(s.semitones / 12.0);
        const double hz = sample_signals::PeakFrequency(heard[0], size_t(s.from) + 1000, 8192, double(kRate));
        EXPECT_NEAR(hz / expected, 1.0, 0.001) << hz;
    }
}

TEST_F(TargetPassHeard, EveryHostBufferLengthRendersTheSameBits)
{
    const Signal reference = Play(512);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = Play(length);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < size_t(kFrames); ++f)
                ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
    }
}

} // namespace target_pass_heard
