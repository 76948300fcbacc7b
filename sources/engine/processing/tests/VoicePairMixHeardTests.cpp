// A mono voice mixed into both sides, heard through the host's render entry:
// the voice that writes a side first copies into it and the next adds, in
// every host buffer length, with a note that starts and ends in one buffer.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace voice_pair_mix_heard {

using sample_signals::Signal;

constexpr float kPairRate = 44100.0f;
constexpr double kPairToneHz = 441.0;
constexpr int32_t kPairFrames = 6000;

Signal PairTone()
{
    Signal signal(1, std::vector<float>(size_t(kPairFrames) * 2));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = float(0.2 * std::sin(2.0 * M_PI * kPairToneHz * double(f) / double(kPairRate)));
    return signal;
}

class VoicePairMixHeard : public engine_test::HostedGroupTest {
protected:
    // Key 60 held from frame 0, a unison note from 1000 while `unison`, and
    // a 30-frame note of key 72 from frame 2005.
    Signal PlayNotes(uint32_t length, bool unison)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kPairRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(PairTone()), nullptr);
        std::vector<Event> events{{0, 0x90, 60, 100}, {2005, 0x90, 72, 100}, {2035, 0x80, 72, 0}};
        if (unison)
            events.push_back({1000, 0x90, 60, 100});
        return Play(events, kPairFrames, int32_t(length));
    }
};

TEST_F(VoicePairMixHeard, BothSidesCarryTheVoiceToTheBitAtEveryBufferLength)
{
    const Signal reference = PlayNotes(512, false);
    // A centred mono voice is the same on both sides.
    for (size_t f = 0; f < size_t(kPairFrames); ++f)
        ASSERT_EQ(reference[0][f], reference[1][f]) << "frame " << f;
    EXPECT_NEAR(sample_signals::PeakFrequency(reference[0], 0, 2048, double(kPairRate)), kPairToneHz, 1.0);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = PlayNotes(length, false);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < size_t(kPairFrames); ++f)
                ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
    }
}

TEST_F(VoicePairMixHeard, AUnisonNoteDoublesEachSide)
{
    // Two voices of one key, ten periods apart: the second adds to what the
    // first copied, so each side is twice the lone voice, 6.02 dB up.
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        const Signal one = PlayNotes(length, false);
        const Signal two = PlayNotes(length, true);
        for (size_t ch = 0; ch < 2; ++ch) {
            for (size_t f = 0; f < 1000; ++f)
                ASSERT_EQ(two[ch][f], one[ch][f]) << "channel " << ch << " frame " << f;
        }
        const double gain = sample_signals::RmsDb(two[0], 1200, 1900) - sample_signals::RmsDb(one[0], 1200, 1900);
        EXPECT_NEAR(gain, 20.0 * std::log10(2.0), 0.01);
    }
}

} // namespace voice_pair_mix_heard
