// The surround panner heard on an instrument's main bus through the host's
// render entry, with a sampled instrument (a harmonic tone written to a WAV
// file and read back): the same output at every host buffer length, with and
// without its delay lines, the balance its gains give between the speakers
// and the same balance after a device rate change; in a group's inserts
// each voice's copy delays as the instrument's panner does.

#include "engine/effects/surround/BEffectSurroundPanner.h"
#include "engine/processing/tests/WetEffectHeardTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace surround_panner_heard {

using sample_signals::Signal;

class SurroundPannerHeard : public engine_test::WetEffectHeardTest {
protected:
    void UsePanner(bool lines, bool inGroup = false)
    {
        UseWetEffect<BEffectSurroundPanner>(BParFX::kSurroundPanner, inGroup, [&](BParFX& block) {
            BParFXSurroundPanner& p = block.surroundPanner;
            engine_test::SetTwoSpeakerPanner(p, 0.6f);
            p.option598 = lines;
            p.option599 = lines;
        });
    }
    BEffectSurroundPanner& Panner() { return *dynamic_cast<BEffectSurroundPanner*>(SoundingMainBusEffect()); }

    // Right over left of the 220 Hz fundamental over 0.3 to 0.5 s.
    double BalanceDb(const Signal& out, double rate)
    {
        const double left = sample_signals::ToneLevelDb(out[0], 220.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
        const double right = sample_signals::ToneLevelDb(out[1], 220.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
        return right - left;
    }
    // What the gains give for the same signal on both sources.
    double ExpectedBalanceDb()
    {
        const double left = Panner().PairGainTarget(0, 0) + Panner().PairGainTarget(1, 0);
        const double right = Panner().PairGainTarget(0, 1) + Panner().PairGainTarget(1, 1);
        return 20.0 * std::log10(right / left);
    }
};

TEST_F(SurroundPannerHeard, SoundsAlikeAtEveryHostBufferLength)
{
    for (bool lines : {false, true}) {
        SCOPED_TRACE(lines);
        const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
        const std::vector<Signal> outs = PlayAtEveryHostBufferLength(events, [&] {
            ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
            ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
            UsePanner(lines);
        });
        ASSERT_EQ(outs.size(), kHostBufferLengths.size());
        EXPECT_GT(sample_signals::PeakDb(outs[0][1], 2000, 12000), -30.0);
        for (size_t i = 1; i < outs.size(); ++i)
            EXPECT_EQ(outs[i], outs[0]) << "buffers of " << kHostBufferLengths[i];
    }
}

// The right speaker is louder by what the pair gains give, before and after
// the device moves to 96 kHz (without delay lines, whose different delays
// for the two sources would comb the tone); the ring follows the rate.
TEST_F(SurroundPannerHeard, TheBalanceFollowsThePairGainsAcrossARateChange)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NO_FATAL_FAILURE(AddHarmonicToneZone());
    ASSERT_NO_FATAL_FAILURE(UsePanner(false));
    const double expected = ExpectedBalanceDb();
    EXPECT_GT(expected, 3.0);
    double measured[2] = {};
    for (int32_t pass = 0; pass < 2; ++pass) {
        const double rate = pass == 0 ? 44100.0 : 96000.0;
        if (pass == 1) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
            EXPECT_EQ(Panner().RingLength(), 1 + int32_t(0.032 * 96000.0));
            EXPECT_NEAR(ExpectedBalanceDb(), expected, 1e-4);
        }
        const Signal out = Play({{0, 0x90, 60, 100}}, int32_t(rate * 0.6), 441);
        measured[pass] = BalanceDb(out, rate);
        EXPECT_NEAR(measured[pass], expected, 0.05) << "at " << rate;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(size_t(rate), 441);
    }
    RecordProperty("balance_db", std::to_string(measured[0]) + " / " + std::to_string(measured[1]));
}

// In a group's inserts the panner sets the voice's channel count: a mono
// zone's one channel, placed at the right edge, comes out on both speakers of
// "2.0 wide" with the balance the two pair gains give.
TEST_F(SurroundPannerHeard, AMonoZoneComesOutOnEverySpeakerOfTheLayout)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    const Signal tone = sample_signals::Signal(2, sample_signals::Harmonics(44100 * 3, 44100.0)[0]);
    ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Signal(1, tone[0])));
    UseWetEffect<BEffectSurroundPanner>(BParFX::kSurroundPanner, true, [&](BParFX& block) {
        BParFXSurroundPanner& p = block.surroundPanner;
        p.SetDefaults();
        BParFXSurroundPanner::LoadSpeakerPreset(p.speakers, p.speakerCount, 2);
        p.layoutNumber = 2;
        p.points[0] = {1.0f, 0.0f, false};
        p.pointCount = 1;
        p.option604 = 2;
        p.values[BParFXSurroundPanner::Size] = 0.9f;
        p.values[BParFXSurroundPanner::Diverge] = 1.0f;
    });
    auto* panner = dynamic_cast<BEffectSurroundPanner*>(Group().effectInstances[0].object);
    ASSERT_NE(panner, nullptr);
    EXPECT_EQ(panner->InputChannelCount(), 1);
    EXPECT_EQ(panner->OutputChannelCount(), 2);
    const double expected = 20.0 * std::log10(panner->PairGainTarget(0, 1) / panner->PairGainTarget(0, 0));
    EXPECT_GT(expected, 6.0);
    const Signal out = Play({{0, 0x90, 60, 100}}, 44100, 441);
    EXPECT_GT(sample_signals::PeakDb(out[0], 4410, 22050), -40.0);
    EXPECT_NEAR(BalanceDb(out, 44100.0), expected, 0.05);
    RecordProperty("mono_balance_db", std::to_string(BalanceDb(out, 44100.0)));
}

// A group's panner runs in each voice's own copy, which carves its distance
// and Doppler lines from the voice's block: a held note sounds as through the
// instrument's panner, before and after a short note (on and off in one
// buffer) starts and ends another voice beside it, at every buffer length
// and after a rate change; without the lines it would sound otherwise.
TEST_F(SurroundPannerHeard, AGroupsPannerDelaysAsTheInstrumentsDoes)
{
    ExpectTheGroupSoundsAsTheInstrument([&](bool inGroup, bool lines) { UsePanner(lines, inGroup); });
}

} // namespace surround_panner_heard
