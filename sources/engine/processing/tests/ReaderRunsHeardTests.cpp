// Mono and stereo looped tones read at ratios 0.5, 1, 1.5 and 2.03 through
// the host's render entry, held and under a vibrato that moves the ratio
// every frame: the pitch, the swing and the levels heard, the loop seams as
// smooth as the tone, and every host buffer length giving the bits of
// 512-frame buffers.

#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace reader_runs_heard {

using sample_signals::LargestCurvature;
using sample_signals::PeakDb;
using sample_signals::Signal;

constexpr float kRate = 48000.0f;
constexpr int32_t kPeriod = 100;
constexpr int32_t kLoopStart = 1500;
constexpr int32_t kLoopLength = 20 * kPeriod;
constexpr int32_t kFrames = 16000;

// Whole periods of a sine, at half the level before the loop; a stereo
// tone's right channel at half the left's.
Signal Tone(int32_t channels)
{
    Signal signal(size_t(channels), std::vector<float>(size_t(kLoopStart + kLoopLength + 300)));
    for (size_t f = 0; f < signal[0].size(); ++f) {
        const double level = f < size_t(kLoopStart) ? 0.25 : 0.5;
        const double value = level * std::sin(2.0 * M_PI * double(f) / double(kPeriod));
        for (size_t c = 0; c < signal.size(); ++c)
            signal[c][f] = float(value / double(c + 1));
    }
    return signal;
}

struct ReadCase {
    int32_t channels;
    double ratio;
};

constexpr ReadCase kCases[] = {{1, 0.5}, {1, 1.0}, {1, 1.5}, {1, 2.03}, {2, 0.5}, {2, 1.0}, {2, 1.5}, {2, 2.03}};

class ReaderRunsHeard : public engine_test::HostedGroupTest {
protected:
    // The tone at its root key, its rate making the read ratio; a vibrato
    // of a semitone each way at 5 Hz when asked.
    Signal Play(const ReadCase& c, bool vibrato, uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        BSamplePoolItem& sample = NewSample(Tone(c.channels));
        sample.info.sampleRate = int32_t(std::lround(c.ratio * double(kRate)));
        BZone* zone = engine_test::AddSampleZone(*program_, sample);
        BLoop& loop = *zone->loops.GetLoop(0);
        loop.start = loop.liveStart = kLoopStart;
        loop.length = loop.liveLength = kLoopLength;
        loop.mode = BLoop::kModeUntilEnd;
        zone->loops.SetLoopCount(1);
        if (vibrato) {
            BParInternalMod* block = Group().internalModulators.ResetSlot(0);
            EXPECT_NE(block, nullptr);
            block->modulatorKind = BParInternalMod::kLFO;
            block->lfo.waveform = BParLFO::kSine;
            block->lfo.values[BParLFO::Freq] = 5.0f;
            block->lfo.values[BParLFO::FadeIn] = 0.0f;
            block->lfo.values[BParLFO::PW] = 0.5f;
            block->lfo.values[BParLFO::Phase] = 0.0f;
            block->assignments[0].targetKind = 6; // pitch, in octaves
            block->assignments[0].intensity = 1.0f / 12.0f;
            block->assignmentCount = 1;
            Group().RebuildModulation(true, true, false, true);
            EXPECT_TRUE(Group().modulatorInstances[0].IsLive());
        }
        return HostedGroupTest::Play({{0, 0x90, 60, 100}}, kFrames, int32_t(length));
    }
};

TEST_F(ReaderRunsHeard, PitchLevelsAndSeamsAreHeardAsTheToneHasThem)
{
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, ratio " << c.ratio);
        const Signal heard = Play(c, false, 512);
        const auto attackEnd = size_t(double(kLoopStart) / c.ratio);
        const size_t loopFrom = attackEnd + 100;
        const size_t window = 8192;
        const double held = PeakDb(heard[0], loopFrom, loopFrom + window);
        EXPECT_NEAR(held - PeakDb(heard[0], attackEnd / 5, attackEnd - 50), 20.0 * std::log10(2.0), 0.1);
        const double hz = c.ratio * double(kRate) / double(kPeriod);
        const double found = sample_signals::PeakFrequency(heard[0], loopFrom, window, double(kRate));
        EXPECT_NEAR(found / hz, 1.0, 0.002) << found;
        if (c.channels == 2) {
            EXPECT_NEAR(PeakDb(heard[1], loopFrom, loopFrom + window) - held, -20.0 * std::log10(2.0), 0.1);
        } else {
            EXPECT_EQ(heard[1], heard[0]);
        }
        // Many passes through the loop seam, each as smooth as the tone.
        const double w = 2.0 * M_PI * found / double(kRate);
        EXPECT_LT(LargestCurvature(heard[0], loopFrom, loopFrom + window),
                  1.02 * std::pow(10.0, held / 20.0) * (2.0 - 2.0 * std::cos(w)));
    }
}

TEST_F(ReaderRunsHeard, AVibratoSwingsASemitoneEachWayThroughTheLoop)
{
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, ratio " << c.ratio);
        const Signal heard = Play(c, true, 512);
        const double hz = c.ratio * double(kRate) / double(kPeriod);
        // Semitones against the tone, cycle by cycle, over an LFO period.
        double low = 0.0, high = 0.0, previous = -1.0;
        const std::vector<float>& x = heard[0];
        for (size_t f = size_t(kFrames) - 9600; f < size_t(kFrames); ++f) {
            if (!(x[f - 1] < 0.0f && x[f] >= 0.0f))
                continue;
            const double at = double(f - 1) + double(x[f - 1]) / double(x[f - 1] - x[f]);
            if (previous >= 0.0) {
                const double semitones = 12.0 * std::log2(double(kRate) / (at - previous) / hz);
                low = std::min(low, semitones);
                high = std::max(high, semitones);
            }
            previous = at;
        }
        EXPECT_NEAR(high, 1.0, 0.03);
        EXPECT_NEAR(low, -1.0, 0.03);
        if (c.channels == 1) {
            EXPECT_EQ(heard[1], heard[0]);
        }
    }
}

TEST_F(ReaderRunsHeard, EveryHostBufferLengthRendersTheSameBits)
{
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, ratio " << c.ratio);
        for (const bool vibrato : {false, true}) {
            SCOPED_TRACE(vibrato ? "vibrato" : "held");
            const Signal reference = Play(c, vibrato, 512);
            for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
                SCOPED_TRACE(length);
                const Signal heard = Play(c, vibrato, length);
                ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard, reference, kFrames));
            }
        }
    }
}

} // namespace reader_runs_heard
