// A pitch that moves and then holds, heard through the host's render entry:
// a bend that returns to the centre and an envelope that settles on its
// sustain. Once the pitch holds the voice reads on from the position the
// moving pitch left, at the held pitch, and every host buffer length renders
// the same bits.

#include "engine/parblocks/BParExternalMod.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace held_pitch_heard {

using sample_signals::LargestCurvature;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr double kLevel = 0.5;
constexpr int32_t kFrames = 20000;
// The bend moves here and is back at the centre from kBendBack on.
constexpr int32_t kBendUp = 3001;
constexpr int32_t kBendFull = 6007;
constexpr int32_t kBendBack = 9011;

// A 441 Hz sine at the root key, long enough for a note bent up 2 semitones.
Signal Tone()
{
    Signal signal(1, std::vector<float>(size_t(kFrames) * 2));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = float(kLevel * std::sin(2.0 * M_PI * kToneHz * double(f) / double(kRate)));
    return signal;
}

enum class Mover { kBend, kEnvelope };

struct PitchCase {
    const char* what;
    Mover mover;
    // Where the pitch holds, and the semitones it holds at.
    size_t heldFrom;
    double heldSemitones;
};

constexpr PitchCase kCases[] = {
    {"a bend up and back to the centre", Mover::kBend, size_t(kBendBack) + 1000, 0.0},
    {"an envelope settled at +2 semitones", Mover::kEnvelope, 6000, 2.0},
};

class HeldPitchHeard : public engine_test::HostedGroupTest {
protected:
    Signal Play(Mover mover, uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(Tone()), nullptr);
        std::vector<Event> events = {{0, 0x90, 60, 100}};
        if (mover == Mover::kBend) {
            // A pitch bend of 2 semitones at full.
            BParExternalMod* source = Group().externalModulators.ResetSlot(0);
            EXPECT_NE(source, nullptr);
            source->sourceClass = BParExternalMod::kSource;
            source->sourceKind = BParExternalMod::kPitchBend;
            source->assignments[0].targetKind = 6; // pitch, in octaves
            source->assignments[0].intensity = 2.0f / 12.0f;
            source->assignmentCount = 1;
            Group().RebuildModulation(true, false, false, true);
            // Half up, full up, the centre: data bytes are the low and high 7 bits.
            events.push_back({kBendUp, 0xE0, 0x00, 0x60});
            events.push_back({kBendFull, 0xE0, 0x7F, 0x7F});
            events.push_back({kBendBack, 0xE0, 0x00, 0x40});
        } else {
            UseEnvelope(0, 6, 2.0f / 12.0f, 100.0f);
        }
        return HostedGroupTest::Play(events, kFrames, int32_t(length));
    }
};

TEST_F(HeldPitchHeard, AHeldPitchSoundsAtItsFrequencyAndReadsOnWithoutAJump)
{
    for (const PitchCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const Signal heard = Play(c.mover, 441);
        const double expected = kToneHz * std::exp2(c.heldSemitones / 12.0);
        const double hz = sample_signals::PeakFrequency(heard[0], c.heldFrom, 8192, double(kRate));
        EXPECT_NEAR(hz / expected, 1.0, 0.001) << hz;
        // From where the pitch came to rest on, as smooth as the tone.
        const size_t restFrom = c.mover == Mover::kBend ? size_t(kBendBack) + 200 : 4600;
        const double w = 2.0 * M_PI * expected / double(kRate);
        EXPECT_LT(LargestCurvature(heard[0], restFrom, restFrom + 4000), 1.02 * kLevel * (2.0 - 2.0 * std::cos(w)));
    }
}

TEST_F(HeldPitchHeard, EveryHostBufferLengthRendersTheSameBits)
{
    for (const PitchCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const Signal reference = Play(c.mover, 512);
        for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
            SCOPED_TRACE(length);
            const Signal heard = Play(c.mover, length);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t f = 0; f < size_t(kFrames); ++f)
                    ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
        }
    }
}

} // namespace held_pitch_heard
