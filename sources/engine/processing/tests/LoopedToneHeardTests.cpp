// A pitched note of a looped tone heard through the host's render entry: the
// frames before the loop play as they stand, the loop holds the pitch, and
// every host buffer length renders the same bits.

#include "engine/patch/BLoop.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace looped_tone_heard {

using sample_signals::LargestCurvature;
using sample_signals::PeakDb;
using sample_signals::Signal;

constexpr int32_t kLoopStart = 1500;
constexpr int32_t kLoopLength = 2000;
constexpr double kToneHz = 441.0;

// A 441 Hz sine of whole 100-frame periods at 44.1 kHz, at half the level
// before the loop: a read that wrapped the attack into the loop would be
// heard as the loop's level.
Signal LoopedTone()
{
    Signal signal(1, std::vector<float>(size_t(kLoopStart + kLoopLength + 500)));
    for (size_t f = 0; f < signal[0].size(); ++f) {
        const double level = f < size_t(kLoopStart) ? 0.25 : 0.5;
        signal[0][f] = float(level * std::sin(2.0 * M_PI * kToneHz * double(f) / 44100.0));
    }
    return signal;
}

class LoopedToneHeard : public engine_test::HostedGroupTest {
protected:
    Signal Play(float rate, uint8_t key, size_t frames, uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(rate, Open::kAtHostRate);
        // Made at 44.1 kHz: at 48 kHz the read ratio also converts the rate.
        BSamplePoolItem& sample = NewSample(LoopedTone());
        sample.info.sampleRate = 44100;
        BZone* zone = engine_test::AddSampleZone(*program_, sample);
        BLoop& loop = *zone->loops.GetLoop(0);
        loop.start = loop.liveStart = kLoopStart;
        loop.length = loop.liveLength = kLoopLength;
        loop.mode = BLoop::kModeUntilEnd;
        zone->loops.SetLoopCount(1);
        NoteOn(0, key);
        return Render(frames, length);
    }
};

struct ToneCase {
    float rate;
    uint8_t key;
};

constexpr ToneCase kCases[] = {{44100.0f, 67}, {44100.0f, 53}, {48000.0f, 67}, {48000.0f, 53}};

TEST_F(LoopedToneHeard, TheAttackPlaysUnwrappedAndTheLoopHoldsThePitch)
{
    for (const ToneCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, key " << int(c.key));
        const double ratio = std::exp2((double(c.key) - 60.0) / 12.0) * 44100.0 / double(c.rate);
        const auto attackEnd = size_t(double(kLoopStart) / ratio);
        const size_t loopFrom = attackEnd + 100;
        const Signal heard = Play(c.rate, c.key, loopFrom + 4096, 100);
        const double attack = PeakDb(heard[0], attackEnd / 5, attackEnd - 50);
        const double held = PeakDb(heard[0], loopFrom, loopFrom + 4096);
        EXPECT_NEAR(held - attack, 20.0 * std::log10(2.0), 0.1);
        const double hz = sample_signals::PeakFrequency(heard[0], loopFrom, 4096, double(c.rate));
        EXPECT_NEAR(hz / (kToneHz * std::exp2((double(c.key) - 60.0) / 12.0)), 1.0, 0.002) << hz;
        // Several passes through the loop's seam, each as smooth as the tone.
        const double w = 2.0 * M_PI * hz / double(c.rate);
        const double peak = std::pow(10.0, held / 20.0);
        EXPECT_LT(LargestCurvature(heard[0], loopFrom, loopFrom + 4096), 1.02 * peak * (2.0 - 2.0 * std::cos(w)));
    }
}

TEST_F(LoopedToneHeard, EveryHostBufferLengthRendersTheSameBits)
{
    constexpr size_t kFrames = 6000;
    for (const ToneCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, key " << int(c.key));
        const Signal reference = Play(c.rate, c.key, kFrames, 512);
        for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
            SCOPED_TRACE(length);
            const Signal heard = Play(c.rate, c.key, kFrames, length);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t f = 0; f < kFrames; ++f)
                    ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
        }
    }
}

} // namespace looped_tone_heard
