// The Howlo wah heard on an instrument's main bus through the host's render
// entry, with a sampled instrument (a harmonic tone written to a WAV file
// and read back): the same output at every host buffer length, the pedal
// stored in the instrument still heard after a device rate change, and
// silence once the note is over.

#include "engine/processing/tests/WetEffectHeardTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace howlo_heard {

using sample_signals::Signal;

class HowloHeard : public engine_test::WetEffectHeardTest {
protected:
    // The harmonic tone through the wah at `pedal` on the main bus.
    void PlayThroughWah(float pedal)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
        UseWetEffect<BEffectBase>(BParFX::kHowlo, false, [&](BParFX& block) {
            block.howlo.SetDefaults();
            block.howlo.values[BParFXHowlo::Pedal] = pedal;
        });
    }
};

TEST_F(HowloHeard, SoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    const std::vector<Signal> outs = PlayAtEveryHostBufferLength(events, [&] { PlayThroughWah(0.7f); });
    ASSERT_EQ(outs.size(), kHostBufferLengths.size());
    EXPECT_GT(sample_signals::PeakDb(outs[0][0], 2000, 12000), -40.0);
    for (size_t i = 1; i < outs.size(); ++i)
        EXPECT_EQ(outs[i], outs[0]) << "buffers of " << kHostBufferLengths[i];
}

// At the toe the 1760 Hz harmonic stands well above the 220 Hz one, and so
// it stays after the device goes to 96 kHz: the wah's sections follow the
// rate and the instrument's pedal is still heard.
TEST_F(HowloHeard, TheStoredPedalIsHeardAfterARateChange)
{
    ASSERT_NO_FATAL_FAILURE(PlayThroughWah(1.0f));
    std::array<HarmonicBalance, 2> balance;
    ASSERT_NO_FATAL_FAILURE(balance = HarmonicBalanceAcrossRateChange());
    EXPECT_GT(balance[0].tiltDb, 10.0);
    EXPECT_NEAR(balance[1].tiltDb, balance[0].tiltDb, 1.0);
}

TEST_F(HowloHeard, SilenceFollowsTheLastNote)
{
    ASSERT_NO_FATAL_FAILURE(PlayThroughWah(0.4f));
    const std::vector<Event> events = {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}};
    const Signal out = Play(events, 44100 * 4, 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, 20000), -40.0);
    for (const auto& channel : out)
        EXPECT_EQ(std::count(channel.begin() + 44100 * 3, channel.begin() + 44100 * 4, 0.0f), 44100);
}

} // namespace howlo_heard
