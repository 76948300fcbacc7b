// The Grindle overdrive heard on an instrument's main bus through the host's render
// entry, with a sampled instrument (a harmonic tone written to a WAV file
// and read back): the same output at every host buffer length, its tone
// held across a device rate change, and silence once the note is over.

#include "engine/processing/tests/WetEffectHeardTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace grindle_heard {

using sample_signals::Signal;

class GrindleHeard : public engine_test::WetEffectHeardTest {
protected:
    // The harmonic tone through the overdrive at `tone` on the main bus.
    void PlayThroughOverdrive(float tone)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
        UseWetEffect<BEffectBase>(BParFX::kGrindle, false, [&](BParFX& block) {
            block.grindle.SetDefaults();
            block.grindle.values[BParFXGrindle::Tone] = tone;
        });
    }
};

TEST_F(GrindleHeard, SoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    const std::vector<Signal> outs = PlayAtEveryHostBufferLength(events, [&] { PlayThroughOverdrive(0.7f); });
    ASSERT_EQ(outs.size(), kHostBufferLengths.size());
    EXPECT_GT(sample_signals::PeakDb(outs[0][0], 2000, 12000), -40.0);
    for (size_t i = 1; i < outs.size(); ++i)
        EXPECT_EQ(outs[i], outs[0]) << "buffers of " << kHostBufferLengths[i];
}

// With the tone low-pass near its bottom (about 390 Hz) the 1760 Hz
// harmonic lies well below the 220 Hz one, by the same amount at 44.1 and
// at 96 kHz: the corners follow the rate.
TEST_F(GrindleHeard, TheToneHoldsAcrossARateChange)
{
    ASSERT_NO_FATAL_FAILURE(PlayThroughOverdrive(0.0f));
    std::array<HarmonicBalance, 2> balance;
    ASSERT_NO_FATAL_FAILURE(balance = HarmonicBalanceAcrossRateChange());
    EXPECT_LT(balance[0].tiltDb, -10.0);
    EXPECT_NEAR(balance[1].tiltDb, balance[0].tiltDb, 1.0);
}

TEST_F(GrindleHeard, SilenceFollowsTheLastNote)
{
    ASSERT_NO_FATAL_FAILURE(PlayThroughOverdrive(0.4f));
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}};
    const Signal out = Play(events, 44100 * 4, 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -40.0);
    for (const auto& channel : out)
        EXPECT_EQ(std::count(channel.begin() + 44100 * 3, channel.begin() + 44100 * 4, 0.0f), 44100);
}

} // namespace grindle_heard
