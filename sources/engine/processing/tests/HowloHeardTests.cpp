// The Howlo wah heard on an instrument's main bus through the host's render
// entry, with a sampled instrument (a harmonic tone written to a WAV file
// and read back): the same output at every host buffer length, the pedal
// stored in the instrument still heard after a device rate change, and
// silence once the note is over.

#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace howlo_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

double HowloToneDb(const std::vector<float>& x, double frequency, size_t first, size_t count, double rate)
{
    std::complex<double> sum;
    for (size_t i = first; i < first + count; ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(count));
}

class HowloHeard : public HostedGroupTest {
protected:
    // 220 Hz and its harmonics to 1760 Hz on both channels, as a WAV zone,
    // and the wah at `pedal` on the main bus.
    void PlayThroughWah(float pedal)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Signal(2, sample_signals::Harmonics(44100 * 3, 44100.0)[0])));
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kHowlo;
        block->outputLevel = 1.0f;
        block->dryLevel = 0.0f;
        block->howlo.SetDefaults();
        block->howlo.values[BParFXHowlo::Pedal] = pedal;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(program_->GetMainBus().effectInstances[0].object, nullptr);
    }
};

TEST_F(HowloHeard, SoundsAlikeAtEveryHostBufferLength)
{
    const std::vector<Event> events = {{0, 0x90, 60, 100}, {5000, 0x90, 64, 90}, {5009, 0x80, 64, 0}};
    Signal reference;
    for (const uint32_t length : {441u, 1u, 17u, 33u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(PlayThroughWah(0.7f));
        Signal out = Play(events, 20000, int32_t(length));
        for (auto& channel : out)
            channel.resize(20000);
        if (length == 441u) {
            reference = out;
            EXPECT_GT(sample_signals::PeakDb(out[0], 2000, 12000), -40.0);
            continue;
        }
        EXPECT_EQ(out, reference);
    }
}

// At the toe the 1760 Hz harmonic stands well above the 220 Hz one, and so
// it stays after the device goes to 96 kHz: the wah's sections follow the
// rate and the instrument's pedal is still heard.
TEST_F(HowloHeard, TheStoredPedalIsHeardAfterARateChange)
{
    ASSERT_NO_FATAL_FAILURE(PlayThroughWah(1.0f));
    double tilt[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        const double rate = pass == 0 ? 44100.0 : 96000.0;
        if (pass == 1) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(96000.0f));
        }
        const std::vector<Event> events = {{0, 0x90, 60, 100}};
        const Signal out = Play(events, int32_t(rate * 0.6), 100);
        const double low = HowloToneDb(out[0], 220.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
        const double high = HowloToneDb(out[0], 1760.0, size_t(rate * 0.3), size_t(rate * 0.2), rate);
        tilt[pass] = high - low;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(size_t(rate), 441);
    }
    EXPECT_GT(tilt[0], 10.0);
    EXPECT_NEAR(tilt[1], tilt[0], 1.0);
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
